// residuo on a web page: the dialogue on the page's terminal, and the plain transcript of the
// session (the pipe's text) on standard output, which the page keeps for its download; the
// device brings it up to date before every wait, with the screen that would end it.
#include <emscripten.h>
#include <unistd.h>

#include "console/console.hpp"
#include "devices/transcribing_device.hpp"
#include "devices/transcript_writer.hpp"
#include "devices/web/web_device.hpp"
#include "dialogue/dialogue.hpp"

// The page learns the end of the session and its status here: a main that has awaited the
// page returns to no caller of the page's.
// clang-format off
EM_JS(void, page_ended, (int status), {
  Module.page.ended(status);
});
// clang-format on

int main() {
  int status = 0;
  {
    devices::TranscriptWriter transcript(STDOUT_FILENO);
    devices::WebDevice page(&transcript);
    devices::TranscribingDevice device(page, transcript);
    status = console::run_program(device, dialogue::run_dialogue).status;
  }
  page_ended(status);
  return status;
}
