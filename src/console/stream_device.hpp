// The device for pipes: keys come from the bytes of an input stream, and the output stream
// gets the screen's history as plain text.
#pragma once

#include "console/device.hpp"

namespace console {

class StreamDevice : public Device {
 public:
  // Reads keys from input_fd and writes the transcript to output_fd; neither is closed.
  StreamDevice(int input_fd, int output_fd);

  Key read_key() override;
  bool key_available() override;
  void discard_keys() override;
  void show(const Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const ScreenLine& line) override;
  void screen_clearing(const Screen& screen) override;
  void program_ending(const Screen& screen) override;

 private:
  int input_fd_;
  int output_fd_;
};

}  // namespace console
