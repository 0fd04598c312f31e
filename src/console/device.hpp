// The device behind the console: it shows the screen model and delivers keys. It is the only
// part of the program that touches a real terminal or stream.
#pragma once

#include <chrono>

#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/screen.hpp"

namespace console {

class Device {
 public:
  virtual ~Device() = default;

  // Waits for the next key and takes it. After the input has ended it returns EndOfInput
  // again and again. A device whose terminal went away (hangup, SIGTERM) throws ProgramEnd.
  virtual Key read_key() = 0;
  // Drops every key available now.
  virtual void discard_keys() = 0;

  // Brings the shown screen up to date with the model. The console calls it before every
  // wait for a key and at the end of the program.
  virtual void show(const Screen& screen) = 0;
  virtual void beep() = 0;
  virtual void pause(std::chrono::milliseconds duration) = 0;

  // A key refused because the entry already holds all it takes; the console beeps for it too.
  // Where nobody hears a beep (a stream) the device tells each input line's refused keys on
  // standard error, and input_cut says so from then on: the program's normal end is then
  // kExitDataError, since the entries were not what the input held.
  virtual void entry_full() {}
  virtual bool input_cut() const { return false; }

  // History of the screen, for devices that keep a transcript: a line of the text area about
  // to scroll off its top; the screen about to be cleared; the screen when the program ends.
  // A device that cannot write its output throws ProgramEnd{kExitOutputFailed} from these and
  // from show, having said why on standard error.
  virtual void line_scrolled_off(const ScreenLine& /*line*/) {}
  virtual void screen_clearing(const Screen& /*screen*/) {}
  virtual void program_ending(const Screen& /*screen*/) {}
};

}  // namespace console
