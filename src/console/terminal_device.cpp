#include "console/terminal_device.hpp"

namespace console {

// TODO: the whole device.
TerminalDevice::TerminalDevice() = default;
TerminalDevice::~TerminalDevice() = default;
Key TerminalDevice::read_key() {
  return named_key(KeyCode::EndOfInput);
}
bool TerminalDevice::key_available() {
  return false;
}
void TerminalDevice::discard_keys() {}
void TerminalDevice::show(const Screen&) {}
void TerminalDevice::beep() {}
void TerminalDevice::pause(std::chrono::milliseconds) {}
void TerminalDevice::program_ending(const Screen&) {}

}  // namespace console
