// Every text of the dialogue and of the result report, side by side, named by role, and the
// colours they are written in.
#pragma once

#include <string_view>

namespace dialogue::colours {

// Foreground colours of the 16-colour palette, always on black.
constexpr int kBanner = 15;   // the title
constexpr int kEntryX = 12;   // x's prompt and entry (light red)
constexpr int kEntryQ = 10;   // q's (light green)
constexpr int kEntryP = 14;   // p's (yellow)
constexpr int kMessage = 14;  // the value messages
constexpr int kResidue = 11;  // the residue and its digit count (light cyan)
constexpr int kTime = 15;     // the time and the separator
constexpr int kAgain = 14;    // the instruction for another calculation
constexpr int kExit = 10;     // the instruction for leaving; stays for the repeat question

}  // namespace dialogue::colours

namespace dialogue::texts {

// The banner: 19 hyphens, the title, 25 hyphens; 80 columns, one screen line exactly.
constexpr std::string_view kTitle =
    "------------------- calcolo del residuo di x^q (mod p) -------------------------";

// The three entries: prompt (16 columns), value message, count label, key line.
constexpr std::string_view kPromptX = " introdurre x : ";
constexpr std::string_view kPromptQ = " introdurre q = ";
constexpr std::string_view kPromptP = " introdurre p = ";

constexpr std::string_view kValueMessageX = "   devi introdurre un valore di x maggiore di 1 ";
constexpr std::string_view kValueMessageQP = " devi introdurre un numero maggiore di 1";

constexpr std::string_view kCountLabelX = "  ( cifre di x :";
constexpr std::string_view kCountLabelQ = "  ( cifre di q :";
constexpr std::string_view kCountLabelP = "  ( cifre di p :";
constexpr std::string_view kCountClose = ")";

constexpr std::string_view kDigitError = " hai digitato in modo non corretto :";
constexpr std::string_view kKeyLineXQ = " premi un tasto qualsiasi e quindi ridigita il numero;";
constexpr std::string_view kKeyLineP = " premi un tasto qualsiasi e quindi ridigita il numero";

// The report.
constexpr std::string_view kResidueLabel = "RESIDUO :";
constexpr std::string_view kResidueCountLabel = "  ( cifre del RESIDUO:";
constexpr std::string_view kTimeLabel = "tempo di calcolo:";
constexpr std::string_view kTimeUnit = "secondi";
// 80 hyphens: one screen line exactly.
constexpr std::string_view kSeparator =
    "--------------------------------------------------------------------------------";
constexpr std::string_view kAgainInstruction =
    "se vuoi effettuare un altro calcolo scrivi S e quindi premi il tasto Invio";
constexpr std::string_view kExitInstruction = "se vuoi uscire devi premere solo il tasto Invio";

// The repeat question: a blank, to which the console adds "? ".
constexpr std::string_view kAgainPrompt = " ";
constexpr std::u32string_view kAgainLower = U"s";
constexpr std::u32string_view kAgainUpper = U"S";

static_assert(kTitle.size() == 80 && kSeparator.size() == 80);
static_assert(kPromptX.size() == 16 && kPromptQ.size() == 16 && kPromptP.size() == 16);
static_assert(kValueMessageX.size() == 48 && kValueMessageQP.size() == 40);

}  // namespace dialogue::texts
