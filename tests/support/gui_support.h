// Support for the tests of the window host: a script of steps run inside FLTK's loops (nested
// dialogs included), synthetic clicks and keys delivered through FLTK's own event dispatch, and
// pixels read back from the screen. The tests skip when no display can be opened.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would break it; include this header last.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "platform/hosts/dialog_host.h"
#include "platform/hosts/host_fltk.h"

namespace keld::testing {

// The window host, or null (and the test is skipped by the caller) when no display is reachable.
inline platform::DialogHost* GuiHostOrNull() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  return platform::CreateFltkHost();
}

// Steps run one at a time on the dialog thread, each on the topmost dialog, when no queued call
// waits. A step made with Until waits (polling) for its condition, up to a generous bound.
class GuiScript {
 public:
  using Step = std::function<void(platform::Dialog&)>;

  void Then(Step step) { steps_.push_back({std::move(step), nullptr, ""}); }
  void Until(std::function<bool()> ready, const char* what) { steps_.push_back({nullptr, std::move(ready), what}); }

  // Arms the script; it runs inside whichever FLTK loop is waiting.
  void Start() {
    started_ = std::chrono::steady_clock::now();
    Fl::add_timeout(kTick, Tick, this);
  }
  ~GuiScript() { Fl::remove_timeout(Tick, this); }
  bool Finished() const { return steps_.empty(); }

 private:
  struct Entry {
    Step step;
    std::function<bool()> ready;
    std::string what;
  };
  static constexpr double kTick = 0.02;
  static constexpr int kBoundSeconds = 60;

  static void Tick(void* data) {
    auto* self = static_cast<GuiScript*>(data);
    platform::Dialog* top = platform::FltkTopDialog();
    if (self->steps_.empty()) {
      // A script that has run out while a dialog stays open would hang the test: close them all.
      if (top != nullptr && self->Elapsed() > kBoundSeconds) {
        ADD_FAILURE() << "the dialogs stayed open after the script ended";
        platform::EndDialog(top, 0);
      }
      if (top != nullptr) Fl::repeat_timeout(kTick, Tick, data);
      return;
    }
    Fl::repeat_timeout(kTick, Tick, data);
    // An ended dialog is still on top until its loop has returned.
    if (top == nullptr || top->ended || platform::EventsWaiting()) return;
    Entry& next = self->steps_.front();
    if (next.ready) {
      if (!next.ready()) {
        if (self->Elapsed() > kBoundSeconds) {
          ADD_FAILURE() << "gave up waiting for " << next.what;
          self->steps_.clear();
          platform::EndDialog(top, 0);
        }
        return;
      }
      self->steps_.pop_front();
      return;
    }
    Step step = std::move(next.step);
    self->steps_.pop_front();
    self->started_ = std::chrono::steady_clock::now();
    step(*top);
  }

  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

  std::deque<Entry> steps_;
  std::chrono::steady_clock::time_point started_;
};

// A click of the left button in the middle of a widget, through FLTK's dispatch (so a hidden,
// disabled or covered widget does not get it).
inline void Click(Fl_Widget* widget) {
  Fl_Window* window = widget->window();
  Fl::e_x = widget->x() + widget->w() / 2;
  Fl::e_y = widget->y() + widget->h() / 2;
  Fl::e_x_root = window->x() + Fl::e_x;
  Fl::e_y_root = window->y() + Fl::e_y;
  Fl::e_keysym = FL_Button + 1;
  Fl::e_clicks = 0;
  Fl::e_is_click = 1;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, window);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, window);
}

// A key press delivered to a window as the X server would deliver it.
inline void Key(Fl_Window* window, int key, int state = 0, const char* text = "") {
  static char buffer[8];
  const size_t length = std::min(std::strlen(text), sizeof buffer - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  Fl::e_keysym = key;
  Fl::e_state = state;
  Fl::e_text = buffer;
  Fl::e_length = static_cast<int>(std::strlen(buffer));
  Fl::handle(FL_KEYBOARD, window);
  Fl::e_state = 0;
}

struct Pixel {
  int r, g, b;
};

// A pixel of a window as the screen shows it, after everything pending has been drawn.
inline Pixel ScreenPixel(Fl_Window* window, int x, int y) {
  Fl::flush();
  XSync(fl_display, False);
  window->make_current();
  uchar* p = fl_read_image(nullptr, x, y, 1, 1);
  Pixel pixel{p[0], p[1], p[2]};
  delete[] p;
  return pixel;
}

inline bool IsColour(Pixel p, int r, int g, int b) {
  return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8;
}

}  // namespace keld::testing
