// The console host: what runs over SSH, in scripts and in CI.
//
// Every item appended to a message list is printed as one line on the output as it is appended;
// commands are read one per line from the input by a thread of their own and carried out on the
// dialog thread. A command for a control that is hidden or disabled waits until the control is
// enabled, and is dropped (with a note on standard error) once nothing in the program is left to
// enable it. At the end of the input Quit is pressed as soon as it is enabled, and questions asked
// after it are answered No. Uses: fgets, isatty, termios (to read a password without echo).
#include "platform/host_console.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/drives.h"
#include "platform/sync.h"

namespace platform {

namespace {

constexpr int kIdOk = 1;
constexpr int kIdEscape = 2;
constexpr int kIdNo = 101;
constexpr int kIdYes = 1;
constexpr int kIdMessageList = 101;
constexpr int kIdQuit = 105;
constexpr int kIdHelp = 106;
constexpr int kIdDriveList = 113;
constexpr int kIdPassword = 115;
constexpr int kIdTestOnly = 116;
constexpr int kQuestionDialog = 5003;

enum class Kind { kButton, kStop, kAnswer, kDrive, kPassword, kEndOfInput, kListDrives };

struct Pending {
  Kind kind;
  int id = 0;          // kButton: the control; kAnswer: 1 Yes, 0 No
  std::string word;    // the command as typed, for notes
  std::string value;   // kDrive: "X:"; kPassword: the text
};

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
  ConsoleHost(std::FILE* input, std::FILE* output) : input_(input), output_(output) {}

  void RunModal(Dialog& dialog) override {
    StartInput();
    while (!dialog.ended) {
      RunQueuedEvents();
      Pump();
      if (dialog.ended) break;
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
    dialog.windowRect = DialogUnitsToPixels(dialog.tpl->x, dialog.tpl->y, dialog.tpl->cx,
                                            dialog.tpl->cy, kBaseX, kBaseY);
    if (IsQuestion(dialog)) {
      // The question's texts are part of what the user reads, so they go out like list items.
      if (endOfInput_ && !AnswerPending()) pending_.push_front(Pending{Kind::kAnswer, 0, "no", ""});
    }
  }

  void Destroyed(Dialog& dialog) override {
    stack_.erase(std::remove(stack_.begin(), stack_.end(), &dialog), stack_.end());
    EndBar();
  }

  void ControlChanged(Dialog& dialog, ControlState& control) override {
    if (IsQuestion(dialog) && (control.tpl.id == 218 || control.tpl.id == 219) &&
        !control.text.empty()) {
      Print("? " + control.text);
    }
  }

  void CaptionChanged(Dialog&) override {}
  void FocusChanged(Dialog&) override {}
  void Moved(Dialog&) override {}

  void ListAppended(Dialog&, ControlState& list, const std::string& item) override {
    if (list.tpl.id != kIdMessageList) return;
    EndBar();
    Print(item);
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

  void ProgressShown(Dialog&, uint32_t percent, const std::string& text) override {
    // Into a pipe the bar is not drawn; on a terminal it is one line on standard error that only
    // moves forward.
    if (!isatty(STDERR_FILENO)) return;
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
    EndBar();
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: %s\n", title.c_str(), line.c_str());
    std::fflush(stderr);
  }

 private:
  static constexpr int kBaseX = 6;
  static constexpr int kBaseY = 13;

  bool AnswerPending() const {
    return std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.kind == Kind::kAnswer; });
  }

  static bool IsQuestion(const Dialog& dialog) { return dialog.tpl->resourceId == kQuestionDialog; }

  void Print(const std::string& line) {
    std::fprintf(output_, "%s\n", line.c_str());
    std::fflush(output_);
  }

  void EndBar() {
    if (!barShown_) return;
    std::fputs("\n", stderr);
    barShown_ = false;
  }

  void StartInput() {
    if (inputStarted_) return;
    inputStarted_ = true;
    SetWorkerActivityListener([] { QueueTask([] {}); });
    interactive_ = isatty(fileno(input_)) != 0;
    std::thread([this] { ReadInput(); }).detach();
  }

  // The input thread: one line, one command, handed to the dialog thread.
  void ReadInput() {
    char line[1024];
    for (;;) {
      if (interactive_) {
        std::fputs("keld> ok | test | cancel | quit | help | drives | drive X: | yes | no | password\n", stderr);
      }
      if (std::fgets(line, sizeof line, input_) == nullptr) break;
      std::string text = line;
      if (!text.empty() && text.back() != '\n' && !std::feof(input_)) {
        // An overlong line: the rest of it is not a command of its own.
        int c;
        while ((c = std::fgetc(input_)) != EOF && c != '\n') {
        }
      }
      if (interactive_ && Lower(Trim(text)) == "password") text = "password " + ReadSecret();
      QueueTask([this, text] { Accept(text); });
    }
    QueueTask([this] { AcceptEndOfInput(); });
  }

  std::string ReadSecret() {
    termios old{};
    const int fd = fileno(input_);
    const bool haveTerm = tcgetattr(fd, &old) == 0;
    if (haveTerm) {
      termios quiet = old;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      tcsetattr(fd, TCSANOW, &quiet);
    }
    std::fputs("Password: ", stderr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, input_) != nullptr;
    if (haveTerm) tcsetattr(fd, TCSANOW, &old);
    std::fputs("\n", stderr);
    std::string secret = got ? line : "";
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    return secret;
  }

  void Accept(const std::string& raw) {
    const std::string text = Trim(raw);
    const std::string word = Lower(text);
    Pending p{Kind::kButton, 0, text, ""};
    if (word.empty() || word == "ok") {
      p.id = kIdOk;
      p.word = "ok";
    } else if (word == "test") {
      p.id = kIdTestOnly;
    } else if (word == "cancel" || word == "esc") {
      p.kind = Kind::kStop;
    } else if (word == "quit") {
      p.id = kIdQuit;
    } else if (word == "help") {
      p.id = kIdHelp;
    } else if (word == "drives") {
      p.kind = Kind::kListDrives;
    } else if (word == "yes" || word == "no") {
      p.kind = Kind::kAnswer;
      p.id = word == "yes" ? 1 : 0;
    } else if (word.rfind("drive", 0) == 0 && word.size() > 5 && std::isspace(static_cast<unsigned char>(word[5]))) {
      const std::string spec = Trim(text.substr(5));
      if (spec.size() != 2 || spec[1] != ':' || !std::isalpha(static_cast<unsigned char>(spec[0]))) {
        Note("'" + text + "' is not a drive (use drive X:)");
        return;
      }
      p.kind = Kind::kDrive;
      p.value = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0])))) + ":";
    } else if (word.rfind("password", 0) == 0 && (word.size() == 8 || std::isspace(static_cast<unsigned char>(word[8])))) {
      p.kind = Kind::kPassword;
      p.word = "password";
      // Spaces between the word and the password are not part of it, however many there are.
      p.value = Trim(text.substr(8));
    } else {
      Note("unknown command '" + text + "'");
      return;
    }
    pending_.push_back(std::move(p));
  }

  // The drive map, with the drive list's selection marked: what `drive X:` can choose from.
  void ListDrives() {
    EndBar();
    std::string selected;
    bool listShown = false;
    for (Dialog* d : stack_) {
      ControlState* list = d->Find(kIdDriveList);
      if (list == nullptr || !list->visible) continue;
      listShown = true;
      if (list->selection >= 0 && static_cast<size_t>(list->selection) < list->items.size()) {
        selected = list->items[static_cast<size_t>(list->selection)];
      }
    }
    const std::string all = DescribeDrives();
    if (all.empty()) Print("drives: none (KELD_DRIVES maps none, and no removable drive was found)");
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find('\n', start);
      const std::string line = all.substr(start, end - start);
      const bool mark = !selected.empty() && line.compare(0, selected.size(), selected) == 0;
      Print((mark ? "* " : "  ") + line + (mark ? "  (selected)" : ""));
      start = end + 1;
    }
    if (!listShown) Print("  the drive named on the command line is the target");
  }

  void AcceptEndOfInput() {
    endOfInput_ = true;
    pending_.push_back(Pending{Kind::kEndOfInput, kIdQuit, "end of input", ""});
    if (!stack_.empty() && IsQuestion(*stack_.back()) && !AnswerPending()) {
      pending_.push_front(Pending{Kind::kAnswer, 0, "no", ""});
    }
  }

  void Note(const std::string& text) {
    EndBar();
    std::fprintf(stderr, "keld: %s\n", text.c_str());
    std::fflush(stderr);
  }

  static bool Usable(Dialog& dialog, int id) {
    ControlState* control = dialog.Find(id);
    return control != nullptr && control->enabled && control->visible;
  }

  // Carries out the waiting commands in order; the first that cannot run yet holds up the rest.
  void Pump() {
    while (!pending_.empty() && !stack_.empty()) {
      Dialog& top = *stack_.back();
      if (top.ended) return;  // its modal loop returns first; the dialog under it takes over
      Pending head = pending_.front();
      const bool question = IsQuestion(top);
      bool ready = false;
      std::string why;
      switch (head.kind) {
        case Kind::kButton:
          ready = !question && Usable(top, head.id);
          why = "its button is not enabled";
          break;
        case Kind::kStop:
        case Kind::kListDrives:
          ready = true;
          break;
        case Kind::kAnswer:
          ready = question;
          why = "no question is open";
          break;
        case Kind::kDrive:
          ready = !question && Usable(top, kIdDriveList);
          why = "there is no drive list";
          break;
        case Kind::kPassword:
          ready = !question && Usable(top, kIdPassword);
          why = "no password is asked for";
          break;
        case Kind::kEndOfInput:
          // Quit waits until the program is idle too, so that /Q still runs its job to the end.
          ready = !question && Usable(top, kIdQuit) && !EventsWaiting() && BusyWorkerThreads() == 0;
          break;
      }
      if (!ready) {
        if (EventsWaiting() || BusyWorkerThreads() > 0) return;  // the program may still enable it
        if (head.kind == Kind::kEndOfInput) {
          // Nothing more can come from the input and nothing will enable Quit: end rather than hang.
          Note("end of input: the dialog is closed");
          pending_.pop_front();
          top.result = 0;
          top.ended = true;
          return;
        }
        pending_.pop_front();
        Note("'" + head.word + "' dropped: " + why);
        continue;
      }
      pending_.pop_front();
      Execute(top, head);
      RunQueuedEvents();
    }
  }

  void Execute(Dialog& top, const Pending& p) {
    switch (p.kind) {
      case Kind::kButton:
      case Kind::kEndOfInput:
        DeliverCommand(top, p.id);
        break;
      case Kind::kStop:
        DeliverCommand(top, kIdEscape);
        break;
      case Kind::kListDrives:
        ListDrives();
        break;
      case Kind::kAnswer:
        DeliverCommand(top, p.id == 1 ? kIdYes : kIdNo);
        break;
      case Kind::kDrive: {
        ControlState* list = top.Find(kIdDriveList);
        auto it = std::find(list->items.begin(), list->items.end(), p.value);
        if (it == list->items.end()) {
          Note("drive " + p.value + " is not in the drive list");
          return;
        }
        list->selection = static_cast<int>(it - list->items.begin());
        break;
      }
      case Kind::kPassword: {
        ControlState* entry = top.Find(kIdPassword);
        std::string value = p.value;
        if (entry->textLimit > 0 && value.size() > entry->textLimit) value.resize(entry->textLimit);
        entry->text = value;
        break;
      }
    }
  }

  std::FILE* input_;
  std::FILE* output_;
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
  bool inputStarted_ = false;
  bool interactive_ = false;
  bool endOfInput_ = false;
  bool barShown_ = false;
  bool failed_ = false;
  uint32_t barPercent_ = 0;
  std::deque<Pending> pending_;
  std::vector<Dialog*> stack_;
};

}  // namespace

DialogHost* CreateConsoleHost(std::FILE* input, std::FILE* output) {
  return new ConsoleHost(input, output);
}

}  // namespace platform
