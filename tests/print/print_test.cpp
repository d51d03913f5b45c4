// Printing: the line walk against a recording paged device (the text's lines, its breaks, the
// page-full check, copies), and requests through a recording dialog host and a print system of
// the test's own: one document across requests, copies only with the dialog, a cancelled dialog,
// a refused document, printing into a file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "platform/printing/printer.h"
#include "print/line_walk.h"
#include "print/print_state.h"
#include "platform/os/sync.h"
#include "print/print_text.h"
#include "tests/support/recording_host.h"
#include "ui/control_ids.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

// Records what the program draws: "page", "end page", "font H W", "Y:text", "doc", "end doc".
class RecordingDevice : public platform::PageDevice {
 public:
  explicit RecordingDevice(std::vector<std::string>* log, bool refuse = false) : log_(log), refuse_(refuse) {}
  platform::PageMetrics Metrics() const override { return {2000, 1000, 200, 100}; }  // 10 px per mm
  void SelectFont(int h, int w) override { log_->push_back("font " + std::to_string(h) + " " + std::to_string(w)); }
  void StartDoc(const char* name) override { log_->push_back(std::string("doc ") + name); }
  void StartPage() override { log_->push_back("page"); }
  void TextOut(int, int y, const char* text, size_t length) override {
    log_->push_back(std::to_string(y) + ":" + std::string(text, length));
  }
  void EndPage() override { log_->push_back("end page"); }
  bool EndDoc(std::string* error) override {
    log_->push_back("end doc");
    if (refuse_) *error = "not accepting jobs";
    return !refuse_;
  }

 private:
  std::vector<std::string>* log_;
  bool refuse_;
};

std::string Walk(const char* text, int copies, int printY, int height, int width = 2000) {
  std::vector<std::string> log;
  RecordingDevice device(&log);
  PrintCopies(device, text, copies, PageLayout{width, height, 10, 5}, &printY);
  log.push_back("next " + std::to_string(printY));
  std::string joined;
  for (const std::string& entry : log) joined += (joined.empty() ? "" : " | ") + entry;
  return joined;
}

TEST(LineWalk, LinesAndBreaks) {
  struct Case {
    const char* text;
    int lines;
    const char* walk;  // one copy from the top of a tall page
  } cases[] = {
      {"one line", 1, "0:one line | next 20"},
      {"a\r\nb\r\n", 2, "0:a | 10:b | next 30"},
      {"a\r\n\r\nb", 2, "0:a | 10: | 20:b | next 40"},         // CR LF CR LF: an empty line, not counted
      {"a\n\nb\n", 2, "0:a | 10:b | next 30"},                // LF LF is one break: no empty line
      {"a\rb\nc", 3, "0:a | 10:b | 20:c | next 40"},          // lone CR and LF each break
      {"a\n\r\nb", 2, "0:a | 10: | 20:b | next 40"},          // LF CR is one break, LF alone another
      {"\r\nx", 2, "0: | 10:x | next 30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountLines(c.text), c.lines) << c.text;
    EXPECT_EQ(Walk(c.text, 1, 0, 1000), c.walk) << c.text;
  }
}

TEST(LineWalk, NewPageExactlyWhenTheNextLineWouldNotFit) {
  struct Case {
    const char* text;
    int copies, printY, height;
    const char* walk;
  } cases[] = {
      // Two copies of a 2-line text on a 100-pixel page from y = 40: the first fits (40 < 100 - 40),
      // the second starts a new page with the font again.
      {"a\nb", 2, 40, 100, "40:a | 50:b | end page | page | font 10 5 | 0:a | 10:b | next 30"},
      // Longer than the page, from the top: no blank sheet first, every line on a line position
      // of its own, the fifth on the next page.
      {"1\n2\n3\n4\n5", 1, 0, 40, "0:1 | 10:2 | 20:3 | 30:4 | end page | page | font 10 5 | 0:5 | next 20"},
      // Exactly as tall as the page: no new page at all.
      {"1\n2\n3\n4", 1, 0, 40, "0:1 | 10:2 | 20:3 | 30:4 | next 50"},
      // Longer than the page below other text: a new page first, then one whenever the page is full.
      {"1\n2\n3\n4\n5", 1, 10, 40,
       "end page | page | font 10 5 | 0:1 | 10:2 | 20:3 | 30:4 | end page | page | font 10 5 | 0:5 | next 20"},
      // Two copies longer than a page: each line once, nothing below the page.
      {"1\n2\n3", 2, 0, 40, "0:1 | 10:2 | 20:3 | end page | page | font 10 5 | 0:1 | 10:2 | 20:3 | next 40"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.text, c.copies, c.printY, c.height), c.walk) << c.text;
}

TEST(LineWalk, LinesWiderThanThePageWrap) {
  struct Case {
    const char* text;
    const char* walk;  // a page 4 characters wide (20 pixels, 5 per character)
  } cases[] = {
      {"abcd", "0:abcd | next 20"},
      {"abcdefghij", "0:abcd | 10:efgh | 20:ij | next 40"},
      {"ab cdef gh", "0:ab | 10:cdef | 20:gh | next 40"},   // at spaces, which are not printed
      {"abcd efgh", "0:abcd | 10:efgh | next 30"},
      {"abcd ", "0:abcd | next 20"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6", "0:\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4 | 10:\xC3\xB6 | next 30"},  // characters, not bytes
      {"abcdef\r\nxy", "0:abcd | 10:ef | 20:xy | next 40"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.text, 1, 0, 1000, 20), c.walk) << c.text;
  // A wrapped line that reaches the bottom goes on on the next page.
  EXPECT_EQ(Walk("abcdefghij", 1, 0, 20, 20), "0:abcd | 10:efgh | end page | page | font 10 5 | 0:ij | next 20");
}

class FakePrintSystem : public platform::PrintSystem {
 public:
  std::vector<std::string> log;
  bool refuse = false;
  bool gone = false;
  std::vector<platform::PrintDestination> Destinations() override {
    return {{"office", "usb://office", true}, {"other", "ipp://other", false}};
  }
  platform::PageDevice* OpenDevice(const platform::PrintDestination& d, std::string* error) override {
    if (gone) {
      *error = "the printer is not there";
      return nullptr;
    }
    log.push_back("open " + d.name);
    return new RecordingDevice(&log, refuse);
  }
};

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    platform::SetPrintSystemForTesting(&printers_);
    body_ = std::string("Label\r\n") + '\0' + "Message" + '\0' + "Data" + '\0' + '\0';
    entries_[0] = body_.data();
    entries_[1] = body_.data() + 8;
    entries_[2] = body_.data() + 16;
    entries_[3] = body_.data() + 21;
    gState.parser.textTable = TextTable{entries_, body_.data(), 4, static_cast<uint32_t>(body_.size())};
  }
  void TearDown() override {
    FinishPrinting();
    gState.parser.textTable = TextTable{};
    platform::SetPrintSystemForTesting(nullptr);
    ResetRestoreState();
  }
  // Runs a dialog with the given presses; each press starts a request and its dialogs are
  // answered by the steps that follow it.
  void Run(std::vector<testing::RecordingHost::Action> steps) {
    for (auto& step : steps) host_.Then(std::move(step));
    host_.Then([](platform::Dialog& d) {
      // The requests' last lines come from their threads: they end before the dialog does.
      while (platform::LiveWorkerThreads() > 0) {
        platform::RunQueuedEvents();
        platform::Sleep(1);
      }
      // A thread's last line is posted without waiting, just before the thread ends.
      platform::RunQueuedEvents();
      platform::EndDialog(&d, 0);
    });
    platform::DialogBoxParam(main_, nullptr, Proc, 0);
    FinishPrinting();
  }
  static int Proc(platform::DialogHandle d, int event, int id, intptr_t) {
    if (event == platform::kEventInit) gState.dialog.dialogWindow = d;
    if (event == platform::kEventCommand && id == kIdPrintLabel) StartPrint(kPrintLabel);
    if (event == platform::kEventCommand && id == kIdPrintMessage) StartPrint(kPrintMessage);
    if (event == platform::kEventCommand && id == kIdOk) EndPrint();
    return 1;
  }
  static testing::RecordingHost::Action Press(int id) {
    return [id](platform::Dialog& d) { platform::DeliverCommand(d, id); };
  }
  // Answers the print dialog once it is open (the request's thread opens it a moment later).
  testing::RecordingHost::Action Choose(int item, const char* copies, bool ok = true) {
    return [=, this](platform::Dialog& d) {
      if (d.tpl->resourceId != platform::kPrintDialogResource) {
        host_.ThenFirst(Choose(item, copies, ok));
        while (!platform::EventsWaiting()) platform::Sleep(1);
        return;
      }
      d.Find(platform::kPrintDestinationList)->selection = item;
      d.Find(platform::kPrintCopies)->text = copies;
      platform::DeliverCommand(d, ok ? platform::kPrintOk : platform::kPrintCancel);
    };
  }

  FakePrintSystem printers_;
  testing::RecordingHost host_;
  std::string body_;
  char* entries_[4] = {};
  keld::testing::TemporaryFolder folder_{"keld_print"};
  const std::string dir_ = folder_.path();
  platform::ControlTemplate controls_[1] = {{kIdMessageList, platform::ControlKind::kListBox, 0, 0, 10, 10, 0, false}};
  platform::DialogTemplate main_ = {kMainDialogId, "", 0, 0, 100, 100, "", 8, false, false, controls_, 1};
};

TEST_F(PrintTest, RequestsShareOneDocumentUntilEndPrint) {
  Run({Press(kIdPrintLabel), Choose(0, "2"), Press(kIdPrintMessage), Press(kIdOk)});
  // Two copies with the dialog, one without; one document.
  EXPECT_EQ(printers_.log, (std::vector<std::string>{"open office", "doc KELD", "page", "font 32 16", "0:Label",
                                                     "64:Label", "font 32 16", "128:Message", "end page",
                                                     "end doc"}));
}

TEST_F(PrintTest, CancelledDialogAndRefusedOrMissingPrinter) {
  Run({Press(kIdPrintLabel), Choose(0, "1", false)});
  EXPECT_TRUE(printers_.log.empty());
  printers_.refuse = true;
  Run({Press(kIdPrintLabel), Choose(0, "1"), Press(kIdOk)});
  ASSERT_FALSE(host_.lines.empty());
  EXPECT_EQ(host_.lines.back(), "KELD -  The printer did not take the document: office: not accepting jobs");
  printers_.gone = true;
  Run({Press(kIdPrintLabel), Choose(1, "1")});
  EXPECT_EQ(host_.lines.back(), "KELD -  Cannot print on other: the printer is not there");
}

}  // namespace
}  // namespace keld
