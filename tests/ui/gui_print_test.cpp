// The print dialog and the print-to-file dialog as windows of the window host: the destinations
// listed with the file port, Print to file opening dialog 5007 with its captions and the focus in
// its name field, the error box of an unwritable name centred over the dialog, and the window
// class every window carries.
// KELD_GUI_SHOTS=dir keeps a screenshot of each dialog.
#include <gtest/gtest.h>

#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/restore_state.h"
#include "platform/printing/printer.h"
#include "platform/os/sync.h"
#include "ui/print_file_dialog.h"
#include "print/print_state.h"
#include "print/print_text.h"
#include "ui/control_ids.h"
// Last: it brings in Xlib.
#include "tests/support/gui_support.h"

namespace keld {
namespace {

using testing::Click;
using testing::GuiScript;

class OneQueue : public platform::PrintSystem {
 public:
  std::vector<platform::PrintDestination> Destinations() override { return {{"keldtest", "cups-pdf:/", true}}; }
  platform::PageDevice* OpenDevice(const platform::PrintDestination&, std::string* error) override {
    *error = "not in this test";
    return nullptr;
  }
};

void Shot(Fl_Window* window, const char* name) {
  const char* dir = std::getenv("KELD_GUI_SHOTS");
  if (dir == nullptr) return;
  Fl::flush();
  XSync(fl_display, False);
  const std::string command = "import -window " + std::to_string(fl_xid(window)) + " " + dir + "/" + name;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

Fl_Window* WindowTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
    if (w->label() != nullptr && std::string(w->label()) == title) return w;
  }
  return nullptr;
}

struct BoxSeen {
  bool seen = false;
  int dx = 0, dy = 0;  // its centre's distance from the dialog's
  std::string xclass;
  Fl_Window* over = nullptr;
};

void CloseErrorBox(void* data) {
  auto* box = static_cast<BoxSeen*>(data);
  if (Fl_Window* w = WindowTitled("KELD"); w != nullptr && w != box->over) {
    box->seen = true;
    box->dx = w->x() + w->w() / 2 - (box->over->x() + box->over->w() / 2);
    box->dy = w->y() + w->h() / 2 - (box->over->y() + box->over->h() / 2);
    box->xclass = w->xclass() != nullptr ? w->xclass() : "";
    testing::Key(w, FL_Enter);
    return;
  }
  Fl::repeat_timeout(0.05, CloseErrorBox, data);
}

int MainProc(platform::DialogHandle d, int event, int id, intptr_t) {
  if (event == platform::kEventInit) gState.dialog.dialogWindow = d;
  if (event == platform::kEventCommand && id == kIdPrintLabel) StartPrint(kPrintLabel);
  if (event == platform::kEventCommand && id == kIdQuit) platform::EndDialog(d, 0);
  return 1;
}

TEST(GuiPrint, PrintDialogThenPrintToFileWithAnUnwritableName) {
  platform::DialogHost* host = testing::GuiHostOrNull();
  if (host == nullptr) GTEST_SKIP() << "no display";
  platform::SetHostForTesting(host);
  ResetRestoreState();
  OneQueue queue;
  platform::SetPrintSystemForTesting(&queue);
  std::string body = std::string("Label") + '\0' + '\0' + '\0' + '\0';
  char* entries[4] = {body.data(), body.data() + 6, body.data() + 7, body.data() + 8};
  gState.parser.textTable = TextTable{entries, body.data(), 4, static_cast<uint32_t>(body.size())};
  const platform::ControlTemplate controls[] = {
      {kIdPrintLabel, platform::ControlKind::kButton, 10, 10, 80, 14, 0, false},
      {kIdQuit, platform::ControlKind::kButton, 100, 10, 40, 14, 0, false}};
  const platform::DialogTemplate main = {kMainDialogId, "Keld main", 200, 150, 200, 60, "Helv", 8, false, false, controls, 2};

  GuiScript script;
  BoxSeen box;
  script.Then([](platform::Dialog& d) { Click(platform::FltkControlOf(d, kIdPrintLabel)); });
  script.Until([] {
    platform::Dialog* top = platform::FltkTopDialog();
    return top != nullptr && top->tpl->resourceId == platform::kPrintDialogResource;
  }, "the print dialog");
  script.Then([](platform::Dialog& d) {
    auto* list = static_cast<Fl_Choice*>(platform::FltkControlOf(d, platform::kPrintDestinationList));
    ASSERT_EQ(list->size(), 3);  // two items and the menu's end
    EXPECT_STREQ(list->menu()[0].label(), "keldtest");
    EXPECT_STREQ(list->menu()[1].label(), "Print to file");
    EXPECT_EQ(list->value(), 0);
    EXPECT_EQ(static_cast<Fl_Spinner*>(platform::FltkControlOf(d, platform::kPrintCopies))->value(), 1);
    EXPECT_STREQ(platform::FltkWindowOf(d)->xclass(), "keld");
    Shot(platform::FltkWindowOf(d), "print-dialog.png");
    list->value(1);
    list->do_callback();
    Click(platform::FltkControlOf(d, platform::kPrintOk));
  });
  script.Until([] {
    platform::Dialog* top = platform::FltkTopDialog();
    return top != nullptr && top->tpl->resourceId == kPrintFileDialogId;
  }, "the print-to-file dialog");
  script.Then([&box](platform::Dialog& d) {
    Fl_Window* window = platform::FltkWindowOf(d);
    EXPECT_STREQ(window->label(), "Enter file name to print to:");
    EXPECT_STREQ(platform::FltkControlOf(d, kIdPrintFileOk)->label(), "Yes");
    // The question shows inside the dialog too: without a window manager there is no title bar.
    EXPECT_STREQ(platform::FltkControlOf(d, kIdPrintFilePrompt)->label(), "Enter file name to print to:");
    auto* name = static_cast<Fl_Input*>(platform::FltkControlOf(d, kIdPrintFileName));
    EXPECT_STREQ(name->value(), "");
    // Typed without a click into the field: the letters of the buttons' shortcuts (c, o) and q
    // go into the name, not to the buttons.
    const std::string typed = "/no/such/folder/cqo label.txt";
    for (char c : typed) testing::Key(window, static_cast<unsigned char>(c), 0, std::string(1, c).c_str());
    EXPECT_EQ(std::string(name->value()), typed);
    Shot(window, "print-to-file-dialog.png");
    box.over = platform::FltkWindowOf(*gState.dialog.dialogWindow.load());
    Fl::add_timeout(0.05, CloseErrorBox, &box);
    Click(platform::FltkControlOf(d, kIdPrintFileOk));
  });
  script.Until([] { return platform::LiveWorkerThreads() == 0; }, "the print request's end");
  script.Then([](platform::Dialog& d) { Click(platform::FltkControlOf(d, kIdQuit)); });
  script.Start();
  platform::DialogBoxParam(main, nullptr, MainProc, 0);
  FinishPrinting();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(box.seen) << "no error box for an unwritable name";
  EXPECT_LE(std::abs(box.dx), 2) << "the error box is not centred over the dialog";
  EXPECT_LE(std::abs(box.dy), 2) << "the error box is not centred over the dialog";
  EXPECT_EQ(box.xclass, "keld");
  gState.parser.textTable = TextTable{};
  platform::SetPrintSystemForTesting(nullptr);
  platform::SetHostForTesting(nullptr);
  ResetRestoreState();
}

}  // namespace
}  // namespace keld
