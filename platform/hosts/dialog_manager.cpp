// The dialog manager: the model of every open dialog, the dialog thread's queue, and the calls of
// dialog.h carried out on that thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/hosts/dialog_host.h"

namespace platform {

namespace {

struct QueuedTask {
  std::function<void()> fn;
};

// The queue and the list of open dialogs are never destroyed: the worker thread may still queue a
// task or look up a dialog while the process runs its exit handlers.
std::mutex queueMutex;
std::deque<QueuedTask>& queue = *new std::deque<QueuedTask>;
std::atomic<std::thread::id> dialogThread{};
std::atomic<int> modalDepth{0};
std::mutex inlineMutex;  // serialises calls made while no dialog thread runs events
std::mutex openMutex;
std::vector<Dialog*>& openDialogs = *new std::vector<Dialog*>;
// Calls being carried out on the dialog thread for another thread, which waits for them.
int callsForOthers = 0;

// Counts what has been queued or carried out for other threads, and every end of work, so that a
// WaitServingDialogs asks its question again after each (under queueMutex).
std::condition_variable queueChanged;
uint64_t queueGeneration = 0;

void QueueChanged() {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    ++queueGeneration;
  }
  queueChanged.notify_all();
}

uint64_t QueueGeneration() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return queueGeneration;
}

// Waits until the generation is no longer `seen`, or something waits in the queue.
void AwaitQueueChange(uint64_t seen) {
  std::unique_lock<std::mutex> lock(queueMutex);
  queueChanged.wait(lock, [seen] { return queueGeneration != seen || !queue.empty(); });
}

// Work under way (WorkBegins, WorkEnds); its ends reach it through the dialog thread's queue.
std::atomic<int> workUnderWay{0};

// A handle stays in the program's hands after its dialog has ended; calls on it do nothing.
bool IsOpen(Dialog* dialog) {
  std::lock_guard<std::mutex> lock(openMutex);
  return std::find(openDialogs.begin(), openDialogs.end(), dialog) != openDialogs.end();
}

// Carries fn out on the dialog thread and returns when it is done.
void Invoke(const std::function<void()>& fn) {
  if (OnDialogThread()) {
    fn();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(queueMutex);
    if (modalDepth.load() == 0) {
      // No dialog runs events (before the first dialog, after the last): nobody else touches the
      // model, so the call is made here, one caller at a time.
      lock.unlock();
      {
        std::lock_guard<std::mutex> inlineLock(inlineMutex);
        fn();
      }
      QueueChanged();
      return;
    }
    queue.push_back({[&] {
      ++callsForOthers;
      fn();
      --callsForOthers;
      std::lock_guard<std::mutex> doneLock(doneMutex);
      done = true;
      doneSignal.notify_all();
    }});
  }
  queueChanged.notify_all();
  CurrentHost().Wake();
  std::unique_lock<std::mutex> lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

// Carries fn out on the dialog thread without waiting for it, for calls whose result nobody needs
// (drawing, appending lines). It keeps its place in the queue, so calls from one thread still take
// effect in the order they were made.
void Post(std::function<void()> fn) {
  if (OnDialogThread()) {
    fn();
    return;
  }
  {
    std::unique_lock<std::mutex> lock(queueMutex);
    if (modalDepth.load() != 0) {
      // A queue that already held something has had its wake-ups; the dialog thread empties the
      // whole queue once woken, so only the first call of a burst pays for them. (Those who wait
      // for a new generation are not woken by a post: it starts none.)
      const bool wasEmpty = queue.empty();
      queue.push_back({std::move(fn)});
      lock.unlock();
      if (wasEmpty) {
        queueChanged.notify_all();
        CurrentHost().Wake();
      }
      return;
    }
  }
  {
    std::lock_guard<std::mutex> inlineLock(inlineMutex);
    fn();
  }
  QueueChanged();
}

// Posts fn for an open dialog; the dialog may have ended by the time it runs.
void PostToDialog(DialogHandle dialog, std::function<void()> fn) {
  if (dialog == nullptr) return;
  Post([dialog, fn = std::move(fn)] {
    if (IsOpen(dialog) && !dialog->ended) fn();
  });
}

// Starts a new surface for the dialog: what was drawn on it is gone.
std::atomic<uint64_t> lastSurfaceEpoch{0};
void NewSurface(Dialog& dialog) {
  std::lock_guard<std::mutex> lock(openMutex);
  dialog.surfaceEpoch = lastSurfaceEpoch.fetch_add(1) + 1;
}

// The client size as last measured on the dialog thread; dialogs do not change size, so other
// threads read it here rather than asking the dialog thread.
void MeasureClient(Dialog& dialog) {
  int width = 0;
  int height = 0;
  CurrentHost().ClientSize(dialog, &width, &height);
  std::lock_guard<std::mutex> lock(openMutex);
  dialog.clientWidth = width;
  dialog.clientHeight = height;
}

template <typename Fn>
void WithDialog(DialogHandle dialog, Fn fn) {
  if (dialog == nullptr) return;
  Invoke([&] {
    if (IsOpen(dialog) && !dialog->ended) fn();
  });
}

template <typename Fn>
void WithControl(DialogHandle dialog, int id, Fn fn) {
  WithDialog(dialog, [&] {
    if (ControlState* control = dialog->Find(id)) fn(*control);
  });
}

}  // namespace

ControlState* Dialog::Find(int id) {
  for (auto& control : controls) {
    if (control.tpl.id == id) return &control;
  }
  return nullptr;
}

bool OnDialogThread() { return dialogThread.load() == std::this_thread::get_id(); }

void QueueTask(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back({std::move(fn)});
  }
  queueChanged.notify_all();
  CurrentHost().Wake();
}

bool EventsWaiting() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return !queue.empty();
}

void RunQueuedEvents() {
  for (;;) {
    QueuedTask task;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (queue.empty()) return;
      task = std::move(queue.front());
      queue.pop_front();
    }
    task.fn();
  }
}

void DeliverCommand(Dialog& dialog, int id) {
  if (!IsOpen(&dialog) || dialog.ended) return;
  dialog.proc(&dialog, kEventCommand, id, 0);
}

Rect DialogUnitsToPixels(int x, int y, int cx, int cy, int baseUnitX, int baseUnitY) {
  const int left = x * baseUnitX / 4;
  const int top = y * baseUnitY / 8;
  return Rect{left, top, left + cx * baseUnitX / 4, top + cy * baseUnitY / 8};
}

int DialogBoxParam(const DialogTemplate& tpl, DialogHandle owner, DialogProc proc, intptr_t param) {
  if (dialogThread.load() == std::thread::id{}) dialogThread.store(std::this_thread::get_id());
  if (!OnDialogThread()) {
    // The toolkit belongs to the dialog thread: the dialog runs there, nested in its loop.
    int result = 0;
    Invoke([&] {
      if (OnDialogThread()) result = DialogBoxParam(tpl, owner, proc, param);
    });
    return result;
  }
  Dialog dialog;
  dialog.tpl = &tpl;
  dialog.proc = proc;
  dialog.owner = owner;
  dialog.caption = OemToUtf8(tpl.caption);
  for (size_t i = 0; i < tpl.controlCount; ++i) {
    ControlState control;
    control.tpl = tpl.controls[i];
    dialog.controls.push_back(std::move(control));
  }
  DialogHost& host = CurrentHost();
  {
    std::lock_guard<std::mutex> lock(openMutex);
    openDialogs.push_back(&dialog);
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    modalDepth.fetch_add(1);
  }
  host.Created(dialog);
  MeasureClient(dialog);
  NewSurface(dialog);
  proc(&dialog, kEventInit, 0, param);
  if (!dialog.ended) host.RunModal(dialog);
  host.Destroyed(dialog);
  {
    std::lock_guard<std::mutex> lock(openMutex);
    openDialogs.erase(std::find(openDialogs.begin(), openDialogs.end(), &dialog));
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    modalDepth.fetch_sub(1);
  }
  // Calls queued while the dialog was closing are still waited for by their threads.
  if (modalDepth.load() == 0) RunQueuedEvents();
  return dialog.result;
}

bool WaitServingDialogs(bool (*done)()) {
  const bool serving = OnDialogThread();
  if (serving && callsForOthers > 0) return done();
  for (;;) {
    // Taken before the question: a change made after it wakes the wait below.
    const uint64_t seen = QueueGeneration();
    if (serving) RunQueuedEvents();
    if (done()) return true;
    if (serving) {
      AwaitQueueChange(seen);
    } else {
      // Another thread serves the queue: only a new generation means a new answer.
      std::unique_lock<std::mutex> lock(queueMutex);
      queueChanged.wait(lock, [seen] { return queueGeneration != seen; });
    }
  }
}

void WorkBegins() { workUnderWay.fetch_add(1); }

void WorkEnds() {
  Post([] {
    workUnderWay.fetch_sub(1);
    QueueChanged();
  });
}

bool WorkUnderWay() { return workUnderWay.load() > 0; }

void ResetWorkForTesting() { workUnderWay.store(0); }

// Sounded like a drawing: the thread that asks never waits for it.
void MessageBeep(uint32_t type) {
  Post([type] { CurrentHost().Beep(type); });
}

void EndDialog(DialogHandle dialog, int result) {
  WithDialog(dialog, [&] {
    dialog->result = result;
    dialog->ended = true;
  });
  CurrentHost().Wake();
}

void SetDlgItemText(DialogHandle dialog, int id, const char* text) {
  std::string utf8 = OemToUtf8(text);
  WithControl(dialog, id, [&](ControlState& control) {
    control.text = utf8;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

void SetWindowText(DialogHandle dialog, const char* text) {
  std::string utf8 = OemToUtf8(text);
  WithDialog(dialog, [&] {
    dialog->caption = utf8;
    CurrentHost().CaptionChanged(*dialog);
  });
}

uint32_t GetDlgItemText(DialogHandle dialog, int id, char* buffer, uint32_t capacity) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  std::string oem;
  WithControl(dialog, id, [&](ControlState& control) { oem = Utf8ToOem(control.text); });
  const size_t n = std::min<size_t>(oem.size(), capacity - 1);
  std::memcpy(buffer, oem.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

std::string GetDlgItemBytes(DialogHandle dialog, int id) {
  std::string text;
  WithControl(dialog, id, [&](ControlState& control) { text = control.text; });
  return text;
}

void EnableWindow(DialogHandle dialog, int id, bool enable) {
  WithControl(dialog, id, [&](ControlState& control) {
    if (control.enabled == enable) return;
    control.enabled = enable;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

bool IsWindowEnabled(DialogHandle dialog, int id) {
  bool enabled = false;
  WithControl(dialog, id, [&](ControlState& control) { enabled = control.enabled; });
  return enabled;
}

void ShowWindow(DialogHandle dialog, int id, bool show) {
  WithControl(dialog, id, [&](ControlState& control) {
    if (control.visible == show) return;
    control.visible = show;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

bool IsWindowVisible(DialogHandle dialog, int id) {
  bool visible = false;
  WithControl(dialog, id, [&](ControlState& control) { visible = control.visible; });
  return visible;
}

void SetFocus(DialogHandle dialog, int id) {
  WithControl(dialog, id, [&](ControlState&) {
    dialog->focusId = id;
    CurrentHost().FocusChanged(*dialog);
  });
}

void LimitText(DialogHandle dialog, int id, uint32_t characters) {
  WithControl(dialog, id, [&](ControlState& control) {
    control.textLimit = characters;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

void SetLargeIcon(DialogHandle dialog, int iconResource) {
  WithDialog(dialog, [&] {
    dialog->largeIcon = iconResource;
    CurrentHost().CaptionChanged(*dialog);
  });
}

void SetMessageFont(DialogHandle dialog, int id) {
  WithControl(dialog, id, [&](ControlState& control) { CurrentHost().ControlChanged(*dialog, control); });
}

void RemoveCloseAndMove(DialogHandle dialog) {
  WithDialog(dialog, [&] {
    dialog->closeAndMoveRemoved = true;
    CurrentHost().CaptionChanged(*dialog);
  });
}

void ListAppendLines(DialogHandle dialog, int id, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::vector<std::string> utf8;
  utf8.reserve(lines.size());
  for (const std::string& line : lines) utf8.push_back(OemToUtf8(line.c_str()));
  PostToDialog(dialog, [dialog, id, utf8 = std::move(utf8)] {
    ControlState* control = dialog->Find(id);
    if (control == nullptr) return;
    for (const std::string& line : utf8) {
      control->items.push_back(line);
      CurrentHost().ListAppended(*dialog, *control, control->items.back());
    }
    control->topIndex = static_cast<int>(control->items.size()) - 1;
    CurrentHost().ControlChanged(*dialog, *control);
  });
}

void ListSetHorizontalExtent(DialogHandle dialog, int id, int pixels) {
  WithControl(dialog, id, [&](ControlState& control) {
    control.horizontalExtent = pixels;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

void ComboAddString(DialogHandle dialog, int id, const char* text) {
  std::string utf8 = OemToUtf8(text);
  WithControl(dialog, id, [&](ControlState& control) {
    // A sorted list: the item goes before the first one that sorts after it.
    auto it = std::upper_bound(control.items.begin(), control.items.end(), utf8);
    const int at = static_cast<int>(it - control.items.begin());
    control.items.insert(it, utf8);
    if (control.selection >= at) ++control.selection;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

bool AskSaveFileName(DialogHandle owner, const char* title, std::string* path) {
  // The toolkit's dialogs run on the dialog thread only; the program asks from there.
  if (owner == nullptr || !OnDialogThread() || !IsOpen(owner) || owner->ended) return false;
  std::string name;
  if (!CurrentHost().AskSaveFile(*owner, title, &name) || name.empty()) return false;
  *path = name;
  return true;
}

void ComboSetCurSel(DialogHandle dialog, int id, int index) {
  WithControl(dialog, id, [&](ControlState& control) {
    control.selection = index >= 0 && index < static_cast<int>(control.items.size()) ? index : -1;
    CurrentHost().ControlChanged(*dialog, control);
  });
}

int ComboGetCurSel(DialogHandle dialog, int id) {
  int selection = -1;
  WithControl(dialog, id, [&](ControlState& control) { selection = control.selection; });
  return selection;
}

uint32_t ComboGetText(DialogHandle dialog, int id, int index, char* buffer, uint32_t capacity) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  std::string oem;
  bool found = false;
  WithControl(dialog, id, [&](ControlState& control) {
    if (index >= 0 && index < static_cast<int>(control.items.size())) {
      oem = Utf8ToOem(control.items[static_cast<size_t>(index)]);
      found = true;
    }
  });
  if (!found) return 0;
  const size_t n = std::min<size_t>(oem.size(), capacity - 1);
  std::memcpy(buffer, oem.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

Rect GetWindowRect(DialogHandle dialog) {
  Rect rect{0, 0, 0, 0};
  WithDialog(dialog, [&] { rect = dialog->windowRect; });
  return rect;
}

void GetScreenSize(int* width, int* height) {
  Invoke([&] { CurrentHost().ScreenSize(width, height); });
}

void MoveWindow(DialogHandle dialog, int left, int top) {
  WithDialog(dialog, [&] {
    const int w = dialog->windowRect.right - dialog->windowRect.left;
    const int h = dialog->windowRect.bottom - dialog->windowRect.top;
    dialog->windowRect = Rect{left, top, left + w, top + h};
    CurrentHost().Moved(*dialog);
  });
}

void PostCommand(DialogHandle dialog, int id) {
  if (dialog == nullptr) return;
  QueueTask([dialog, id] { DeliverCommand(*dialog, id); });
}

void InvalidateDialog(DialogHandle dialog) {
  if (dialog == nullptr) return;
  QueueTask([dialog] {
    if (!IsOpen(dialog) || dialog->ended) return;
    NewSurface(*dialog);
    CurrentHost().Invalidated(*dialog);
    dialog->proc(dialog, kEventPaint, 0, 0);
  });
}

void GetClientSize(DialogHandle dialog, int* width, int* height) {
  *width = *height = 0;
  if (dialog == nullptr) return;
  if (OnDialogThread()) {
    if (IsOpen(dialog) && !dialog->ended) MeasureClient(*dialog);
  }
  // `ended` belongs to the dialog thread; a dialog that is ending still has its size.
  std::lock_guard<std::mutex> lock(openMutex);
  if (std::find(openDialogs.begin(), openDialogs.end(), dialog) == openDialogs.end()) return;
  *width = dialog->clientWidth;
  *height = dialog->clientHeight;
}

uint64_t SurfaceEpoch(DialogHandle dialog) {
  if (dialog == nullptr) return 0;
  std::lock_guard<std::mutex> lock(openMutex);
  if (std::find(openDialogs.begin(), openDialogs.end(), dialog) == openDialogs.end()) return 0;
  return dialog->surfaceEpoch;
}

void DrawBumpEdge(DialogHandle dialog, Rect rect) {
  PostToDialog(dialog, [dialog, rect] { CurrentHost().DrawBumpEdge(*dialog, rect); });
}

void FillSolidRect(DialogHandle dialog, Rect rect, Rgb colour) {
  PostToDialog(dialog, [dialog, rect, colour] { CurrentHost().FillSolidRect(*dialog, rect, colour); });
}

void MessageBox(DialogHandle owner, const char* text, const char* title, BoxIcon icon) {
  std::string utf8Text = OemToUtf8(text);
  std::string utf8Title = OemToUtf8(title);
  Invoke([&] { CurrentHost().MessageBox(owner, utf8Text, utf8Title, icon); });
}

bool ProgressTextShown() { return CurrentHost().ShowsProgressText(); }

bool BandDrawn() { return CurrentHost().drawsBand; }

void ShowProgressText(DialogHandle dialog, uint32_t percent, const char* phase, uint64_t track, uint64_t tracks) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %u%%, track %llu of %llu", phase, percent,
                static_cast<unsigned long long>(track), static_cast<unsigned long long>(tracks));
  DialogHost::Progress progress{percent, phase, track, tracks, text};
  // Drawn like the band: the worker never waits for it.
  PostToDialog(dialog, [dialog, progress] { CurrentHost().ProgressShown(*dialog, progress); });
}

void ShowTexts(DialogHandle dialog, const char* const texts[3]) {
  std::vector<std::string> utf8;
  for (int k = 0; k < 3; ++k) utf8.push_back(OemToUtf8(texts[k] != nullptr ? texts[k] : ""));
  PostToDialog(dialog, [dialog, utf8] { CurrentHost().TextsShown(*dialog, utf8); });
}

}  // namespace platform
