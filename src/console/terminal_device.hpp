// The device for a real terminal, through ncurses: it shows the screen model and delivers the
// keys a terminal sends. Constructing it takes over the terminal; destroying it gives the
// terminal back with the last screen left visible.
#pragma once

#include "console/device.hpp"

namespace console {

class TerminalDevice : public Device {
 public:
  TerminalDevice();
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  Key read_key() override;
  bool key_available() override;
  void discard_keys() override;
  void show(const Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void program_ending(const Screen& screen) override;
};

}  // namespace console
