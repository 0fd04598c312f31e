// The AddressSanitizer defaults of a sanitizer build of the program (linked only into such a
// build). The processor's fault signals stay with the program, whose handler gives the
// terminal back (modes, main screen, cursor) before the signal's usual effect; with the
// sanitizer's own handler a fault would end the program with the terminal still raw. Every
// other fault the sanitizer finds, and its reports, are as usual; ASAN_OPTIONS still overrides
// these.
// The name is the sanitizer runtime's, which calls it at start-up.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}
