// The hand-off between the restore job and the dialog thread by explicit state: a host that waits
// for the program to be idle sees it idle only after everything the work showed, and, when the job
// needs its go-ahead, only with the buttons that give it already usable (or, with /Q, never).
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/job_report.h"
#include "core/restore_state.h"
#include "platform/hosts/dialog_host.h"
#include "platform/os/sync.h"
#include "ui/control_ids.h"
#include "ui/dialog_templates.h"
#include "ui/job_report_dialog.h"
#include "ui/main_dialog.h"

namespace keld {
namespace {

// A host that looks at the program's work each time it has run what was queued, as the console
// host does before it carries out or refuses a word; `look` may end the dialog.
class WatchingHost : public platform::DialogHost {
 public:
  using Look = std::function<void(WatchingHost&, platform::Dialog&)>;
  explicit WatchingHost(Look look) : look_(std::move(look)) {
    platform::SetHostForTesting(this);
  }
  ~WatchingHost() override { platform::SetHostForTesting(nullptr); }

  void RunModal(platform::Dialog& dialog) override {
    while (!dialog.ended) {
      platform::RunQueuedEvents();
      look_(*this, dialog);
      if (dialog.ended) break;
      std::unique_lock<std::mutex> lock(mutex_);
      woken_.wait(lock, [this] { return wake_; });
      wake_ = false;
    }
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = true;
    woken_.notify_all();
  }
  void ListAppended(platform::Dialog&, platform::ControlState& list, const std::string& item) override {
    if (list.tpl.id == kIdMessageList) lines.push_back(item);
  }
  void Created(platform::Dialog& dialog) override {
    dialog.windowRect = platform::DialogUnitsToPixels(dialog.tpl->x, dialog.tpl->y, dialog.tpl->cx,
                                                      dialog.tpl->cy, 6, 13);
  }
  void Destroyed(platform::Dialog&) override {}
  void ControlChanged(platform::Dialog&, platform::ControlState&) override {}
  void CaptionChanged(platform::Dialog&) override {}
  void FocusChanged(platform::Dialog&) override {}
  void Moved(platform::Dialog&) override {}
  void ScreenSize(int* width, int* height) override { *width = 1024, *height = 768; }
  void ClientSize(platform::Dialog& d, int* width, int* height) override {
    *width = d.windowRect.right - d.windowRect.left;
    *height = d.windowRect.bottom - d.windowRect.top;
  }
  void DrawBumpEdge(platform::Dialog&, platform::Rect) override {}
  void FillSolidRect(platform::Dialog&, platform::Rect, platform::Rgb) override {}
  void MessageBox(platform::Dialog*, const std::string&, const std::string&, platform::BoxIcon) override {}

  std::vector<std::string> lines;

 private:
  Look look_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
};

// A dialog that does nothing itself: the work on the other thread is all there is.
int QuietDlg(platform::DialogHandle dialog, int event, int, intptr_t) {
  if (event == platform::kEventInit) gState.dialog.dialogWindow = dialog;
  return 0;
}

TEST(JobHandOffTest, IdleIsSeenOnlyAfterEverythingTheWorkShowed) {
  ResetRestoreState();
  platform::ResetWorkForTesting();
  constexpr size_t kLines = 200;
  size_t linesWhenIdle = 0;
  std::thread worker;
  WatchingHost host([&](WatchingHost& self, platform::Dialog& dialog) {
    if (!worker.joinable()) {
      // Begun where it is started, as a press or the entry begins it.
      platform::WorkBegins();
      worker = std::thread([] {
        for (size_t k = 0; k < kLines; ++k) ReportLine(("line " + std::to_string(k)).c_str());
        platform::WorkEnds();
      });
      return;
    }
    if (platform::WorkUnderWay()) return;
    linesWhenIdle = self.lines.size();
    platform::EndDialog(&dialog, 0);
  });
  platform::DialogBoxParam(MainDialogTemplate(), nullptr, QuietDlg, 0);
  worker.join();
  EXPECT_EQ(linesWhenIdle, kLines);
  ResetRestoreState();
}

class GoAheadHandOffTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetRestoreState();
    platform::ResetWorkForTesting();
    gState.dialog.threadSem = platform::CreateSemaphore(0, 1, "ThreadSem");
    // The drive named on the command line: OK asks no question.
    gState.options.driveFromCommandLine = 1;
    gState.options.quickStart = GetParam() ? 1 : 0;
  }
  void TearDown() override {
    platform::CloseHandle(gState.dialog.threadSem);
    ResetRestoreState();
  }
};

// The job's side of the go-ahead, as the parser and the restore job report it.
void Job() {
  ReportJobState(kJobGoAheadNeeded);
  platform::WaitForSingleObject(gState.dialog.threadSem, platform::kInfinite);
  gState.job.jobEnded = 1;
  ReportJobState(kJobEnded);
}

TEST_P(GoAheadHandOffTest, AnIdleProgramWaitingForItsGoAheadOffersTheButtonsThatGiveIt) {
  const bool quick = GetParam();
  bool started = false;
  int idleBeforeGoAhead = 0;
  bool okUsableWhenIdle = true;
  std::thread job;
  WatchingHost host([&](WatchingHost&, platform::Dialog& dialog) {
    if (!started) {
      started = true;
      RestoreJobStarts();  // as the entry does before it starts the worker
      job = std::thread(Job);
      return;
    }
    if (platform::WorkUnderWay()) return;
    if (gState.job.goAheadGiven == 0) {
      ++idleBeforeGoAhead;
      const platform::ControlState* ok = dialog.Find(kIdOk);
      okUsableWhenIdle = okUsableWhenIdle && ok->enabled && ok->visible;
      platform::DeliverCommand(dialog, kIdOk);  // the user's OK
      return;
    }
    if (gState.job.jobEnded != 0) platform::EndDialog(&dialog, 0);
  });
  platform::DialogBoxParam(MainDialogTemplate(), nullptr, MainDlg, 0);
  job.join();
  EXPECT_EQ(gState.job.goAheadGiven.load(), 1);
  if (quick) {
    // /Q gives the go-ahead itself: a host that saw the program idle meanwhile would end the input
    // with Quit before the run began.
    EXPECT_EQ(idleBeforeGoAhead, 0);
  } else {
    EXPECT_EQ(idleBeforeGoAhead, 1);
    EXPECT_TRUE(okUsableWhenIdle);
  }
  EXPECT_FALSE(platform::WorkUnderWay());
}

INSTANTIATE_TEST_SUITE_P(QuickStart, GoAheadHandOffTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "WithQ" : "WithoutQ");
                         });

}  // namespace
}  // namespace keld
