// Everything goes to the device the dialogue runs on; the screen's history goes to the
// transcript as well, held until the device is given back, or before every wait for a key.
#include "devices/transcribing_device.hpp"

#include <exception>
#include <new>

#include "console/program_end.hpp"

namespace devices {

TranscribingDevice::TranscribingDevice(console::Device& shown_on, TranscriptWriter& transcript)
    : device_(shown_on), transcript_(transcript) {}

void TranscribingDevice::given_back() {
  if (transcript_.release()) transcript_.wait_until_taken();
}

console::Key TranscribingDevice::read_key() {
  if (transcript_.failed()) throw console::ProgramEnd{console::kExitOutputFailed};
  // A transcript that shares no screen with the dialogue (a file) goes out as a pipe's does.
  if (!transcript_.held() && transcript_.pending()) transcript_.flush();
  return device_.read_key();
}

void TranscribingDevice::discard_keys() {
  device_.discard_keys();
}

void TranscribingDevice::show(const console::Screen& screen) {
  device_.show(screen);
}

void TranscribingDevice::beep() {
  device_.beep();
}

void TranscribingDevice::pause(std::chrono::milliseconds duration) {
  device_.pause(duration);
}

void TranscribingDevice::entry_full() {
  device_.entry_full();
}

bool TranscribingDevice::input_cut() const {
  return device_.input_cut();
}

void TranscribingDevice::line_scrolled_off(const console::ScreenLine& line) {
  device_.line_scrolled_off(line);
  transcript_.add_line(line);
}

void TranscribingDevice::screen_clearing(const console::Screen& screen) {
  device_.screen_clearing(screen);
  transcript_.add_screen(screen);
}

void TranscribingDevice::program_ending(const console::Screen& screen) {
  // The transcript is finished whatever became of the device: its failure, if any, is the one
  // that ends the program, else the device's (an end of its own, or no memory left).
  std::exception_ptr device_failure;
  try {
    device_.program_ending(screen);
  } catch (const console::ProgramEnd&) {
    device_failure = std::current_exception();
  } catch (const std::bad_alloc&) {
    device_failure = std::current_exception();
  }
  transcript_.finish(screen);
  if (device_failure) std::rethrow_exception(device_failure);
}

}  // namespace devices
