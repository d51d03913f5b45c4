// AddMessage, AddMessageLines and the Yes/No question.
//
// Texts stay in code page 437 in the program's storage; the dialog layer converts each line for
// display, so appending the same row twice shows it the same way twice.
#include "ui/message_output.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "records/message_catalogue.h"
#include "core/restore_state.h"
#include "ui/control_ids.h"
#include "ui/dialog_templates.h"
#include "records/message_rows.h"

namespace keld {

namespace {

constexpr size_t kLineChars = 255;

// Before the dialog exists (a damaged payload found while the message table is being read) the
// user's only channel is standard error. Lines go to the list without waiting for it to show them.
void AppendLines(const std::vector<std::string>& lines) {
  platform::DialogHandle dialog = gState.dialog.dialogWindow.load();
  if (dialog == nullptr) {
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", platform::OemToUtf8(line.c_str()).c_str());
    return;
  }
  platform::ListAppendLines(dialog, kIdMessageList, lines);
}

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void AddMessage(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0' && line.size() < kLineChars; ++p) {
    if (*p != '\n') line += *p;
  }
  AppendLines({line});
}

void AddMessageLines(const char* text) {
  // A line's last character is dropped when it is not a letter or digit and a line feed follows:
  // that takes the carriage return of CR LF texts, and the full stop or colon of a line ended by it.
  std::vector<std::string> lines;
  uint32_t leftOut = 0;
  const auto keep = [&](std::string&& line) {
    if (lines.size() < kMaxLinesPerText) {
      lines.push_back(std::move(line));
    } else {
      ++leftOut;
    }
  };
  std::string line;
  const size_t length = std::strlen(text);
  for (size_t k = 0; k < length; ++k) {
    const char c = text[k];
    if (c == '\n') {
      if (!line.empty() && !IsLetterOrDigit(line.back())) line.pop_back();
      keep(std::move(line));
      line.clear();
    } else if (k + 1 == length) {
      line += c;
      keep(std::move(line));
      line.clear();
    } else if (lines.size() < kMaxLinesPerText) {
      line += c;
    }
  }
  if (leftOut > 0) {
    char note[80];
    std::snprintf(note, sizeof note, "... %lu more lines not shown", static_cast<unsigned long>(leftOut));
    lines.emplace_back(note);
  }
  AppendLines(lines);
}

int AskYesNo(platform::DialogHandle owner, uint32_t first, uint32_t second) {
  return AskYesNoText(owner, Msg(first), Msg(second));
}

int AskYesNoText(platform::DialogHandle owner, const char* first, const char* second) {
  YesNoTexts texts{first, second};
  return platform::DialogBoxParam(YesNoTemplate(), owner, YesNoDlg, reinterpret_cast<intptr_t>(&texts));
}

int YesNoDlg(platform::DialogHandle dialog, int event, int id, intptr_t param) {
  if (event == platform::kEventInit) {
    const auto* texts = reinterpret_cast<const YesNoTexts*>(param);
    platform::SetDlgItemText(dialog, kIdFirstText, texts->first);
    platform::SetDlgItemText(dialog, kIdSecondText, texts->second);
    platform::SetDlgItemText(dialog, kIdYes, Msg(kMsgYes));
    platform::SetDlgItemText(dialog, kIdNo, Msg(kMsgNo));
    platform::SetWindowText(dialog, Msg(kMsgTitle));
    return 1;
  }
  if (event == platform::kEventCommand) {
    if (id == kIdYes) {
      platform::EndDialog(dialog, 1);
      return 1;
    }
    if (id == kIdEscape || id == kIdNo) {
      platform::EndDialog(dialog, 0);
      return 1;
    }
  }
  return 0;
}

}  // namespace keld
