// The device for pipes: keys come from the bytes of an input stream, and the output stream
// gets the screen's history as plain text. Keys refused for a full entry, which nobody hears
// here, are told by input line on standard error.
#pragma once

#include "console/device.hpp"
#include "console/key_reader.hpp"
#include "console/keys.hpp"
#include "devices/transcript_writer.hpp"
#include "platform/byte_streams.hpp"

namespace devices {

class StreamDevice : public console::Device {
 public:
  // Reads keys from input_fd and writes the transcript to output_fd; neither is closed.
  // SIGPIPE is ignored while the device exists: a write to a vanished reader fails instead.
  StreamDevice(int input_fd, int output_fd);
  StreamDevice(const StreamDevice&) = delete;
  StreamDevice& operator=(const StreamDevice&) = delete;

  // A write that fails (the reader is gone, the disk is full) ends the program at once with
  // ProgramEnd{kExitOutputFailed}; program_ending then tells why on standard error, unless the
  // reader simply went away. Output is buffered and goes out before every wait for input and
  // at the end.
  console::Key read_key() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  void program_ending(const console::Screen& screen) override;
  // Keys refused for a full entry are counted by input line (line feeds, carriage returns and
  // CR LF end one) and told on standard error once the line ends.
  void entry_full() override;
  bool input_cut() const override { return input_cut_; }

 private:
  // The line the keys come from has ended (or the input, or the program).
  void line_ended();

  // Gives the key reader one block more. Returns false only without `may_wait`, when nothing
  // is there.
  bool fill(bool may_wait);

  // Writes out what is buffered before a wait for input, unless input is there already.
  void flush_before_waiting();

  int input_fd_;
  platform::BrokenPipeFails broken_pipe_fails_;  // for the transcript, and ended after it
  TranscriptWriter transcript_;
  // Bytes written into a pipe one after the other: Esc and a key are two keys, a CR LF is one
  // Enter.
  console::KeyReader keys_{console::ByteSource::Stream};
  long line_ = 1;     // the input line of the keys read now
  long refused_ = 0;  // its keys refused for a full entry
  bool input_cut_ = false;
};

}  // namespace devices
