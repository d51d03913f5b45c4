// The main dialog and the Yes/No question as real windows of the window host, driven through
// their widgets: control states by phase, calls from another thread, the keyboard (Enter, Escape,
// Alt+letter), the frame's close, the message list, and the progress band on the screen.
#include <gtest/gtest.h>

#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/drives.h"
#include "platform/os/sync.h"
#include "core/restore_state.h"
#include "ui/control_ids.h"
#include "ui/dialog_templates.h"
#include "ui/main_dialog.h"
#include "ui/message_output.h"
#include "ui/progress_band.h"
// Last: it brings in Xlib.
#include "tests/support/gui_support.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

using testing::Click;
using testing::GuiScript;
using testing::Key;
using testing::ScreenPixel;

Fl_Widget* W(platform::Dialog& d, int id) { return platform::FltkControlOf(d, id); }
bool Usable(platform::Dialog& d, int id) { return W(d, id)->active_r() && W(d, id)->visible_r(); }

struct Phase {
  bool ok, test, cancel, quit, help, drives, password;
};

// The widgets, not the model, are what the user sees: they must follow the model.
void ExpectWidgets(platform::Dialog& d, Phase want, const char* phase) {
  EXPECT_EQ(Usable(d, kIdOk), want.ok) << phase << ": OK";
  EXPECT_EQ(Usable(d, kIdTestOnly), want.test) << phase << ": Test only";
  EXPECT_EQ(Usable(d, kIdCancel), want.cancel) << phase << ": Cancel";
  EXPECT_EQ(Usable(d, kIdQuit), want.quit) << phase << ": Quit";
  EXPECT_EQ(Usable(d, kIdHelp), want.help) << phase << ": Help";
  EXPECT_EQ(W(d, kIdDriveList)->visible_r(), want.drives) << phase << ": drive list";
  EXPECT_EQ(W(d, kIdDriveCaption)->visible_r(), want.drives) << phase << ": drive caption";
  EXPECT_EQ(W(d, kIdPassword)->visible_r(), want.password) << phase << ": password";
  EXPECT_EQ(W(d, kIdPasswordCaption)->visible_r(), want.password) << phase << ": password caption";
}

class GuiMainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = testing::GuiHostOrNull();
    if (host_ == nullptr) GTEST_SKIP() << "no display";
    platform::SetHostForTesting(host_);
    ResetRestoreState();
    setenv("KELD_DRIVES", ("A=" + dir_ + "/a.img,B=" + dir_ + "/b.img").c_str(), 1);
    platform::RefreshDrives();
    gState.dialog.threadSem = platform::CreateSemaphore(0, 1, "ThreadSem");
  }
  void TearDown() override {
    if (host_ == nullptr) return;
    if (worker_.joinable()) worker_.join();
    platform::CloseHandle(gState.dialog.threadSem);
    ResetRestoreState();
    platform::SetHostForTesting(nullptr);
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
  }

  void Run() {
    script_.Start();
    platform::DialogBoxParam(MainDialogTemplate(), nullptr, MainDlg, 0);
    EXPECT_TRUE(script_.Finished()) << "the dialog ended before its script";
  }
  // Runs fn on a thread of its own, as the restore job calls the dialog, and waits (in the
  // script) until it is done.
  void FromWorker(std::function<void()> fn) {
    script_.Then([this, fn](platform::Dialog&) {
      workerDone_ = false;
      if (worker_.joinable()) worker_.join();
      worker_ = std::thread([this, fn] {
        fn();
        workerDone_ = true;
      });
    });
    script_.Until([this] { return workerDone_.load(); }, "the worker's calls");
  }
  static bool GoAheadGiven() { return platform::WaitForSingleObject(gState.dialog.threadSem, 0) == platform::kWaitObject0; }
  // What the parser does once the text table is known, from the worker thread.
  void TextsKnown(bool password) {
    FromWorker([password] {
      platform::DialogHandle d = gState.dialog.dialogWindow.load();
      platform::EnableWindow(d, kIdHelp, true);
      AddMessage(const_cast<char*>("Image for a 1474560 bytes diskette"));
      if (password) {
        platform::ShowWindow(d, kIdPasswordCaption, true);
        platform::ShowWindow(d, kIdPassword, true);
        platform::SetFocus(d, kIdPassword);
      }
      platform::EnableWindow(d, kIdOk, true);
      platform::EnableWindow(d, kIdTestOnly, true);
    });
  }

  platform::DialogHost* host_ = nullptr;
  keld::testing::TemporaryFolder folder_{"keld_gui"};
  const std::string dir_ = folder_.path();
  GuiScript script_;
  std::thread worker_;
  std::atomic<bool> workerDone_{false};
};

TEST_F(GuiMainDialogTest, StatesFromInitialisationToTheEndOfAJob) {
  script_.Then([](platform::Dialog& d) {
    ExpectWidgets(d, {false, false, false, true, false, true, false}, "after initialisation");
    auto* drives = static_cast<Fl_Choice*>(W(d, kIdDriveList));
    ASSERT_EQ(drives->size(), 4);  // two drives, the image file item and the menu's end
    EXPECT_STREQ(drives->menu()[0].label(), "A:");
    EXPECT_STREQ(drives->menu()[1].label(), "B:");
    EXPECT_STREQ(drives->menu()[2].label(), "Image file...");
    EXPECT_EQ(drives->value(), 0);
    EXPECT_STREQ(W(d, kIdOk)->label(), "&Ok");
    EXPECT_STREQ(W(d, kIdInstruction)->label(), "Put a diskette in drive and press Ok (diskette will be ERASED)");
    Fl_Window* window = platform::FltkWindowOf(d);
    EXPECT_TRUE(window->shown());
    // Centred on the screen.
    EXPECT_NEAR(window->x() + window->w() / 2, Fl::w() / 2, 1);
    EXPECT_NEAR(window->y() + window->h() / 2, Fl::h() / 2, 1);
  });
  TextsKnown(false);
  script_.Then([](platform::Dialog& d) {
    ExpectWidgets(d, {true, true, false, true, true, true, false}, "texts known");
    auto* list = static_cast<Fl_Browser*>(W(d, kIdMessageList));
    ASSERT_EQ(list->size(), 1);
    EXPECT_STREQ(list->text(1), "Image for a 1474560 bytes diskette");
    Click(W(d, kIdOk));  // drive A: asks nothing
    EXPECT_TRUE(GoAheadGiven());
    ExpectWidgets(d, {false, false, true, false, true, true, false}, "running");
    EXPECT_EQ(gState.job.jobRunning.load(), 1);
  });
  // The stop asks while the job runs; the question is modal, so the main window takes no click.
  script_.Then([](platform::Dialog& d) { Click(W(d, kIdCancel)); });
  script_.Then([](platform::Dialog& q) {
    ASSERT_EQ(q.tpl->resourceId, kYesNoDialogId);
    platform::Dialog* main = gState.dialog.dialogWindow.load();
    Click(W(*main, kIdHelp));
    EXPECT_EQ(static_cast<Fl_Browser*>(W(*main, kIdMessageList))->size(), 2) << "only the OK line so far";
    EXPECT_STREQ(W(q, kIdFirstText)->label(), "KELD    Are you sure you want to stop diskette writing .");
    Click(W(q, kIdYes));
  });
  script_.Then([](platform::Dialog& d) {
    ASSERT_EQ(d.tpl->resourceId, kMainDialogId);
    ExpectWidgets(d, {false, false, false, true, true, true, false}, "stopped");
    EXPECT_EQ(gState.job.cancelled.load(), 1);
  });
  // The end of the job, as the restore job closes a failed run.
  FromWorker([] {
    platform::DialogHandle d = gState.dialog.dialogWindow.load();
    DrawProgress(30, 80, kColourWrite);
    platform::InvalidateDialog(d);
    DrawProgress(50, 100, kColourError);
    platform::EnableWindow(d, kIdCancel, false);
    platform::EnableWindow(d, kIdQuit, true);
    gState.job.jobRunning = 0;
  });
  script_.Then([](platform::Dialog& d) {
    ExpectWidgets(d, {false, false, false, true, true, true, false}, "job ended");
    Fl_Window* window = platform::FltkWindowOf(d);
    const int y = window->h() * 5 / 6 + 12;
    const int inner = window->w() - 4;
    // Half the band red; beyond it the green of before, drawn over the background repaint, is gone.
    EXPECT_TRUE(testing::IsColour(ScreenPixel(window, 2 + inner / 10, y), 255, 0, 0));
    EXPECT_TRUE(testing::IsColour(ScreenPixel(window, 2 + inner * 45 / 100, y), 255, 0, 0));
    const testing::Pixel beyond = ScreenPixel(window, 2 + inner * 3 / 4, y);
    EXPECT_FALSE(testing::IsColour(beyond, 255, 0, 0) || testing::IsColour(beyond, 0, 255, 0));
    // A repaint of the whole window keeps what was drawn.
    window->redraw();
    EXPECT_TRUE(testing::IsColour(ScreenPixel(window, 2 + inner / 10, y), 255, 0, 0));
    Click(W(d, kIdQuit));
  });
  Run();
  EXPECT_EQ(gState.dialog.progressPercent.load(), 50);
}

TEST_F(GuiMainDialogTest, BandGrowsGreenFromAnotherThread) {
  FromWorker([] {
    for (uint32_t track = 0; track < 160; ++track) DrawProgress(track, 160, kColourWrite);
  });
  script_.Then([](platform::Dialog& d) {
    Fl_Window* window = platform::FltkWindowOf(d);
    const int top = window->h() * 5 / 6;
    for (int x : {2, window->w() / 2, window->w() - 3}) {
      EXPECT_TRUE(testing::IsColour(ScreenPixel(window, x, top + 12), 0, 255, 0)) << "column " << x;
    }
    // The edge around the fill, and the rows outside the band untouched by it.
    EXPECT_FALSE(testing::IsColour(ScreenPixel(window, 0, top + 12), 0, 255, 0));
    EXPECT_FALSE(testing::IsColour(ScreenPixel(window, window->w() / 2, top + 1), 0, 255, 0));
    EXPECT_FALSE(testing::IsColour(ScreenPixel(window, window->w() / 2, top + 23), 0, 255, 0));
    platform::EndDialog(&d, 0);
  });
  Run();
}

TEST_F(GuiMainDialogTest, EscapeBeforeOkThenEnterPressesOk) {
  TextsKnown(false);
  script_.Then([](platform::Dialog& d) {
    Fl_Window* window = platform::FltkWindowOf(d);
    Key(window, FL_Escape);
    // Nothing runs, so there is nothing to stop: the run that follows must not end as interrupted.
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    EXPECT_EQ(gState.job.outcome.load(), 0);
    EXPECT_TRUE(Usable(d, kIdOk));
    EXPECT_EQ(platform::FltkTopDialog(), &d) << "no question before OK";
    Key(window, FL_Enter);  // OK, the default button
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    EXPECT_FALSE(Usable(d, kIdQuit)) << "until the job ends";
    platform::EndDialog(&d, 0);
  });
  Run();
}

TEST_F(GuiMainDialogTest, KeyboardReachesTheRightControls) {
  TextsKnown(true);
  script_.Then([](platform::Dialog& d) {
    ExpectWidgets(d, {true, true, false, true, true, true, true}, "protected image");
    Fl_Window* window = platform::FltkWindowOf(d);
    EXPECT_EQ(Fl::focus(), W(d, kIdPassword));
    // Typing goes into the masked entry and from there into the model, up to 12 characters.
    for (const char* c : {"s", "e", "c", "r", "e", "t", "-", "p", "a", "s", "s", "w", "o", "r", "d"}) {
      Key(window, c[0], 0, c);
    }
    EXPECT_STREQ(static_cast<Fl_Input*>(W(d, kIdPassword))->value(), "secret-passw");
    char typed[32];
    platform::GetDlgItemText(&d, kIdPassword, typed, sizeof typed);
    EXPECT_STREQ(typed, "secret-passw");
    EXPECT_EQ(gState.job.testOnly.load(), 0) << "letters typed into the entry press no button";
    // Alt with the underlined letter presses its button, from inside the entry too.
    Key(window, 'h', FL_ALT, "h");
    EXPECT_GT(static_cast<Fl_Browser*>(W(d, kIdMessageList))->size(), 5) << "Help";
    // Closing from the frame does nothing: Close is off the window menu.
    Fl::handle(FL_CLOSE, window);
    EXPECT_EQ(platform::FltkTopDialog(), &d);
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    Key(window, 'q', FL_ALT, "q");  // Quit
  });
  Run();
}

TEST_F(GuiMainDialogTest, MessageListShowsItsLastLineInAFixedPitchFace) {
  FromWorker([] {
    for (int k = 0; k < 60; ++k) {
      std::string line = "line " + std::to_string(k);
      AddMessage(line.data());
    }
  });
  script_.Then([](platform::Dialog& d) {
    auto* list = static_cast<Fl_Browser*>(W(d, kIdMessageList));
    ASSERT_EQ(list->size(), 60);
    EXPECT_TRUE(list->displayed(60));
    EXPECT_FALSE(list->displayed(1));
    fl_font(list->textfont(), list->textsize());
    EXPECT_EQ(fl_width("i"), fl_width("M"));
    EXPECT_NEAR(fl_width("M"), 9, 1);
    EXPECT_EQ(d.Find(kIdMessageList)->horizontalExtent, 2 * platform::FltkWindowOf(d)->w());
    platform::EndDialog(&d, 0);
  });
  Run();
}

TEST_F(GuiMainDialogTest, TestOnlyByAltLetter) {
  TextsKnown(false);
  script_.Then([](platform::Dialog& d) {
    Key(platform::FltkWindowOf(d), 'o', FL_ALT, "o");
    EXPECT_EQ(gState.job.testOnly.load(), 1);
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_FALSE(Usable(d, kIdOk));
    platform::EndDialog(&d, 0);
  });
  Run();
}

// The question on its own: how each way of answering it ends.
class GuiQuestionTest : public GuiMainDialogTest {};

TEST_F(GuiQuestionTest, AnswersByMouseAndKeyboard) {
  struct Case {
    const char* how;
    std::function<void(platform::Dialog&)> answer;
    int expected;
  };
  const Case cases[] = {
      {"click Yes", [](platform::Dialog& q) { Click(W(q, kIdYes)); }, 1},
      {"click No", [](platform::Dialog& q) { Click(W(q, kIdNo)); }, 0},
      {"Enter", [](platform::Dialog& q) { Key(platform::FltkWindowOf(q), FL_Enter); }, 0},
      {"Escape", [](platform::Dialog& q) { Key(platform::FltkWindowOf(q), FL_Escape); }, 0},
      {"close", [](platform::Dialog& q) { Fl::handle(FL_CLOSE, platform::FltkWindowOf(q)); }, 0},
      {"Enter on Yes",
       [](platform::Dialog& q) {
         W(q, kIdYes)->take_focus();
         Key(platform::FltkWindowOf(q), FL_Enter);
       },
       1},
  };
  for (const Case& c : cases) {
    GuiScript script;
    script.Then([&](platform::Dialog& q) {
      ASSERT_EQ(q.tpl->resourceId, kYesNoDialogId);
      EXPECT_STREQ(W(q, kIdFirstText)->label(), "First & @text");
      EXPECT_STREQ(W(q, kIdSecondText)->label(), "Second text");
      EXPECT_STREQ(W(q, kIdNo)->label(), "No");
      EXPECT_EQ(Fl::focus(), W(q, kIdNo)) << "No is the default";
      c.answer(q);
    });
    script.Start();
    EXPECT_EQ(AskYesNoText(nullptr, "First & @text", "Second text"), c.expected) << c.how;
  }
}

void PressEnterOnErrorBox(void* seen) {
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
    if (w->label() != nullptr && std::string(w->label()) == "Error !!!") {
      *static_cast<bool*>(seen) = true;
      Key(w, FL_Enter);
      return;
    }
  }
  Fl::repeat_timeout(0.05, PressEnterOnErrorBox, seen);
}

TEST_F(GuiQuestionTest, MessageBoxWithItsTitleReturnsOnEnter) {
  bool seen = false;
  Fl::add_timeout(0.05, PressEnterOnErrorBox, &seen);
  platform::MessageBox(nullptr, "KELD must be run under DOS", "Error !!!", platform::kIconWarning);
  Fl::remove_timeout(PressEnterOnErrorBox, &seen);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace keld
