// A device that also writes the transcript: the dialogue runs on another device (a terminal)
// while the screen's history goes, as plain text, to a stream (standard output redirected to
// a file or a pipe). Where the stream may reach the same terminal (a pipe: residuo | tee log)
// the transcript is held back while the dialogue has the terminal and goes out only when the
// terminal is given back (at the end, at a stop), since the reader would otherwise write over
// the screen; a file gets it as it goes, before every wait for a key, as a pipe would.
#pragma once

#include "console/device.hpp"
#include "devices/transcript_writer.hpp"

namespace devices {

class TranscribingDevice : public console::Device {
 public:
  // Both are used, not owned, and must outlive this device; the transcript is held
  // (Holding::UntilReleased) where its stream may reach the terminal.
  TranscribingDevice(console::Device& shown_on, TranscriptWriter& transcript);

  // The terminal has been given back for a while (the program is about to stop): the
  // transcript held so far goes out, and its reader has a moment to act on it.
  void given_back();

  // A transcript that could not be written at a stop ends the program here, with
  // ProgramEnd{kExitOutputFailed}.
  console::Key read_key() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void entry_full() override;
  bool input_cut() const override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  // The device is given back first (the terminal restored), then the transcript is finished,
  // so that a failure to write it is told where it stays readable. A failure of either ends the
  // program (ProgramEnd); the transcript's counts first.
  void program_ending(const console::Screen& screen) override;

 private:
  console::Device& device_;
  TranscriptWriter& transcript_;
};

}  // namespace devices
