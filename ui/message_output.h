// The message list and the Yes/No question: what every part of the program tells the user through.
#pragma once

#include <cstddef>

#include "platform/hosts/dialog.h"

namespace keld {

// Appends one line: line feeds are left out, the text is cut at 255 characters. `text` is in code
// page 437 and is not changed.
void AddMessage(const char* text);
// Appends one item per line of `text` (see the rules of the walk in the source). A text of more
// than kMaxLinesPerText lines shows its first kMaxLinesPerText and then one line that says how
// many were left out: the list stays small and quick whatever a payload's texts hold, and the
// whole text can still be printed.
constexpr size_t kMaxLinesPerText = 2000;
void AddMessageLines(const char* text);

// Asks the question of messages `first` and `second` in the Yes/No dialog over `owner`: 1 for Yes,
// 0 for No, Escape or a closed dialog.
int AskYesNo(platform::DialogHandle owner, uint32_t first, uint32_t second);
// The same question with texts of the caller's (code page 437), for a question formatted at run time.
int AskYesNoText(platform::DialogHandle owner, const char* first, const char* second);
// param: a pointer to a YesNoTexts.
int YesNoDlg(platform::DialogHandle dialog, int event, int id, intptr_t param);

struct YesNoTexts {
  const char* first;
  const char* second;
};

}  // namespace keld
