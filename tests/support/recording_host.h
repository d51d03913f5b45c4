// A dialog host for tests: records what the program shows and runs scripted user actions when the
// program is idle, so dialogs can be driven without a screen or a terminal.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosts/dialog_host.h"
#include "ui/control_ids.h"

namespace keld::testing {

class RecordingHost : public platform::DialogHost {
 public:
  using Action = std::function<void(platform::Dialog&)>;

  RecordingHost() { platform::SetHostForTesting(this); }
  ~RecordingHost() override { platform::SetHostForTesting(nullptr); }

  // Actions run one at a time on the dialog thread, each on the topmost dialog, whenever no event waits.
  void Then(Action action) { actions_.push_back(std::move(action)); }
  // An action to run before the waiting ones (a step that finds its dialog not open yet).
  void ThenFirst(Action action) { actions_.push_front(std::move(action)); }
  // Answers for questions (Yes/No dialogs), in order: true is Yes.
  void Answer(bool yes) { answers_.push_back(yes); }
  // Runs while a question is open, before it is answered (what the worker does meanwhile).
  std::function<void()> whileAsking;

  std::vector<std::string> lines;          // message list items
  std::vector<std::string> boxes;          // "title: text" of message boxes
  std::vector<std::string> questions;      // the two texts of each question, joined by " | "
  std::vector<platform::Rect> fills;       // band fills
  std::vector<platform::Rgb> fillColours;
  std::vector<std::pair<uint32_t, std::string>> progress;  // percent and words of each position

  void RunModal(platform::Dialog& dialog) override {
    stack_.push_back(&dialog);
    while (!dialog.ended) {
      platform::RunQueuedEvents();
      if (dialog.ended) break;
      if (IsQuestion(dialog)) {
        questions.push_back(Text(dialog, kIdFirstText) + " | " + Text(dialog, kIdSecondText));
        if (whileAsking) whileAsking();
        const bool yes = !answers_.empty() && answers_.front();
        if (!answers_.empty()) answers_.pop_front();
        platform::DeliverCommand(dialog, yes ? kIdYes : kIdNo);
        continue;
      }
      if (!actions_.empty()) {
        Action next = std::move(actions_.front());
        actions_.pop_front();
        next(dialog);
        continue;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      woken_.wait(lock, [this] { return wake_; });
      wake_ = false;
    }
    stack_.pop_back();
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = true;
    woken_.notify_all();
  }
  void Created(platform::Dialog& dialog) override {
    dialog.windowRect = platform::DialogUnitsToPixels(dialog.tpl->x, dialog.tpl->y, dialog.tpl->cx,
                                                      dialog.tpl->cy, 6, 13);
  }
  void Destroyed(platform::Dialog&) override {}
  void ControlChanged(platform::Dialog&, platform::ControlState&) override {}
  void CaptionChanged(platform::Dialog&) override {}
  void ListAppended(platform::Dialog&, platform::ControlState& list, const std::string& item) override {
    if (list.tpl.id == kIdMessageList) lines.push_back(item);
  }
  void FocusChanged(platform::Dialog&) override {}
  void Moved(platform::Dialog&) override {}
  void ScreenSize(int* width, int* height) override {
    *width = 1024;
    *height = 768;
  }
  void ClientSize(platform::Dialog& dialog, int* width, int* height) override {
    *width = dialog.windowRect.right - dialog.windowRect.left;
    *height = dialog.windowRect.bottom - dialog.windowRect.top;
  }
  void DrawBumpEdge(platform::Dialog&, platform::Rect) override {}
  void FillSolidRect(platform::Dialog&, platform::Rect rect, platform::Rgb colour) override {
    fills.push_back(rect);
    fillColours.push_back(colour);
  }
  bool ShowsProgressText() const override { return true; }
  void ProgressShown(platform::Dialog&, const Progress& shown) override {
    progress.push_back({shown.percent, shown.text});
  }
  void MessageBox(platform::Dialog*, const std::string& text, const std::string& title,
                  platform::BoxIcon) override {
    boxes.push_back(title + ": " + text);
  }

  static std::string Text(platform::Dialog& dialog, int id) {
    platform::ControlState* control = dialog.Find(id);
    return control != nullptr ? control->text : std::string();
  }
  static bool IsQuestion(const platform::Dialog& dialog) { return dialog.tpl->resourceId == kYesNoDialogId; }

 private:
  std::deque<Action> actions_;
  std::deque<bool> answers_;
  std::vector<platform::Dialog*> stack_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
};

}  // namespace keld::testing
