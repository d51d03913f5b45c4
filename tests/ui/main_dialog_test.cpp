// MainDlg through a recording host: control states by phase, the drive confirmation, the stop
// command, Test only, the refusal of the program's own drive, Help; and the password check.
#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/drives.h"
#include "platform/os/sync.h"
#include "core/restore_state.h"
#include "tests/support/recording_host.h"
#include "ui/control_ids.h"
#include "ui/dialog_templates.h"
#include "ui/main_dialog.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

using testing::RecordingHost;

struct Snapshot {
  bool ok, test, cancel, quit, help, drives, password;
};

Snapshot States(platform::Dialog& d) {
  auto enabled = [&](int id) { return d.Find(id)->enabled && d.Find(id)->visible; };
  return {enabled(kIdOk), enabled(kIdTestOnly), enabled(kIdCancel), enabled(kIdQuit),
          enabled(kIdHelp), d.Find(kIdDriveList)->visible, d.Find(kIdPassword)->visible};
}

void ExpectStates(platform::Dialog& d, Snapshot want, const char* phase) {
  const Snapshot got = States(d);
  EXPECT_EQ(got.ok, want.ok) << phase << ": OK";
  EXPECT_EQ(got.test, want.test) << phase << ": Test only";
  EXPECT_EQ(got.cancel, want.cancel) << phase << ": Cancel";
  EXPECT_EQ(got.quit, want.quit) << phase << ": Quit";
  EXPECT_EQ(got.help, want.help) << phase << ": Help";
  EXPECT_EQ(got.drives, want.drives) << phase << ": drive list";
  EXPECT_EQ(got.password, want.password) << phase << ": password";
}

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    Map("A=" + dir_ + "/a.img,B=" + dir_ + "/b.img,C=fixed");
    gState.dialog.threadSem = platform::CreateSemaphore(0, 1, "ThreadSem");
  }
  void TearDown() override {
    platform::CloseHandle(gState.dialog.threadSem);
    ResetRestoreState();
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
  }
  static void Map(const std::string& spec) {
    setenv("KELD_DRIVES", spec.c_str(), 1);
    platform::RefreshDrives();
  }
  // The state after the texts are known: OK, Test only and Help enabled by the parser.
  static void TextsKnown(platform::Dialog& d) {
    platform::EnableWindow(&d, kIdOk, true);
    platform::EnableWindow(&d, kIdTestOnly, true);
    platform::EnableWindow(&d, kIdHelp, true);
  }
  static void Select(platform::Dialog& d, const char* item) {
    platform::ControlState* list = d.Find(kIdDriveList);
    for (size_t k = 0; k < list->items.size(); ++k) {
      if (list->items[k] == item) list->selection = static_cast<int>(k);
    }
  }
  void Run() { platform::DialogBoxParam(MainDialogTemplate(), nullptr, MainDlg, 0); }
  static bool GoAheadGiven() {
    return platform::WaitForSingleObject(gState.dialog.threadSem, 0) == platform::kWaitObject0;
  }

  RecordingHost host_;
  keld::testing::TemporaryFolder folder_{"keld_dialog"};
  const std::string dir_ = folder_.path();
};

TEST_F(MainDialogTest, StatesThroughInitialisationStartAndStop) {
  host_.Then([](platform::Dialog& d) {
    ExpectStates(d, {false, false, false, true, false, true, false}, "after initialisation");
    EXPECT_EQ(d.Find(kIdDriveList)->items, (std::vector<std::string>{"A:", "B:", "Image file..."}));
    EXPECT_EQ(d.Find(kIdDriveList)->selection, 0);
    EXPECT_EQ(d.Find(kIdOk)->text, "&Ok");
    TextsKnown(d);
    ExpectStates(d, {true, true, false, true, true, true, false}, "texts known");
    platform::DeliverCommand(d, kIdOk);  // drive A: asks nothing
    ExpectStates(d, {false, false, true, false, true, true, false}, "running");
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.job.jobRunning.load(), 1);
  });
  host_.Answer(true);  // the stop confirmation
  host_.Then([](platform::Dialog& d) {
    platform::DeliverCommand(d, kIdCancel);
    ExpectStates(d, {false, false, false, true, true, true, false}, "stopped");
    EXPECT_EQ(gState.job.cancelled.load(), 1);
    platform::DeliverCommand(d, kIdQuit);
  });
  Run();
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"Working... This may take some time"}));
  ASSERT_EQ(host_.questions.size(), 1u);
}

// A stop counts only while a job runs: one pressed before OK must not make the run that follows
// end as interrupted.
// The file item sorts among the letters; a drive stays the default, and without any drive the item
// is alone, says why, and an OK that gets no file name leaves the dialog as it was.
TEST_F(MainDialogTest, TheImageFileItemBesideDrivesAndAlone) {
  struct Case {
    std::string drives;
    std::vector<std::string> items;
    int selection;
    bool noDriveLine;
  };
  const Case cases[] = {
      {"J=" + dir_ + "/a.img", {"Image file...", "J:"}, 1, false},
      {"", {"Image file..."}, 0, true},
  };
  for (const Case& c : cases) {
    Map(c.drives);
    host_.lines.clear();
    host_.Then([&c](platform::Dialog& d) {
      EXPECT_EQ(d.Find(kIdDriveList)->items, c.items) << c.drives;
      EXPECT_EQ(d.Find(kIdDriveList)->selection, c.selection) << c.drives;
      if (!c.noDriveLine) {
        platform::DeliverCommand(d, kIdQuit);
        return;
      }
      TextsKnown(d);
      platform::DeliverCommand(d, kIdOk);  // the recording host names no file
      EXPECT_FALSE(GoAheadGiven());
      EXPECT_TRUE(platform::IsWindowEnabled(&d, kIdOk));
      EXPECT_EQ(gState.imageOutput.imageFile, nullptr);
      platform::DeliverCommand(d, kIdQuit);
    });
    Run();
    const bool said = std::any_of(host_.lines.begin(), host_.lines.end(), [](const std::string& l) {
      return l.find("No diskette drive was found") != std::string::npos;
    });
    EXPECT_EQ(said, c.noDriveLine) << c.drives;
    if (c.noDriveLine) {
      EXPECT_TRUE(std::any_of(host_.lines.begin(), host_.lines.end(), [](const std::string& l) {
        return l.find("No image file is named") != std::string::npos;
      }));
    }
  }
}

TEST_F(MainDialogTest, EscapeAndCancelBeforeOkStopNothing) {
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    platform::DeliverCommand(d, kIdEscape);
    platform::DeliverCommand(d, kIdCancel);
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    EXPECT_EQ(gState.job.outcome.load(), 0);
    ExpectStates(d, {true, true, false, true, true, true, false}, "after a stop with nothing running");
    platform::DeliverCommand(d, kIdOk);
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    platform::DeliverCommand(d, kIdQuit);
  });
  Run();
  EXPECT_TRUE(host_.questions.empty());
}

// The job ends while the stop question is open: the Yes that follows, and a later Escape, leave the
// finished run as it ended.
TEST_F(MainDialogTest, AStopAfterTheJobEndedChangesNothing) {
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    platform::DeliverCommand(d, kIdOk);
  });
  host_.whileAsking = [] { gState.job.runClosed = 1; };
  host_.Answer(true);
  host_.Then([](platform::Dialog& d) {
    platform::DeliverCommand(d, kIdCancel);
    platform::DeliverCommand(d, kIdEscape);
    EXPECT_EQ(gState.job.cancelled.load(), 0);
    EXPECT_EQ(gState.job.outcome.load(), 0);
    platform::EndDialog(&d, 0);
  });
  Run();
  EXPECT_EQ(host_.questions.size(), 1u);
}

TEST_F(MainDialogTest, OtherDrivesThanAAreConfirmed) {
  host_.Answer(false);
  host_.Answer(true);
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    Select(d, "B:");
    platform::DeliverCommand(d, kIdOk);  // declined: nothing changes
    EXPECT_FALSE(GoAheadGiven());
    EXPECT_TRUE(d.Find(kIdOk)->enabled);
    platform::DeliverCommand(d, kIdOk);  // confirmed
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.options.targetDrive[0], 'B');
    platform::EndDialog(&d, 0);
  });
  Run();
  ASSERT_EQ(host_.questions.size(), 2u);
  EXPECT_EQ(host_.questions[0], "KELD - the KELD project | Are you sure you want to write to drive B ?");
}

TEST_F(MainDialogTest, TestOnlyNeitherAsksNorChecksTheDrive) {
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    Select(d, "B:");
    platform::DeliverCommand(d, kIdTestOnly);
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.job.testOnly.load(), 1);
    EXPECT_EQ(gState.options.targetDrive[0], 'a');
    platform::EndDialog(&d, 0);
  });
  Run();
  EXPECT_TRUE(host_.questions.empty());
}

TEST_F(MainDialogTest, DriveFromTheCommandLineHidesTheListAndKeepsTheDrive) {
  gState.options.driveFromCommandLine = 1;
  gState.options.targetDrive[0] = 'b';
  host_.Then([](platform::Dialog& d) {
    ExpectStates(d, {false, false, false, true, false, false, false}, "after initialisation");
    TextsKnown(d);
    platform::DeliverCommand(d, kIdOk);
    EXPECT_TRUE(GoAheadGiven());
    EXPECT_EQ(gState.options.targetDrive[0], 'b');
    platform::EndDialog(&d, 0);
  });
  Run();
  EXPECT_TRUE(host_.questions.empty());
}

TEST_F(MainDialogTest, TheProgramsOwnDriveIsRefused) {
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string folder = self;
  folder.resize(folder.rfind('/'));
  Map("A=" + dir_ + "/a.img,B=" + folder);  // B: is the mounted medium the program runs from
  host_.Answer(true);
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    Select(d, "B:");
    platform::DeliverCommand(d, kIdOk);
    EXPECT_FALSE(GoAheadGiven());
    ExpectStates(d, {false, false, false, true, true, true, false}, "refused");
    platform::EndDialog(&d, 0);
  });
  Run();
  EXPECT_EQ(host_.boxes, (std::vector<std::string>{"KELD: KELD cannot write on the source file diskette."}));
}

TEST_F(MainDialogTest, HelpAppendsTheUsageTextEachTime) {
  host_.Then([](platform::Dialog& d) {
    TextsKnown(d);
    platform::DeliverCommand(d, kIdHelp);
    platform::DeliverCommand(d, kIdHelp);
    platform::EndDialog(&d, 0);
  });
  Run();
  ASSERT_EQ(host_.lines.size() % 2, 0u);
  const size_t half = host_.lines.size() / 2;
  EXPECT_EQ(std::vector<std::string>(host_.lines.begin(), host_.lines.begin() + static_cast<long>(half)),
            std::vector<std::string>(host_.lines.begin() + static_cast<long>(half), host_.lines.end()));
  EXPECT_EQ(host_.lines.front(), " - Usage");
  EXPECT_EQ(host_.lines.back(), "KELD is made by the KELD project.");
}

// The check deciphers through whatever table the build leaves. With passwordProtected clear the
// build gives the identity, so a marker written in plain letters stands for its enciphered form
// and the comparison itself is what is tested here.
class CheckPasswordTest : public ::testing::Test {
 protected:
  void TearDown() override { gState.parser.textTable = saved_; }

  // A text table of three empty texts and `marker`, its body exactly as long as the record.
  void UseMarker(const std::string& marker) {
    body_.assign(3, '\0');
    body_.insert(body_.end(), marker.begin(), marker.end());
    body_.push_back('\0');
    entries_ = {body_.data(), body_.data() + 1, body_.data() + 2, body_.data() + 3};
    gState.parser.textTable = TextTable{entries_.data(), body_.data(), 4, static_cast<uint32_t>(body_.size())};
  }

  TextTable saved_ = gState.parser.textTable;
  std::vector<char> body_;
  std::vector<char*> entries_;
};

TEST_F(CheckPasswordTest, AcceptsOnlyTheWholePasswordInAnyLetterCase) {
  const struct {
    std::string marker;
    const char* typed;
    bool accepted;
  } cases[] = {
      {"\x03" "ABC", "abc", true},
      {"\x03" "ABC", "ABC", true},
      {"\x03" "ABC", "aBc", true},
      {"\x05" "A1 B~", "a1 b~", true},
      {"\x03" "ABC", "ab", false},
      {"\x03" "ABC", "abcd", false},
      {"\x03" "ABC", "", false},
      {"\x03" "ABC", "abd", false},
      // A deciphered zero inside the marker must not cut the comparison short.
      {std::string("\x04" "ABC\0", 5), "abc", false},
      {std::string("\x01\0", 2), "", false},
      // Longer than the deciphering buffer: refused without reading it.
      {"\x10" "ABCDEFGHIJKLMNOP", "abcdefghijkl", false},
      // A length byte that runs past the record.
      {"\x06" "ABC", "abc", false},
  };
  gState.parser.passwordProtected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.marker) + " typed '" + c.typed + "'");
    UseMarker(c.marker);
    EXPECT_EQ(CheckPassword(c.typed), c.accepted);
  }
}

}  // namespace
}  // namespace keld
