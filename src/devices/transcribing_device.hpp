// A device that also writes the transcript: the dialogue runs on another device (a terminal)
// while the screen's history goes, as plain text, to a stream (standard output redirected to
// a file or a pipe).
#pragma once

#include "console/device.hpp"
#include "devices/transcript_writer.hpp"

namespace devices {

class TranscribingDevice : public console::Device {
 public:
  // Both are used, not owned, and must outlive this device.
  TranscribingDevice(console::Device& shown_on, TranscriptWriter& transcript);

  // The transcript goes out before every wait for a key, like a pipe's; a write that fails
  // ends the program with ProgramEnd{kExitOutputFailed}.
  console::Key read_key() override;
  bool key_available() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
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
