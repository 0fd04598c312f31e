#include "console/stream_device.hpp"

namespace console {

// TODO: the whole device.
StreamDevice::StreamDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {}
Key StreamDevice::read_key() {
  return named_key(KeyCode::EndOfInput);
}
bool StreamDevice::key_available() {
  return false;
}
void StreamDevice::discard_keys() {}
void StreamDevice::show(const Screen&) {}
void StreamDevice::beep() {}
void StreamDevice::pause(std::chrono::milliseconds) {}
void StreamDevice::line_scrolled_off(const ScreenLine&) {}
void StreamDevice::screen_clearing(const Screen&) {}
void StreamDevice::program_ending(const Screen&) {}

}  // namespace console
