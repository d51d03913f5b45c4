// The window host: every dialog is an FLTK window on the X display, its controls widgets placed
// from the template.
//
// FLTK is touched by the dialog thread only (the thread that created the host): the model's calls
// from other threads reach it through the manager's queue, and Wake, the one call that comes from
// any thread, only posts FLTK's awake message, which FLTK makes safe for that.
//
// Uses: XOpenDisplay and fl_open_display (a missing display is found without FLTK's fatal exit),
// Fl::lock, Fl::awake with a handler and Fl::wait (the modal loops, nested like the dialogs),
// Fl_Double_Window (drawings on the surface persist in its back buffer), Fl_Button, Fl_Box,
// Fl_Browser, Fl_Choice, Fl_Input, Fl_Secret_Input and Fl_Spinner, Fl_Native_File_Chooser for the
// name of a file to write (FLTK's own chooser without a desktop; it never asks about replacing a
// file, the program asks that itself), fl_draw and fl_rectf for the band, a message box of its own
// (centred over its dialog), Fl_Window::icon and default_xclass (every window's class is "keld"),
// and the _MOTIF_WM_HINTS property (XChangeProperty) to ask the window manager not to offer Close
// or Move; XSetIOErrorHandler, so that a lost display ends the program through DisplayLost;
// fl_beep for MessageBeep.
// Left out: system colours and schemes (the look is FLTK's plain one), keyboard layouts beyond
// what FLTK maps, and any recovery when the display goes away during a run.
#include "platform/hosts/host_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Pixmap.H>
#include <FL/fl_ask.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/display_lost.h"
#include "platform/hosts/host_fltk_icons.h"
#include "platform/hosts/host_fltk_widgets.h"

namespace platform {

namespace {

constexpr int kEscapeCommand = 2;
// Dialog fonts are given in points; the screen is taken to have the usual 96 pixels per inch.
constexpr int kPixelsPerInch = 96;
// The message list's face should come close to a fixed-pitch font of 9 x 14 pixels.
constexpr int kMessageCellWidth = 9;
constexpr int kMessageCellHeight = 14;
// The closed drop-down list is one line high; the template's height is that of the open list.
constexpr int kDropDownUnitsHigh = 14;
// The window class every window of the program carries, so that a task bar names it.
constexpr const char* kWindowClass = "keld";

// The host's side of one control.
struct ControlView {
  Fl_Widget* widget = nullptr;
  std::vector<std::string> items;    // drop-down list: the items its menu was built from
  std::vector<std::string> labels;   // drop-down list: the menu's label texts
  std::vector<Fl_Menu_Item> menu;
  int appliedTop = -1;               // list box: the top index last scrolled to
};

struct DialogView {
  Dialog* dialog = nullptr;
  DialogWindow* window = nullptr;
  std::vector<ControlView> controls;  // parallel to dialog->controls
  int icon = 0;                       // the window icon's resource
};

DialogView* ViewOf(Dialog& dialog) { return static_cast<DialogView*>(dialog.hostData); }

class FltkHost;
FltkHost* theHost = nullptr;

// Xlib ends the process once this returns; the program ends it itself, its temporary files removed
// and with the status of a run that may already have finished.
int OnDisplayLost(Display*) { DisplayLost(); }

class FltkHost : public DialogHost {
 public:
  explicit FltkHost(Display* display) : thread_(std::this_thread::get_id()) {
    fl_open_display(display);
    XSetIOErrorHandler(OnDisplayLost);  // after FLTK's, which it replaces
    // Starts FLTK's thread support on this thread: from here on Fl::awake may come from any thread.
    Fl::lock();
    RegisterPlainLabel();
    Fl_Window::default_xclass(kWindowClass);
    ChooseMessageFont();
    theHost = this;
  }

  void RunModal(Dialog& dialog) override {
    Show(dialog);
    // The first paint of a window: what the dialog draws on its surface appears with it.
    if (!dialog.ended) dialog.proc(&dialog, kEventPaint, 0, 0);
    while (!dialog.ended) {
      RunQueuedEvents();
      if (dialog.ended) break;
      Fl::wait();
    }
  }

  void Wake() override {
    // The handler runs inside any of FLTK's loops, a message box's included, so calls from other
    // threads are carried out while one is open. When FLTK's ring of handlers is full, the plain
    // awake still ends the modal loop's wait, and that loop runs the queue.
    if (Fl::awake(OnAwake, nullptr) != 0) Fl::awake(static_cast<void*>(nullptr));
  }

  void Created(Dialog& dialog) override {
    auto view = std::make_unique<DialogView>();
    view->dialog = &dialog;
    const DialogTemplate& tpl = *dialog.tpl;
    const int fontPixels = FontPixels(tpl.fontPoints);
    int baseX = 0, baseY = 0;
    BaseUnits(fontPixels, &baseX, &baseY);
    Rect rect = DialogUnitsToPixels(tpl.x, tpl.y, tpl.cx, tpl.cy, baseX, baseY);
    // A dialog with an owner is placed relative to the owner's client area.
    if (dialog.owner != nullptr) {
      int ox = dialog.owner->windowRect.left, oy = dialog.owner->windowRect.top;
      if (DialogView* owner = ViewOf(*dialog.owner); owner != nullptr && owner->window->shown()) {
        ox = owner->window->x();
        oy = owner->window->y();
      }
      rect = Rect{rect.left + ox, rect.top + oy, rect.right + ox, rect.bottom + oy};
    }
    dialog.windowRect = rect;

    auto* window = new DialogWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    view->window = window;
    window->copy_label(dialog.caption.c_str());
    window->callback(OnWindowCallback, &dialog);
    for (ControlState& control : dialog.controls) {
      view->controls.push_back(ControlView{});
      view->controls.back().widget = MakeWidget(control, fontPixels, baseX, baseY);
    }
    window->end();
    dialog.hostData = view.release();
    for (ControlState& control : dialog.controls) ControlChanged(dialog, control);
    stack_.push_back(&dialog);
  }

  void Destroyed(Dialog& dialog) override {
    stack_.erase(std::remove(stack_.begin(), stack_.end(), &dialog), stack_.end());
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    view->window->hide();
    // Its modal loop has returned, so no callback of this window is running.
    delete view->window;
    dialog.hostData = nullptr;
    delete view;
  }

  void ControlChanged(Dialog& dialog, ControlState& control) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    ControlView& cv = view->controls[static_cast<size_t>(&control - dialog.controls.data())];
    Fl_Widget* w = cv.widget;
    if (w == nullptr) return;
    switch (control.tpl.kind) {
      case ControlKind::kStatic:
      case ControlKind::kButton:
      case ControlKind::kDefaultButton:
        if (w->label() == nullptr || control.text != w->label()) w->copy_label(control.text.c_str());
        break;
      case ControlKind::kEdit: {
        auto* input = static_cast<Fl_Input*>(w);
        input->maximum_size(control.textLimit > 0 ? static_cast<int>(control.textLimit) : 32767);
        if (control.text != input->value()) input->value(control.text.c_str());
        break;
      }
      case ControlKind::kListBox: {
        auto* list = static_cast<MessageList*>(w);
        if (list->extent != control.horizontalExtent) {
          list->extent = control.horizontalExtent;
          list->redraw();
        }
        if (cv.appliedTop != control.topIndex && control.topIndex < list->size()) {
          cv.appliedTop = control.topIndex;
          list->topline(control.topIndex + 1);
        }
        break;
      }
      case ControlKind::kDropDownList: {
        auto* choice = static_cast<Fl_Choice*>(w);
        if (cv.items != control.items) RebuildMenu(cv, choice, control.items);
        if (control.selection != choice->value()) {
          if (control.selection >= 0 && control.selection < choice->size() - 1) {
            choice->value(control.selection);
          } else {
            choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
          }
        }
        break;
      }
      case ControlKind::kSpinner: {
        auto* spinner = static_cast<Fl_Spinner*>(w);
        const double value = std::atof(control.text.c_str());
        if (value >= spinner->minimum() && value <= spinner->maximum() && value != spinner->value()) {
          spinner->value(value);
        }
        break;
      }
      case ControlKind::kIcon:
        break;
    }
    if (control.enabled && !w->active()) w->activate();
    if (!control.enabled && w->active()) w->deactivate();
    if (control.visible && !w->visible()) w->show();
    if (!control.visible && w->visible()) w->hide();
  }

  void CaptionChanged(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    if (view->window->label() == nullptr || dialog.caption != view->window->label()) {
      view->window->copy_label(dialog.caption.c_str());
    }
    if (dialog.largeIcon != view->icon) {
      view->icon = dialog.largeIcon;
      view->window->icon(IconRgbImage(dialog.largeIcon));
    }
    if (view->window->shown()) AskNoCloseOrMove(dialog);
  }

  void ListAppended(Dialog& dialog, ControlState& list, const std::string& item) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    auto* browser = static_cast<MessageList*>(
        view->controls[static_cast<size_t>(&list - dialog.controls.data())].widget);
    if (browser != nullptr) browser->add(item.c_str());
  }

  void FocusChanged(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || !view->window->shown()) return;
    if (Fl_Widget* w = WidgetOf(dialog, dialog.focusId)) w->take_focus();
  }

  void Moved(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view != nullptr) view->window->position(dialog.windowRect.left, dialog.windowRect.top);
  }

  void ScreenSize(int* width, int* height) override {
    if (!OnOwnThread()) {
      *width = 1024;
      *height = 768;
      return;
    }
    int x = 0, y = 0;
    Fl::screen_xywh(x, y, *width, *height, 0);
  }

  void ClientSize(Dialog& dialog, int* width, int* height) override {
    DialogView* view = ViewOf(dialog);
    *width = view != nullptr ? view->window->w() : 0;
    *height = view != nullptr ? view->window->h() : 0;
  }

  void DrawBumpEdge(Dialog& dialog, Rect rect) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    view->window->surface.hasEdge = true;
    view->window->surface.edge = rect;
    view->window->redraw();
  }

  void FillSolidRect(Dialog& dialog, Rect rect, Rgb colour) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    view->window->surface.AddFill(rect, colour);
    view->window->redraw();
  }

  void Invalidated(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    view->window->surface.Clear();
    view->window->redraw();
  }

  bool AskSaveFile(Dialog&, const std::string& title, std::string* path) override {
    if (!OnOwnThread()) return false;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title(title.c_str());
    chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
    if (chooser.show() != 0 || chooser.filename() == nullptr) return false;
    *path = chooser.filename();
    return true;
  }

  // MB_ICONEXCLAMATION (0x30) asks for the warning's sound; everything else for the plain one.
  void Beep(uint32_t type) override { fl_beep(type == 0x30 ? FL_BEEP_ERROR : FL_BEEP_DEFAULT); }

  void MessageBox(Dialog* owner, const std::string& text, const std::string& title, BoxIcon icon) override {
    if (!OnOwnThread()) {
      // No FLTK loop may run here; the text still reaches the user.
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      return;
    }
    // Centred over the dialog it speaks for, else over the screen.
    int cx = 0, cy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(cx, cy, sw, sh, 0);
    cx += sw / 2;
    cy += sh / 2;
    if (DialogView* view = owner != nullptr ? ViewOf(*owner) : nullptr; view != nullptr && view->window->shown()) {
      cx = view->window->x() + view->window->w() / 2;
      cy = view->window->y() + view->window->h() / 2;
    }
    RunMessageBox(text, title, icon, cx, cy);
  }

  Dialog* Top() const { return stack_.empty() ? nullptr : stack_.back(); }

  static Fl_Widget* WidgetOf(Dialog& dialog, int id) {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return nullptr;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
      if (dialog.controls[i].tpl.id == id) return view->controls[i].widget;
    }
    return nullptr;
  }

 private:
  static void OnAwake(void*) { RunQueuedEvents(); }

  // Escape is the dialog's cancel command. Closing from the frame is the same, unless the dialog
  // took Close off its window menu: then the frame cannot close it.
  static void OnWindowCallback(Fl_Widget*, void* data) {
    Dialog& dialog = *static_cast<Dialog*>(data);
    const bool escape = Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
    if (!escape && dialog.closeAndMoveRemoved) return;
    DeliverCommand(dialog, kEscapeCommand);
  }

  static void OnButton(Fl_Widget*, void* data) {
    auto* control = static_cast<ControlState*>(data);
    if (Dialog* dialog = theHost->DialogOwning(control)) DeliverCommand(*dialog, control->tpl.id);
  }

  static void OnChoice(Fl_Widget* w, void* data) {
    auto* control = static_cast<ControlState*>(data);
    control->selection = static_cast<Fl_Choice*>(w)->value();
    if (Dialog* dialog = theHost->DialogOwning(control)) DeliverCommand(*dialog, control->tpl.id);
  }

  static void OnSpinner(Fl_Widget* w, void* data) {
    auto* control = static_cast<ControlState*>(data);
    control->text = std::to_string(static_cast<int>(static_cast<Fl_Spinner*>(w)->value()));
  }

  static void OnInput(Fl_Widget* w, void* data) {
    auto* control = static_cast<ControlState*>(data);
    control->text = static_cast<Fl_Input*>(w)->value();
  }

  Dialog* DialogOwning(const ControlState* control) const {
    for (Dialog* d : stack_) {
      if (!d->controls.empty() && control >= d->controls.data() &&
          control < d->controls.data() + d->controls.size()) {
        return d;
      }
    }
    return nullptr;
  }

  bool OnOwnThread() const { return std::this_thread::get_id() == thread_; }

  static int FontPixels(int points) { return (points * kPixelsPerInch + 36) / 72; }

  // The base units of the dialog font: the average width of the letters and the line height.
  static void BaseUnits(int fontPixels, int* baseX, int* baseY) {
    fl_font(FL_HELVETICA, fontPixels);
    const int letters = static_cast<int>(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    *baseX = std::max(1, (letters / 26 + 1) / 2);
    *baseY = std::max(1, fl_height());
  }

  // The first fixed-pitch face, in order of preference, that has a size 9 pixels wide, at that
  // size; failing that, the face and size closest to a 9 x 14 cell.
  void ChooseMessageFont() {
    static const char* const kFaces[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Nimbus Mono PS"};
    messageFont_ = FL_COURIER;
    messageSize_ = kMessageCellHeight;
    int best = 1 << 30;
    Fl_Font face = FL_FREE_FONT;
    for (const char* name : kFaces) {
      Fl::set_font(face, name);
      for (int size = 9; size <= 20; ++size) {
        fl_font(face, size);
        const double m = fl_width("M");
        // A missing face falls back to a proportional one, which this test turns away.
        if (m != fl_width("i") || m != fl_width("W")) break;
        const int score = 100 * std::abs(static_cast<int>(m + 0.5) - kMessageCellWidth) +
                          std::abs(fl_height() - kMessageCellHeight);
        if (score < best) {
          best = score;
          messageFont_ = face;
          messageSize_ = size;
        }
      }
      if (best < 100) return;  // this face has the width
      if (messageFont_ == face) face = static_cast<Fl_Font>(face + 1);
    }
  }

  Fl_Widget* MakeWidget(ControlState& control, int fontPixels, int baseX, int baseY) {
    const ControlTemplate& t = control.tpl;
    const int cy = t.kind == ControlKind::kDropDownList ? std::min(t.cy, kDropDownUnitsHigh) : t.cy;
    const Rect r = DialogUnitsToPixels(t.x, t.y, t.cx, cy, baseX, baseY);
    const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    Fl_Widget* widget = nullptr;
    switch (t.kind) {
      case ControlKind::kStatic:
        widget = new StaticText(x, y, w, h);
        break;
      case ControlKind::kButton:
      case ControlKind::kDefaultButton:
        widget = new PushButton(x, y, w, h, t.kind == ControlKind::kDefaultButton);
        widget->callback(OnButton, &control);
        break;
      case ControlKind::kListBox: {
        auto* list = new MessageList(x, y, w, h);
        list->textfont(messageFont_);
        list->textsize(messageSize_);
        widget = list;
        break;
      }
      case ControlKind::kDropDownList: {
        auto* choice = new Fl_Choice(x, y, w, h);
        choice->textsize(fontPixels);
        choice->callback(OnChoice, &control);
        // Picking the selected item again counts too: it may ask for something anew (a file name).
        choice->when(FL_WHEN_RELEASE_ALWAYS);
        widget = choice;
        break;
      }
      case ControlKind::kEdit: {
        Fl_Input* input = t.masked ? new Fl_Secret_Input(x, y, w, h) : new Fl_Input(x, y, w, h);
        input->textsize(fontPixels);
        input->when(FL_WHEN_CHANGED);
        input->callback(OnInput, &control);
        widget = input;
        break;
      }
      case ControlKind::kSpinner: {
        auto* spinner = new Fl_Spinner(x, y, w, h);
        spinner->type(FL_INT_INPUT);
        spinner->range(1, 999);
        spinner->step(1);
        spinner->textsize(fontPixels);
        spinner->when(FL_WHEN_CHANGED);
        spinner->callback(OnSpinner, &control);
        widget = spinner;
        break;
      }
      case ControlKind::kIcon: {
        auto* box = new Fl_Box(x, y, w, h);
        box->image(IconPixmap(t.iconResource));
        box->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
        widget = box;
        break;
      }
    }
    widget->labelsize(fontPixels);
    return widget;
  }

  static void RebuildMenu(ControlView& cv, Fl_Choice* choice, const std::vector<std::string>& items) {
    cv.items = items;
    cv.labels.clear();
    for (const std::string& item : items) cv.labels.push_back(MenuLabel(item));
    cv.menu.assign(items.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < items.size(); ++i) {
      cv.menu[i].text = cv.labels[i].c_str();
      cv.menu[i].labeltype_ = kPlainLabel;
      cv.menu[i].labelsize_ = choice->textsize();
    }
    choice->menu(cv.menu.data());
    choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
  }

  void Show(Dialog& dialog) {
    DialogView* view = ViewOf(dialog);
    DialogWindow* window = view->window;
    // A dialog opened over another holds the input until it ends, with or without an owner.
    if (dialog.owner != nullptr || stack_.size() > 1) window->set_modal();
    window->show();
    AskNoCloseOrMove(dialog);
    // Keyboard focus starts on the default button when it can take it, else where the dialog put it.
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
      Fl_Widget* w = view->controls[i].widget;
      if (dialog.controls[i].tpl.kind == ControlKind::kDefaultButton && w->active_r() && w->visible_r()) {
        w->take_focus();
      }
    }
    if (dialog.focusId != 0) FocusChanged(dialog);
  }

  // Window managers that honour the Motif hints offer neither Close nor Move for the window.
  static void AskNoCloseOrMove(Dialog& dialog) {
    DialogView* view = ViewOf(dialog);
    if (!dialog.closeAndMoveRemoved || view == nullptr || !view->window->shown()) return;
    struct {
      unsigned long flags, functions, decorations;
      long inputMode;
      unsigned long status;
    } hints = {1, 0, 0, 0, 0};  // functions given, none of them allowed
    const Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, fl_xid(view->window), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
  }

  std::thread::id thread_;
  std::vector<Dialog*> stack_;
  Fl_Font messageFont_ = FL_COURIER;
  int messageSize_ = kMessageCellHeight;
};

}  // namespace

DialogHost* CreateFltkHost() {
  static FltkHost* host = nullptr;
  if (host != nullptr) return host;
  // Asked first through Xlib, so that a missing display is an answer rather than FLTK's fatal exit.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  host = new FltkHost(display);
  return host;
}

Fl_Window* FltkWindowOf(Dialog& dialog) {
  DialogView* view = ViewOf(dialog);
  return view != nullptr ? view->window : nullptr;
}

Fl_Widget* FltkControlOf(Dialog& dialog, int id) { return FltkHost::WidgetOf(dialog, id); }

Dialog* FltkTopDialog() { return theHost != nullptr ? theHost->Top() : nullptr; }

}  // namespace platform
