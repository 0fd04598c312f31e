// The device for pipes: keys come from the bytes of an input stream, and the output stream
// gets the screen's history as plain text.
#pragma once

#include <array>
#include <cstddef>

#include "console/device.hpp"
#include "console/keys.hpp"
#include "devices/transcript_writer.hpp"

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
  bool key_available() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  void program_ending(const console::Screen& screen) override;

 private:
  static constexpr std::size_t kInputBlock = 4096;
  static_assert(kInputBlock > console::kLongestKey);
  // The key at the front of the buffer, if the buffered bytes already decide it. Drops the
  // line feed of a CR LF on the way.
  console::DecodedKey buffered_key();
  // Makes the buffer hold a whole key, reading as needed; without `may_wait` it reads only
  // what is there now and says whether that was enough.
  bool buffer_key(bool may_wait);
  // Reads one block more. Returns false only without `may_wait`, when nothing is there.
  bool fill(bool may_wait);

  // Writes out what is buffered before a wait for input, unless input is there already.
  void flush_before_waiting();

  int input_fd_;
  TranscriptWriter transcript_;

  std::array<unsigned char, kInputBlock> input_{};
  std::size_t input_begin_ = 0;  // first byte not yet taken
  std::size_t input_end_ = 0;
  bool input_ended_ = false;
  bool after_carriage_return_ = false;  // a line feed that comes next belongs to the CR
};

}  // namespace devices
