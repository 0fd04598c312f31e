// The keyboard side of the console: one line entered on the screen, and the wait for any key.
#pragma once

#include <string>
#include <string_view>

namespace console {

enum class LineForm {
  Entry,     // nothing after the prompt; Enter leaves the cursor at the edit position
  Question,  // "? " after the prompt; Enter ends the screen line
};

// Shows the prompt, lets the user edit one line and returns the text taken from it. Ctrl+C
// makes the break stop and throws ProgramEnd{kExitBreak}. End of input on an empty entry
// throws ProgramEnd{kExitInputEnded} in the entry form and is Enter otherwise.
std::u32string read_line(std::string_view prompt, LineForm form);

// Waits for any key and discards it. End of input throws ProgramEnd{kExitInputEnded}.
void wait_key();

}  // namespace console
