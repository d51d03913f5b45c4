// The inside of the dialog manager as its hosts see it: the model of a dialog and its controls,
// the event queue of the dialog thread, and the interface each host implements.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hosts/dialog.h"

namespace platform {

struct ControlState {
  ControlTemplate tpl;
  std::string text;  // UTF-8
  bool enabled = true;
  bool visible = true;
  uint32_t textLimit = 0;                // kEdit: 0 is no limit
  std::vector<std::string> items;        // list box and drop-down list items, UTF-8
  int selection = -1;                    // drop-down list
  int topIndex = 0;                      // list box
  int horizontalExtent = 0;              // list box, pixels
};

struct Dialog {
  const DialogTemplate* tpl = nullptr;
  DialogProc proc = nullptr;
  Dialog* owner = nullptr;
  std::string caption;  // UTF-8
  std::vector<ControlState> controls;  // in template order
  int focusId = 0;
  int largeIcon = 0;
  bool closeAndMoveRemoved = false;
  bool ended = false;
  int result = 0;
  Rect windowRect{0, 0, 0, 0};
  // Read by other threads under the manager's lock of open dialogs.
  int clientWidth = 0;
  int clientHeight = 0;
  uint64_t surfaceEpoch = 0;
  void* hostData = nullptr;  // the host's own per-dialog state

  ControlState* Find(int id);
};

// What a host shows and how it runs the dialog thread. All calls but Wake come on the dialog thread.
class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Whether the band's fill is drawn as it grows; a host that only marks its colour (the console's
  // failed bar) is told of colour changes alone, not of each pixel. A plain flag, not a call: the
  // Windows program counts its bytes.
  bool drawsBand = true;

  // Runs events until `dialog` has ended: calls RunQueuedEvents whenever Wake was called, and turns
  // the user's actions into commands (DeliverCommand).
  virtual void RunModal(Dialog& dialog) = 0;
  // Something was queued for the dialog thread; called from any thread.
  virtual void Wake() = 0;

  virtual void Created(Dialog& dialog) = 0;       // before the init event
  virtual void Destroyed(Dialog& dialog) = 0;     // after EndDialog took effect
  virtual void ControlChanged(Dialog& dialog, ControlState& control) = 0;  // text, state, selection
  virtual void CaptionChanged(Dialog& dialog) = 0;
  virtual void ListAppended(Dialog& dialog, ControlState& list, const std::string& item) = 0;
  virtual void FocusChanged(Dialog& dialog) = 0;
  virtual void Moved(Dialog& dialog) = 0;
  virtual void ScreenSize(int* width, int* height) = 0;
  virtual void ClientSize(Dialog& dialog, int* width, int* height) = 0;
  virtual void DrawBumpEdge(Dialog& dialog, Rect rect) = 0;
  virtual void FillSolidRect(Dialog& dialog, Rect rect, Rgb colour) = 0;
  // The whole dialog is repainted: what was drawn on its surface is gone (before the paint event).
  virtual void Invalidated(Dialog&) {}
  // Where the operation stands, for a host that has no band to draw (a window shows the band).
  struct Progress {
    uint32_t percent;
    std::string phase;
    uint64_t track;
    uint64_t tracks;
    std::string text;  // all of it in words
  };
  virtual void ProgressShown(Dialog&, const Progress&) {}
  // The payload's three texts in UTF-8 (ShowTexts), and the exit status (ReportRunEnd).
  virtual void TextsShown(Dialog&, const std::vector<std::string>& /*texts*/) {}
  virtual void RunEnded(int /*status*/) {}
  // Whether ProgressShown shows anything: a host that ignores it spares the worker the words.
  virtual bool ShowsProgressText() const { return false; }
  // MessageBeep: the host's alert sound, where it has one.
  virtual void Beep(uint32_t /*type*/) {}
  virtual void MessageBox(Dialog* owner, const std::string& text, const std::string& title,
                          BoxIcon icon) = 0;
  // The name of a file to write, asked for modally; false when the user gave none.
  virtual bool AskSaveFile(Dialog&, const std::string& /*title*/, std::string* /*path*/) { return false; }
};

// The host the manager uses, chosen once: KELD_UI=console or gui, else a window when a display
// can be reached, else the console.
DialogHost& CurrentHost();
// Tests put in a host of their own (null returns to the chosen one).
void SetHostForTesting(DialogHost* host);
// Tests that begin work no job ends (a go-ahead pressed without a job behind it) leave it under
// way; a test that watches the work starts from none.
void ResetWorkForTesting();

// The dialog thread's queue.
bool OnDialogThread();
// Runs everything queued so far on the dialog thread. Hosts call it from RunModal.
void RunQueuedEvents();
// True while something waits in the queue.
bool EventsWaiting();
// Delivers a command to a dialog's procedure as the user's action (on the dialog thread).
void DeliverCommand(Dialog& dialog, int id);
// Runs fn on the dialog thread after the events already waiting (used by hosts' input threads).
void QueueTask(std::function<void()> fn);

// Pixel size of a template's dialog units for a host whose dialog font has these base units.
Rect DialogUnitsToPixels(int x, int y, int cx, int cy, int baseUnitX, int baseUnitY);

}  // namespace platform
