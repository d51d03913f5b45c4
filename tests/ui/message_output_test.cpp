// The message list's append rules, the Yes/No question and the progress band, through a recording host.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/restore_state.h"
#include "core/disk_geometry.h"
#include "records/message_rows.h"
#include "tests/support/recording_host.h"
#include "ui/dialog_templates.h"
#include "ui/message_output.h"
#include "ui/progress_band.h"

namespace keld {
namespace {

using testing::RecordingHost;

// Runs `body` inside an open main dialog and returns what it appended.
template <typename Body>
std::vector<std::string> Appended(RecordingHost& host, Body body) {
  ResetRestoreState();
  host.Then([&](platform::Dialog& dialog) {
    gState.dialog.dialogWindow = &dialog;
    body(&dialog);
    platform::EndDialog(&dialog, 0);
  });
  platform::DialogBoxParam(MainDialogTemplate(), nullptr,
                           [](platform::DialogHandle, int, int, intptr_t) { return 0; }, 0);
  gState.dialog.dialogWindow = nullptr;
  return host.lines;
}

TEST(MessageOutput, LinesFollowTheWalkRules) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"\nWorking... This may take some time", {"", "Working... This may take some time"}},
      {"First line.\r\nSecond line.\r\n", {"First line.", "Second line."}},
      {"One.\nTwo.", {"One", "Two."}},
      {"a\n\nb", {"a", "", "b"}},
      {"ends with colon:\n", {"ends with colon"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    std::string text = c.text;
    EXPECT_EQ(Appended(host, [&](platform::DialogHandle) { AddMessageLines(text.data()); }), c.items)
        << "text: " << c.text;
    EXPECT_EQ(text, c.text) << "the caller's text is left as it was";
  }
}

TEST(MessageOutput, AddMessageDropsLineFeedsAndCutsLongLines) {
  RecordingHost host;
  const std::string longText(400, 'x');
  auto lines = Appended(host, [&](platform::DialogHandle) {
    AddMessage("\nInvalid password, please re-enter\n");
    AddMessage(longText.c_str());
    AddMessage("box \xBA line");  // code page 437 reaches the screen as UTF-8
  });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Invalid password, please re-enter");
  EXPECT_EQ(lines[1], std::string(255, 'x'));
  EXPECT_EQ(lines[2], "box \u2551 line");
}

TEST(MessageOutput, ATextOfAMillionLinesShowsItsFirstLinesAndHowManyWereLeftOut) {
  RecordingHost host;
  const std::string text = "Label\n" + std::string(1000000, '\n');
  const auto lines = Appended(host, [&](platform::DialogHandle) { AddMessageLines(text.c_str()); });
  ASSERT_EQ(lines.size(), kMaxLinesPerText + 1);
  EXPECT_EQ(lines[0], "Label");
  EXPECT_EQ(lines[kMaxLinesPerText - 1], "");
  EXPECT_EQ(lines.back(), "... " + std::to_string(1000001 - kMaxLinesPerText) + " more lines not shown");
}

TEST(MessageOutput, QuestionReturnsOneOnlyForYes) {
  for (bool yes : {true, false}) {
    RecordingHost host;
    host.Answer(yes);
    int answer = -1;
    Appended(host, [&](platform::DialogHandle dialog) { answer = AskYesNo(dialog, kMsgStopQuestion, kMsgStopConsequence); });
    EXPECT_EQ(answer, yes ? 1 : 0);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0],
              "KELD    Are you sure you want to stop diskette writing . | The diskette will not be useable");
  }
}

TEST(ProgressBand, FillFollowsDoneAndColour) {
  RecordingHost host;
  Appended(host, [&](platform::DialogHandle dialog) {
    int width = 0, height = 0;
    platform::GetClientSize(dialog, &width, &height);
    DrawProgress(0, 79, kColourWrite);  // no fill, only the edge
    EXPECT_TRUE(host.fills.empty());
    DrawProgress(78, 79, kColourWrite);  // one step before the end already reaches the inner end
    ASSERT_EQ(host.fills.size(), 1u);
    EXPECT_EQ(host.fills[0].right, width - 2);
    EXPECT_EQ(host.fills[0].top, height * 5 / 6 + 2);
    EXPECT_EQ(host.fills[0].bottom, height * 5 / 6 + 22);
    EXPECT_EQ(gState.dialog.progressPercent.load(), 98);
    DrawProgress(50, 100, kColourError);
    EXPECT_EQ(host.fillColours.back().r, 255);
    EXPECT_EQ(host.fillColours.back().g, 0);
    EXPECT_NEAR(host.fills.back().right, (width - 2) * 50 / 99, 1);
    DrawProgress(gState.dialog.progressPercent, 100, kColourRepaint);  // a repaint keeps the last colour
    EXPECT_EQ(host.fillColours.back().r, 255);
    DrawProgress(3, 1, kColourFormat);  // a total below 2 draws full, not a division by zero
    EXPECT_EQ(host.fills.back().right, width - 2);
    EXPECT_EQ(host.fillColours.back().b, 255);
  });
}

// Formatting while copying draws the band ahead of the write and back again; the words follow the
// written track, which only moves forward and ends at the last track.
TEST(ProgressBand, WordsFollowTheWrittenTrackForwardToTheEnd) {
  RecordingHost host;
  Appended(host, [&](platform::DialogHandle) {
    gState.parser.geometry = UnpackGeometry(kGeometryTable[3]);  // 80 cylinders, 2 heads, 18 sectors
    gState.parser.cylinderCount = 80;
    for (uint16_t cylinder = 0; cylinder < 80; ++cylinder) {
      for (uint16_t head = 0; head < 2; ++head) {
        gState.parser.currentCylinder = cylinder;
        gState.parser.currentHead = head;
        if (head == 0 && cylinder % 10 == 0) DrawProgress(cylinder + 9u, 79, kColourFormat);
        gState.parser.currentHead = static_cast<uint16_t>(head + 1);
        if (gState.parser.currentHead == 2) {
          gState.parser.currentHead = 0;
          ++gState.parser.currentCylinder;
        }
        DrawProgress(gState.parser.currentCylinder <= 1 ? 0u : gState.parser.currentCylinder - 1u, 79, kColourWrite);
      }
    }
  });
  ASSERT_FALSE(host.progress.empty());
  for (size_t k = 1; k < host.progress.size(); ++k) {
    EXPECT_GE(host.progress[k].first, host.progress[k - 1].first) << host.progress[k].second;
  }
  EXPECT_EQ(host.progress.front().second, "Formatting and writing: 0%, track 0 of 160");
  EXPECT_EQ(host.progress[1].second, "Writing: 0%, track 1 of 160");
  EXPECT_EQ(host.progress.back().first, 100u);
  EXPECT_EQ(host.progress.back().second, "Writing: 100%, track 160 of 160");
}

TEST(ProgressBand, RepaintBeforeAnyColourIsGreen) {
  RecordingHost host;
  Appended(host, [&](platform::DialogHandle) { DrawProgress(100, 100, kColourRepaint); });
  ASSERT_EQ(host.fillColours.size(), 1u);
  EXPECT_EQ(host.fillColours[0].g, 255);
  EXPECT_EQ(host.fillColours[0].r, 0);
}

// The worker draws every track of a large medium and appends its lines while the dialog thread is
// held up: none of it may wait for the dialog thread, and what the dialog thread then carries out
// shows the band's last state and every line in order.
TEST(ProgressBand, AWorkerDrawingWhileTheDialogIsBusyDoesNotWaitForIt) {
  RecordingHost host;
  std::mutex mutex;
  std::condition_variable changed;
  bool workerDone = false;
  std::thread worker;
  constexpr uint32_t kTracks = 16384;
  int width = 0;
  ResetRestoreState();
  host.Then([&](platform::Dialog& dialog) {
    gState.dialog.dialogWindow = &dialog;
    int height = 0;
    platform::GetClientSize(&dialog, &width, &height);
    worker = std::thread([&] {
      AddMessage("first");
      for (uint32_t track = 0; track < kTracks; ++track) DrawProgress(track, kTracks, kColourWrite);
      AddMessageLines("second\nthird");
      std::lock_guard<std::mutex> lock(mutex);
      workerDone = true;
      changed.notify_all();
    });
    // The dialog thread stays busy until the worker is through; the bound only keeps a broken
    // program from hanging the test.
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return workerDone; }))
        << "the worker waited for the busy dialog thread";
  });
  // Runs once the dialog thread has carried out what the worker queued.
  host.Then([](platform::Dialog& dialog) { platform::EndDialog(&dialog, 0); });
  platform::DialogBoxParam(MainDialogTemplate(), nullptr,
                           [](platform::DialogHandle, int, int, intptr_t) { return 0; }, 0);
  gState.dialog.dialogWindow = nullptr;
  worker.join();
  EXPECT_EQ(host.lines, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_FALSE(host.fills.empty());
  EXPECT_EQ(host.fills.back().right, width - 2);
  for (size_t k = 1; k < host.fills.size(); ++k) {
    EXPECT_NE(host.fills[k].right, host.fills[k - 1].right) << "the same fill drawn twice, at " << k;
  }
}

}  // namespace
}  // namespace keld
