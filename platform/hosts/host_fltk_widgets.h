// The widgets of the window host: push buttons, static texts and the message list as a dialog has
// them, and the window that keeps what is drawn on its surface.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

#include "platform/hosts/dialog.h"

namespace platform {

// Labels drawn as plain text: no '@' symbols, '&' only where the widget asks for shortcuts.
constexpr Fl_Labeltype kPlainLabel = FL_FREE_LABELTYPE;
// Registers the plain label type with FLTK (once, on the host's thread).
void RegisterPlainLabel();

// What has been drawn on a dialog's surface outside its controls. The back buffer keeps it across
// exposures; this record brings it back when the window is drawn whole.
struct Surface {
  struct Fill {
    Rect rect;
    Rgb colour;
  };
  bool hasEdge = false;
  Rect edge{0, 0, 0, 0};
  std::vector<Fill> fills;  // in drawing order; a fill hidden by a later one is dropped

  void AddFill(Rect rect, Rgb colour);
  void Clear();
  void Draw() const;
  // A raised outer border around a sunken inner one: a ridge two pixels wide.
  static void DrawBump(Rect r);
};

class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {}
  Surface surface;

 protected:
  void draw() override;
};

// A push button as a dialog has it: Enter presses the focused button, and otherwise the default
// one, which wears a dark frame; '&' in the caption underlines the letter that presses it.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h, bool isDefault);
  int handle(int event) override;

 protected:
  void draw() override;

 private:
  bool isDefault_;
};

// Static text: shown as it is, '&' and '@' included, wrapped inside its rectangle.
class StaticText : public Fl_Box {
 public:
  StaticText(int x, int y, int w, int h);
};

// The list box: its horizontal scroll range is the extent the dialog gave it, as wide as the
// items or not, the way a list box scrolls.
class MessageList : public Fl_Browser {
 public:
  MessageList(int x, int y, int w, int h);
  int extent = 0;

 protected:
  int full_width() const override;
};

// A modal box with the text, a sign for the icon and an OK button (Enter, Escape and the frame's
// close end it too), centred on (centreX, centreY). Returns when it is closed.
void RunMessageBox(const std::string& text, const std::string& title, BoxIcon icon, int centreX, int centreY);

// A menu label shows its text as it is.
std::string MenuLabel(const std::string& text);

}  // namespace platform
