// The widgets of the window host.
#include "platform/hosts/host_fltk_widgets.h"

#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace platform {

namespace {

// Draws the label in its own font, size and colour, with its image. The last argument 0 turns off
// '@' symbol parsing, so an '@' in the text is shown as it is.
void DrawPlainLabel(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  fl_font(label->font, label->size);
  fl_color(static_cast<Fl_Color>(label->color));
  fl_draw(label->value, x, y, w, h, align, label->image, 0);
}

// Uses the same font as DrawPlainLabel, and also passes 0 for symbols, so the measured size
// matches the drawn text.
void MeasurePlainLabel(const Fl_Label* label, int& w, int& h) {
  fl_font(label->font, label->size);
  fl_measure(label->value, w, h, 0);
}

// Enter counts from the main keyboard and from the keypad.
bool IsEnter(int key) { return key == FL_Enter || key == FL_KP_Enter; }
// Shift, Ctrl, Alt or Meta held turns Enter into an ordinary key. Lock keys are not in the mask,
// so they do not count.
bool NoModifiers() { return (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0; }

}  // namespace

// This must run before any widget with kPlainLabel is drawn or measured.
void RegisterPlainLabel() { Fl::set_labeltype(kPlainLabel, DrawPlainLabel, MeasurePlainLabel); }

// Removes each earlier fill that lies wholly inside the new rectangle, because the new one would
// paint over all of it. Fills that only overlap are kept. Example: fill {10,10,50,50} then
// {0,0,100,100} keeps only the second; the reverse order keeps both.
void Surface::AddFill(Rect rect, Rgb colour) {
  fills.erase(std::remove_if(fills.begin(), fills.end(),
                             [&](const Fill& f) {
                               return f.rect.left >= rect.left && f.rect.top >= rect.top &&
                                      f.rect.right <= rect.right && f.rect.bottom <= rect.bottom;
                             }),
              fills.end());
  fills.push_back(Fill{rect, colour});
}

void Surface::Clear() {
  hasEdge = false;
  fills.clear();
}

// The edge is drawn first, then the fills in order, so a later fill covers the edge and earlier
// fills. Empty or inverted rectangles are skipped.
void Surface::Draw() const {
  if (hasEdge) DrawBump(edge);
  for (const Fill& f : fills) {
    if (f.rect.right <= f.rect.left || f.rect.bottom <= f.rect.top) continue;
    fl_color(f.colour.r, f.colour.g, f.colour.b);
    fl_rectf(f.rect.left, f.rect.top, f.rect.right - f.rect.left, f.rect.bottom - f.rect.top);
  }
}

// Right and bottom are exclusive, so rt and b are the last pixel column and row. Example:
// {0,0,10,10} gives rt=9 and b=9. A rectangle narrower or shorter than 4 pixels draws nothing.
void Surface::DrawBump(Rect r) {
  const int l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
  if (rt - l < 3 || b - t < 3) return;
  fl_color(fl_rgb_color(240, 240, 240));
  fl_xyline(l, t, rt - 1);
  fl_yxline(l, t, b - 1);
  fl_color(fl_rgb_color(64, 64, 64));
  fl_xyline(l, b, rt);
  fl_yxline(rt, t, b);
  fl_color(fl_rgb_color(128, 128, 128));
  fl_xyline(l + 1, t + 1, rt - 2);
  fl_yxline(l + 1, t + 1, b - 2);
  fl_color(FL_WHITE);
  fl_xyline(l + 1, b - 1, rt - 1);
  fl_yxline(rt - 1, t + 1, b - 1);
}

// The surface is drawn after the window and its children.
void DialogWindow::draw() {
  Fl_Double_Window::draw();
  surface.Draw();
}

PushButton::PushButton(int x, int y, int w, int h, bool isDefault) : Fl_Button(x, y, w, h), isDefault_(isDefault) {
  labeltype(kPlainLabel);
}

// Focus gets FL_KEYBOARD first, so a focused PushButton presses itself on Enter. FLTK offers Enter
// as FL_SHORTCUT only when no widget took it; then the default button presses, unless it is
// inactive or hidden. Example: Cancel focused, OK default: Cancel handles Enter.
int PushButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this && IsEnter(Fl::event_key()) && NoModifiers()) {
    do_callback();
    return 1;
  }
  if (event == FL_SHORTCUT && isDefault_ && IsEnter(Fl::event_key()) && NoModifiers()) {
    if (!active_r() || !visible_r()) return 0;
    // A focused button takes Enter for itself, whichever it is.
    if (auto* focused = dynamic_cast<PushButton*>(Fl::focus());
        focused != nullptr && focused != this && focused->window() == window() && focused->active_r()) {
      return 0;
    }
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

// The frame is drawn over the button's box and greyed when the button or a parent is inactive.
void PushButton::draw() {
  Fl_Button::draw();
  if (isDefault_) {
    fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
    fl_rect(x(), y(), w(), h());
  }
}

// Clearing SHORTCUT_LABEL shows '&' literally, and the plain label type does the same for '@'.
StaticText::StaticText(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {
  clear_flag(SHORTCUT_LABEL);
  labeltype(kPlainLabel);
  align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
}

// format_char(0) stops '@' at the start of an item from being read as a formatting code.
MessageList::MessageList(int x, int y, int w, int h) : Fl_Browser(x, y, w, h) {
  format_char(0);
  type(FL_NORMAL_BROWSER);
  has_scrollbar(BOTH);
  color(FL_WHITE);
}

// A positive extent sets the scroll width. Zero or less falls back to the browser's own width of
// the widest item.
int MessageList::full_width() const { return extent > 0 ? extent : Fl_Browser::full_width(); }

// Measures the text wrapped at 600 pixels, then clamps the width to 300..600 and the height to at
// least 50. Example: text measuring 120×14 gives textW 300 and textH 50, so w=380 and h=105. The
// window's default callback hides it on Escape or close, which ends the wait loop.
void RunMessageBox(const std::string& text, const std::string& title, BoxIcon icon, int centreX, int centreY) {
  constexpr int kMargin = 10, kSign = 50, kButtonW = 90, kButtonH = 25, kMinTextW = 300, kMaxTextW = 600;
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  int textW = kMaxTextW, textH = 0;
  fl_measure(text.c_str(), textW, textH, 0);
  textW = std::max(textW, kMinTextW);
  textW = std::min(textW, kMaxTextW);
  textH = std::max(textH, kSign);
  const int w = kMargin * 3 + kSign + textW;
  const int h = kMargin * 3 + textH + kButtonH;
  Fl_Window box(centreX - w / 2, centreY - h / 2, w, h);
  box.copy_label(title.c_str());
  Fl_Box sign(kMargin, kMargin, kSign, kSign);
  sign.box(FL_THIN_UP_BOX);
  sign.labelfont(FL_HELVETICA_BOLD);
  sign.labelsize(34);
  if (icon == kIconStop) {
    sign.label("X");
    sign.color(FL_RED);
    sign.labelcolor(FL_WHITE);
  } else {
    sign.label("!");
    sign.color(FL_YELLOW);
    sign.labelcolor(FL_BLACK);
  }
  StaticText message(kMargin * 2 + kSign, kMargin, textW, textH);
  message.copy_label(text.c_str());
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  Fl_Return_Button ok(w - kMargin - kButtonW, h - kMargin - kButtonH, kButtonW, kButtonH, "OK");
  ok.callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  box.end();
  box.set_modal();
  box.show();
  ok.take_focus();
  while (box.shown()) Fl::wait();
}

// Doubles '&' and '@' so an FLTK menu shows them as written. Example: "A&B@" becomes "A&&B@@".
std::string MenuLabel(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

}  // namespace platform
