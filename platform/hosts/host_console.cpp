// The console host: what runs over SSH, in scripts and in CI.
//
// Every item appended to a message list is printed as one line on the output as it is appended;
// commands are read one per line from the input by a thread of their own and carried out on the
// dialog thread, each on the dialog on top when its turn comes. A word that dialog does not take
// is refused with a line naming the words it does take, and the dialog stays as it was. A command
// for a control that is hidden or disabled waits while the program may still enable it, and is
// refused once nothing is left to do so. A refusal means the lines typed after it were written
// for a dialog that is not there: those already read are not carried out, and from a script (input
// that is not a terminal) nothing more is, so a typo never lets a later "ok" reach the main dialog.
// At the end of the input a print dialog still open is cancelled, a question is answered No and
// Quit is pressed as soon as it is enabled. On a terminal the last thing shown is a prompt that
// names the dialog on top and what it waits for. The words, and the dialogs and controls they act
// on, come from the program (command_words.h); the print dialog, the platform's own, lists its
// destinations numbered from 1 when it opens. Uses: fgets, and the terminal (console_terminal.h) to
// read a password without echo and to drop what was typed ahead of a refusal.
// For programs (KELD_UI=json) the same host takes the same words, and everything it would show,
// notes and the waiting dialog included, goes to the output as JSON lines instead (host_json.h).
#include "platform/hosts/host_console.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hosts/command_words.h"
#include "platform/hosts/console_terminal.h"
#include "platform/media/drives.h"
#include "platform/hosts/host_json.h"
#include "platform/printing/printer.h"

namespace platform {

namespace {

constexpr int kEscapeCommand = 2;

enum class Kind { kCommand, kRefused, kAnswerNo, kEndOfInput };

struct Pending {
  Kind kind;
  const CommandWord* command = nullptr;  // kCommand
  std::string word;    // the command as typed, for notes
  std::string value;   // the argument; kRefused: why
};

const ConsoleVocabulary& Vocabulary() {
  static const ConsoleVocabulary none{nullptr, 0, 0, 0, {0, 0}, 0, 0, 0, nullptr, 0, nullptr};
  const ConsoleVocabulary* v = CurrentConsoleVocabulary();
  return v != nullptr ? *v : none;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

class ConsoleHost : public DialogHost {
 public:
  ConsoleHost(std::FILE* input, std::FILE* output, bool json)
      : input_(input), output_(output), json_(json ? std::make_unique<JsonLines>(output) : nullptr) {
    drawsBand = false;
  }

  void RunModal(Dialog& dialog) override {
    StartInput();
    if (dialog.tpl->resourceId == kPrintDialogResource) ListDestinations(dialog);
    while (!dialog.ended) {
      RunQueuedEvents();
      Pump();
      if (dialog.ended) break;
      ShowPrompt();
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wakeSignal_.wait(lock, [this] { return woken_; });
      woken_ = false;
    }
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    woken_ = true;
    wakeSignal_.notify_all();
  }

  void Created(Dialog& dialog) override {
    stack_.push_back(&dialog);
    ++dialogsCreated_;
    dialog.windowRect = DialogUnitsToPixels(dialog.tpl->x, dialog.tpl->y, dialog.tpl->cx,
                                            dialog.tpl->cy, kBaseX, kBaseY);
    // The question's texts are part of what the user reads, so they go out like list items.
    if (IsQuestion(dialog) && endOfInput_ && !AnswerPending()) pending_.push_front(Pending{Kind::kAnswerNo, nullptr, "no", ""});
  }

  void Destroyed(Dialog& dialog) override {
    stack_.erase(std::remove(stack_.begin(), stack_.end(), &dialog), stack_.end());
    EndBar();
  }

  void ControlChanged(Dialog& dialog, ControlState& control) override {
    const ConsoleVocabulary& v = Vocabulary();
    if (IsQuestion(dialog) && (control.tpl.id == v.questionTexts[0] || control.tpl.id == v.questionTexts[1]) &&
        !control.text.empty()) {
      if (json_ != nullptr) {
        json_->Question(control.text);
      } else {
        Print("? " + control.text);
      }
    }
  }

  void CaptionChanged(Dialog&) override {}
  void FocusChanged(Dialog&) override {}
  void Moved(Dialog&) override {}

  void ListAppended(Dialog&, ControlState& list, const std::string& item) override {
    if (list.tpl.id != Vocabulary().messageList) return;
    if (json_ != nullptr) {
      json_->Line(item);
      return;
    }
    EndBar();
    Print(item);
  }

  void TextsShown(Dialog&, const std::vector<std::string>& texts) override {
    if (json_ != nullptr) json_->Texts(texts);
  }

  void RunEnded(int status) override {
    if (json_ != nullptr) json_->End(status);
  }

  void ScreenSize(int* width, int* height) override {
    *width = 1024;
    *height = 768;
  }

  void ClientSize(Dialog& dialog, int* width, int* height) override {
    *width = dialog.windowRect.right - dialog.windowRect.left;
    *height = dialog.windowRect.bottom - dialog.windowRect.top;
  }

  void DrawBumpEdge(Dialog&, Rect) override {}

  void FillSolidRect(Dialog&, Rect, Rgb colour) override {
    // The fill's length follows whichever operation drew last (formatting runs ahead of writing),
    // so the console's bar is drawn from the written position instead; only a failed end shows here.
    if (colour.r == 255 && colour.g == 0) failed_ = true;
  }

  // Into a pipe the bar is not drawn; on a terminal it is one line on standard error that only
  // moves forward. Asked for every track, so the answer is taken once, when the host starts.
  bool ShowsProgressText() const override { return json_ != nullptr || progressOnTerminal_; }

  // The terminal's bell, where a person hears it; a pipe or a program gets no stray byte.
  void Beep(uint32_t) override {
    if (json_ != nullptr || !progressOnTerminal_) return;
    std::fputs("\a", stderr);
    std::fflush(stderr);
  }

  void ProgressShown(Dialog&, const Progress& progress) override {
    if (json_ != nullptr) {
      // One object for each step of the percentage or change of phase, and the last track: a large
      // medium has tens of thousands of tracks.
      if (progress.percent == jsonPercent_ && progress.phase == jsonPhase_ && progress.track != progress.tracks) return;
      if (progress.track == jsonTrack_ && progress.phase == jsonPhase_) return;
      jsonPercent_ = progress.percent;
      jsonPhase_ = progress.phase;
      jsonTrack_ = progress.track;
      json_->Progress(progress.phase, progress.track, progress.tracks, progress.percent);
      return;
    }
    if (!ShowsProgressText()) return;
    const uint32_t percent = progress.percent;
    const std::string& text = progress.text;
    barPercent_ = std::max(barPercent_, std::min<uint32_t>(percent, 100));
    const int cells = 40;
    const int on = static_cast<int>(barPercent_) * cells / 100;
    const char mark = failed_ ? '!' : '#';
    std::string bar = "\r[" + std::string(static_cast<size_t>(on), mark) +
                      std::string(static_cast<size_t>(cells - on), ' ') + "] " + text + "\x1b[K";
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
    barShown_ = true;
  }

  void MessageBox(Dialog*, const std::string& text, const std::string& title, BoxIcon) override {
    ++boxesShown_;
    if (json_ != nullptr) {
      json_->Box(title, text);
      promptDue_ = true;
      return;
    }
    EndBar();
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: %s\n", title.c_str(), line.c_str());
    std::fflush(stderr);
    promptDue_ = true;
  }

  // The console has no chooser: the name is the one given with the word that chose the file item.
  bool AskSaveFile(Dialog&, const std::string&, std::string* path) override {
    if (fileAnswer_.empty()) return false;
    *path = fileAnswer_;
    fileAnswer_.clear();
    return true;
  }

 private:
  static constexpr int kBaseX = 6;
  static constexpr int kBaseY = 13;

  bool AnswerPending() const {
    const int question = Vocabulary().questionDialog;
    return std::any_of(pending_.begin(), pending_.end(), [question](const Pending& p) {
      return p.kind == Kind::kAnswerNo || (p.command != nullptr && p.command->dialog == question);
    });
  }

  static bool IsQuestion(const Dialog& dialog) { return dialog.tpl->resourceId == Vocabulary().questionDialog; }

  // The print dialog's destinations, numbered as `printer N` takes them.
  void ListDestinations(Dialog& dialog) {
    ControlState* list = dialog.Find(kPrintDestinationList);
    if (list == nullptr) return;
    const ControlState* note = dialog.Find(kPrintNote);
    if (json_ != nullptr) {
      for (size_t k = 0; k < list->items.size(); ++k) json_->Destination(k + 1, list->items[k]);
      if (note != nullptr && !note->text.empty()) json_->Note(note->text);
      return;
    }
    EndBar();
    for (size_t k = 0; k < list->items.size(); ++k) Print(std::to_string(k + 1) + ". " + list->items[k]);
    if (note != nullptr && !note->text.empty()) Print("(" + note->text + ")");
  }

  // Lines that answer a word (the drive map): plain lines, or notes among the JSON lines.
  void Show(const std::string& line) {
    if (json_ != nullptr) {
      json_->Note(line);
    } else {
      Print(line);
    }
  }

  void Print(const std::string& line) {
    std::fprintf(output_, "%s\n", line.c_str());
    std::fflush(output_);
    promptDue_ = true;
  }

  static const ConsoleDialog* Described(const Dialog& dialog) {
    const ConsoleVocabulary& v = Vocabulary();
    for (size_t k = 0; k < v.dialogCount; ++k) {
      if (v.dialogs[k].resource == dialog.tpl->resourceId) return &v.dialogs[k];
    }
    return nullptr;
  }

  // "the print dialog", "the main dialog".
  static std::string Title(const Dialog& dialog) {
    const ConsoleDialog* d = Described(dialog);
    const std::string name = d == nullptr ? "" : d->name;
    return "the " + (name.empty() ? std::string("main") : name) + " dialog";
  }

  // The words a dialog takes, with what each wants after it.
  static std::string Takes(const Dialog& dialog) {
    std::string list;
    for (const std::string& form : TakenWords(dialog)) list += (list.empty() ? "" : ", ") + form;
    return list;
  }

  static std::vector<std::string> TakenWords(const Dialog& dialog) {
    const ConsoleVocabulary& v = Vocabulary();
    std::vector<std::string> seen;
    std::vector<std::string> list;
    for (size_t k = 0; k < v.wordCount; ++k) {
      const CommandWord& c = v.words[k];
      if (c.dialog != 0 && c.dialog != dialog.tpl->resourceId) continue;
      if (std::find(seen.begin(), seen.end(), c.word) != seen.end()) continue;
      seen.push_back(c.word);
      std::string form = c.word;
      switch (c.action) {
        case CommandAction::kSelect: form += " X:"; break;
        case CommandAction::kChoose: form += " N|NAME|file"; break;
        case CommandAction::kNumber: form += " N"; break;
        case CommandAction::kType: form += " TEXT"; break;
        case CommandAction::kNameFile: form += " FILE"; break;
        default: break;
      }
      list.push_back(form);
    }
    return list;
  }

  // On a terminal, once everything typed has been dealt with and the output has settled: which
  // dialog waits and for what, as the last line on the screen.
  void ShowPrompt() {
    if ((!interactive_ && json_ == nullptr) || stack_.empty() || !pending_.empty() || Settling() || EventsWaiting()) {
      return;
    }
    Dialog& top = *stack_.back();
    if (top.ended) return;
    const ConsoleDialog* d = Described(top);
    const std::string waiting = d != nullptr && d->waitingFor != nullptr ? d->waitingFor() : std::string();
    if (waiting.empty()) return;  // nothing to type yet (the image is still being read)
    const std::string prompt =
        "keld" + (d->name[0] != '\0' ? " " + std::string(d->name) : std::string()) + "> " + waiting;
    if (json_ != nullptr) {
      // A program is told each time the waiting changes, not again after every line.
      if (prompt == lastPrompt_) return;
      lastPrompt_ = prompt;
      json_->Waiting(d->name[0] != '\0' ? d->name : "main", waiting, TakenWords(top));
      return;
    }
    if (prompt == lastPrompt_ && !promptDue_) return;
    EndBar();
    std::fprintf(stderr, "%s\n", prompt.c_str());
    std::fflush(stderr);
    lastPrompt_ = prompt;
    promptDue_ = false;
  }

  void EndBar() {
    if (!barShown_) return;
    std::fputs("\n", stderr);
    barShown_ = false;
  }

  void StartInput() {
    if (inputStarted_) return;
    inputStarted_ = true;
    interactive_ = IsTerminal(input_);
    std::thread([this] { ReadInput(); }).detach();
  }

  // The input thread: one line, one command, handed to the dialog thread.
  void ReadInput() {
    char line[1024];
    for (;;) {
      if (std::fgets(line, sizeof line, input_) == nullptr) break;
      std::string text = line;
      if (!text.empty() && text.back() != '\n' && !std::feof(input_)) {
        // An overlong line: the rest of it is not a command of its own.
        int c;
        while ((c = std::fgetc(input_)) != EOF && c != '\n') {
        }
      }
      if (interactive_) {
        const std::string typed = Lower(Trim(text));
        if (const CommandWord* secret = Find(typed); secret != nullptr && (secret->flags & kSecret) != 0 && typed == secret->word) {
          text = typed + " " + ReadSecret();
        }
      }
      QueueTask([this, text] { Accept(text); });
    }
    QueueTask([this] { AcceptEndOfInput(); });
  }

  std::string ReadSecret() {
    const EchoToken echo = EchoOff(input_);
    std::fputs("Password: ", stderr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, input_) != nullptr;
    RestoreEcho(input_, echo);
    std::fputs("\n", stderr);
    std::string secret = got ? line : "";
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    return secret;
  }

  // The longest word of the vocabulary that the line starts with, followed by its end or a space.
  static const CommandWord* Find(const std::string& lowered) {
    const ConsoleVocabulary& v = Vocabulary();
    const CommandWord* best = nullptr;
    for (size_t k = 0; k < v.wordCount; ++k) {
      const std::string word = v.words[k].word;
      if (lowered.compare(0, word.size(), word) != 0) continue;
      if (lowered.size() > word.size() && !std::isspace(static_cast<unsigned char>(lowered[word.size()]))) continue;
      if (best == nullptr || word.size() > std::strlen(best->word)) best = &v.words[k];
    }
    return best;
  }

  void Accept(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string text = Trim(line);
    const std::string typed = text.empty() ? "ok" : Lower(text);
    const CommandWord* command = Find(typed);
    if (skipRest_) {
      // The word alone: what follows a password must not reach the screen.
      Note("'" + (command != nullptr ? std::string(command->word) : text.substr(0, text.find_first_of(" \t"))) +
           "' not carried out: a word before it was refused");
      return;
    }
    if (command == nullptr) {
      // Refused in its turn: the words before it still act first. Only its first word is named: a
      // mistyped "password" must not show the password.
      const std::string first = text.substr(0, text.find_first_of(" \t"));
      pending_.push_back(Pending{Kind::kRefused, nullptr, first, "is not a word of this program"});
      return;
    }
    Pending p{Kind::kCommand, command, command->word, ""};
    if (command->action != CommandAction::kPress && command->action != CommandAction::kEscape &&
        command->action != CommandAction::kListDrives) {
      // The argument: the rest of the line after the word and the spaces that follow it.
      size_t at = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + std::strlen(command->word));
      p.value = at == std::string::npos ? std::string() : line.substr(at);
      if (command->action != CommandAction::kType || (command->flags & kSecret) != 0) p.value = Trim(p.value);
      std::string why;
      if (!ValidArgument(*command, p.value, &why)) {
        pending_.push_back(Pending{Kind::kRefused, nullptr, text, why});
        return;
      }
    }
    pending_.push_back(std::move(p));
  }

  // The drive map, with the drive list's selection marked: what `drive X:` can choose from.
  void ListDrives(int driveList) {
    EndBar();
    std::string selected;
    bool listShown = false;
    for (Dialog* d : stack_) {
      ControlState* list = d->Find(driveList);
      if (list == nullptr || !list->visible) continue;
      listShown = true;
      if (list->selection >= 0 && static_cast<size_t>(list->selection) < list->items.size()) {
        selected = list->items[static_cast<size_t>(list->selection)];
      }
    }
    const std::string all = DescribeDrives();
    if (all.empty()) Show("drives: none (KELD_DRIVES maps none, and no removable drive was found)");
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find('\n', start);
      const std::string line = all.substr(start, end - start);
      const bool mark = !selected.empty() && line.compare(0, selected.size(), selected) == 0;
      Show((mark ? "* " : "  ") + line + (mark ? "  (selected)" : ""));
      start = end + 1;
    }
    if (!listShown) Show("  the drive named on the command line is the target");
  }

  static bool ValidArgument(const CommandWord& command, const std::string& value, std::string* why) {
    switch (command.action) {
      case CommandAction::kSelect:
        if (value.empty()) *why = std::string("needs an item (") + command.word + " X:)";
        break;
      case CommandAction::kNameFile:
        if (value.empty()) *why = std::string("needs a file name (") + command.word + " FILE)";
        break;
      case CommandAction::kChoose:
        if (value.empty()) *why = "needs a number, a name or 'file'";
        break;
      case CommandAction::kNumber:
        if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(value) < 1) {
          *why = "wants a whole number from 1";
        }
        break;
      default:
        break;
    }
    return why->empty();
  }

  void AcceptEndOfInput() {
    endOfInput_ = true;
    pending_.push_back(Pending{Kind::kEndOfInput, nullptr, "end of input", ""});
    if (!stack_.empty() && IsQuestion(*stack_.back()) && !AnswerPending()) {
      pending_.push_front(Pending{Kind::kAnswerNo, nullptr, "no", ""});
    }
  }

  void Note(const std::string& text) {
    if (json_ != nullptr) {
      json_->Note(text);
      lastPrompt_.clear();  // after a refusal a program is told again what the dialog waits for
      return;
    }
    EndBar();
    std::fprintf(stderr, "keld: %s\n", text.c_str());
    std::fflush(stderr);
    promptDue_ = true;
  }

  // A word the dialog on top cannot take: the dialog stays as it was, and the lines typed after the
  // word, written for a dialog that is not there, are not carried out.
  void Refuse(const Dialog& top, const std::string& word, const std::string& why) {
    Note("'" + word + "' " + why + "; " + Title(top) + " takes: " + Takes(top));
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->kind == Kind::kCommand || it->kind == Kind::kRefused) {
        Note("'" + it->word + "' not carried out: a word before it was refused");
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    if (interactive_) {
      DropTypedAhead(input_);  // what was typed ahead of the refusal
    } else {
      skipRest_ = true;  // a script is out of step with the dialogs from here on
    }
  }

  static bool Usable(Dialog& dialog, int id) {
    ControlState* control = dialog.Find(id);
    return control != nullptr && control->enabled && control->visible;
  }

  // A press that may open a dialog holds the commands after it until that dialog is on top, or
  // until no work is left that could still open one (the press's work ended without a dialog).
  // Not "some work has ended": an earlier print request finishing its file would end the wait
  // before the new request's dialog opens, and the next words would meet the main dialog.
  bool Settling() {
    if (!settling_) return false;
    // Counted, not compared by address: a new dialog may take the place of one that just ended.
    const bool opened = dialogsCreated_ > settleCreated_;
    if (stack_.empty() || opened || (!EventsWaiting() && !WorkUnderWay())) {
      settling_ = false;
    }
    return settling_;
  }

  // Carries out the waiting commands in order; the first that cannot run yet holds up the rest.
  void Pump() {
    while (!pending_.empty() && !stack_.empty()) {
      Dialog& top = *stack_.back();
      if (top.ended) return;  // its modal loop returns first; the dialog under it takes over
      if (Settling()) return;
      Pending head = pending_.front();
      const bool question = IsQuestion(top);
      const bool mayChange = EventsWaiting() || WorkUnderWay();  // the program may still act
      switch (head.kind) {
        case Kind::kRefused:
          pending_.pop_front();
          Refuse(top, head.word, head.value);
          continue;
        case Kind::kAnswerNo:
          if (!question) {
            if (mayChange) return;
            pending_.pop_front();
            continue;
          }
          break;
        case Kind::kEndOfInput: {
          // Quit waits until the program is idle too, so that /Q still runs its job to the end.
          const ConsoleVocabulary& v = Vocabulary();
          if (top.tpl->resourceId != v.mainDialog && !question) {
            // A dialog over the main one (printing) whose thread waits for it: the end of the input
            // cancels it.
            DeliverCommand(top, kEscapeCommand);
            RunQueuedEvents();
            continue;
          }
          if (question) {
            // Whatever answer was typed for it has been dealt with: the end of the input says No.
            pending_.push_front(Pending{Kind::kAnswerNo, nullptr, "no", ""});
            continue;
          }
          if (!Usable(top, v.quit) || mayChange) {
            if (mayChange) return;
            // Nothing more can come from the input and nothing will enable Quit: end rather than hang.
            Note("end of input: the dialog is closed");
            pending_.pop_front();
            top.result = 0;
            top.ended = true;
            return;
          }
          break;
        }
        case Kind::kCommand: {
          const CommandWord* command = ForDialog(*head.command, top);
          if (command == nullptr) {
            pending_.pop_front();
            Refuse(top, head.word, "is not taken by " + Title(top));
            continue;
          }
          head.command = command;
          if (!Ready(top, *command)) {
            if (mayChange) return;  // the program may still enable it
            pending_.pop_front();
            if ((command->flags & kStop) != 0) {
              Note("'" + head.word + "' has nothing to stop: no job runs");
              continue;
            }
            const ConsoleDialog* d = Described(top);
            std::string now = d != nullptr && d->waitingFor != nullptr ? d->waitingFor() : std::string();
            Refuse(top, head.word, "cannot be used now" + (now.empty() ? std::string() : " (" + now + ")"));
            continue;
          }
          break;
        }
      }
      pending_.pop_front();
      Execute(top, head);
      RunQueuedEvents();
    }
  }

  // A word may act in several dialogs ("ok"): its entry for the dialog on top, else its entry for
  // whichever dialog is on top, else none.
  static const CommandWord* ForDialog(const CommandWord& command, const Dialog& top) {
    const ConsoleVocabulary& v = Vocabulary();
    const CommandWord* any = nullptr;
    for (size_t k = 0; k < v.wordCount; ++k) {
      if (std::strcmp(v.words[k].word, command.word) != 0) continue;
      if (v.words[k].dialog == top.tpl->resourceId) return &v.words[k];
      if (v.words[k].dialog == 0 && any == nullptr) any = &v.words[k];
    }
    return any;
  }

  static bool Ready(Dialog& top, const CommandWord& c) {
    if (c.action == CommandAction::kEscape || c.action == CommandAction::kListDrives) return true;
    return Usable(top, c.control);
  }

  void Execute(Dialog& top, const Pending& p) {
    if (p.kind == Kind::kAnswerNo) {
      DeliverCommand(top, Vocabulary().questionNo);
      return;
    }
    if (p.kind == Kind::kEndOfInput) {
      DeliverCommand(top, Vocabulary().quit);
      return;
    }
    const CommandWord& c = *p.command;
    switch (c.action) {
      case CommandAction::kPress:
        if ((c.flags & kOpensDialog) != 0) {
          settling_ = true;
          settleCreated_ = dialogsCreated_;
        }
        {
          const unsigned long boxesBefore = boxesShown_;
          DeliverCommand(top, c.control);
          // A dialog that refused the press with a box saying why stays open and opens nothing.
          if (boxesShown_ != boxesBefore && !top.ended) settling_ = false;
        }
        break;
      case CommandAction::kEscape:
        DeliverCommand(top, kEscapeCommand);
        break;
      case CommandAction::kListDrives:
        ListDrives(c.control);
        break;
      case CommandAction::kSelect:
      case CommandAction::kChoose:
      case CommandAction::kNameFile: {
        ControlState* list = top.Find(c.control);
        const int index = c.action == CommandAction::kSelect ? ItemNamed(*list, p.value, true)
                          : c.action == CommandAction::kNameFile
                              ? (Vocabulary().fileItem != nullptr ? ItemNamed(*list, Vocabulary().fileItem, false) : -1)
                              : ItemChosen(*list, p.value);
        if (index < 0) {
          Refuse(top, std::string(c.word) + " " + p.value, "names nothing in the list");
          return;
        }
        list->selection = index;
        CurrentHost().ControlChanged(top, *list);
        if (c.action == CommandAction::kChoose) break;
        // As a window's list does, the choice tells the dialog, which may ask for the file's name.
        if (c.action == CommandAction::kNameFile) fileAnswer_ = p.value;
        DeliverCommand(top, c.control);
        fileAnswer_.clear();
        break;
      }
      case CommandAction::kType:
      case CommandAction::kNumber: {
        ControlState* entry = top.Find(c.control);
        std::string value = p.value;
        if (entry->textLimit > 0 && value.size() > entry->textLimit) value.resize(entry->textLimit);
        entry->text = value;
        CurrentHost().ControlChanged(top, *entry);
        break;
      }
    }
  }

  static int ItemNamed(const ControlState& list, const std::string& name, bool ignoreCase) {
    for (size_t k = 0; k < list.items.size(); ++k) {
      if (ignoreCase ? Lower(list.items[k]) == Lower(name) : list.items[k] == name) return static_cast<int>(k);
    }
    return -1;
  }

  // `printer N`, `printer NAME`, `printer file`.
  static int ItemChosen(const ControlState& list, const std::string& value) {
    if (value.find_first_not_of("0123456789") == std::string::npos && value.size() < 6) {
      const int n = std::stoi(value);
      return n >= 1 && n <= static_cast<int>(list.items.size()) ? n - 1 : -1;
    }
    if (Lower(value) == "file") return ItemNamed(list, kPrintToFileName, false);
    const int exact = ItemNamed(list, value, false);
    return exact >= 0 ? exact : ItemNamed(list, value, true);
  }

  std::FILE* input_;
  std::FILE* output_;
  std::unique_ptr<JsonLines> json_;  // null: lines for people
  uint32_t jsonPercent_ = 101;
  uint64_t jsonTrack_ = UINT64_MAX;
  std::string jsonPhase_;
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
  bool inputStarted_ = false;
  bool interactive_ = false;
  bool endOfInput_ = false;
  bool barShown_ = false;
  bool failed_ = false;
  const bool progressOnTerminal_ = IsTerminal(stderr);
  uint32_t barPercent_ = 0;
  std::deque<Pending> pending_;
  std::vector<Dialog*> stack_;
  bool settling_ = false;
  bool skipRest_ = false;
  bool promptDue_ = true;
  std::string lastPrompt_;
  std::string fileAnswer_;  // the name given with the word being carried out (kNameFile)
  unsigned long dialogsCreated_ = 0;
  unsigned long settleCreated_ = 0;
  unsigned long boxesShown_ = 0;  // on the dialog thread
};

}  // namespace

DialogHost* CreateConsoleHost(std::FILE* input, std::FILE* output) {
  return new ConsoleHost(input, output, false);
}

DialogHost* CreateJsonHost(std::FILE* input, std::FILE* output) { return new ConsoleHost(input, output, true); }

}  // namespace platform
