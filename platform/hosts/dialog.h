// A small dialog manager: dialogs built from templates, controls by id, events delivered to a
// dialog procedure, and the hosts that show them (a console host, a window host).
//
// Texts handed to these calls are in code page 437, the program's own; the manager converts them
// for display. Every call may come from any thread: calls from another thread are carried out on
// the dialog's thread and return when done, and posted commands queue behind waiting events.
// Drawing and ListAppendLines, whose results nobody waits for, are queued and return at once; they
// still take effect in the order in which one thread made its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Dialog;
using DialogHandle = Dialog*;

enum DialogEvent : int {
  kEventInit = 1,     // param: the value given to DialogBoxParam
  kEventCommand = 2,  // id: the control (2 for Escape), param: notification code (0 for a click)
  kEventPaint = 3,
};
// Returns nonzero when it handled the event.
using DialogProc = int (*)(DialogHandle dialog, int event, int id, intptr_t param);

enum class ControlKind { kStatic, kButton, kDefaultButton, kListBox, kDropDownList, kEdit, kIcon, kSpinner };

struct ControlTemplate {
  int id;  // -1 for controls without one (icons)
  ControlKind kind;
  int x, y, cx, cy;  // dialog units
  int iconResource;  // for kIcon
  bool masked;       // kEdit: password entry
};

struct DialogTemplate {
  int resourceId;
  const char* caption;
  int x, y, cx, cy;  // dialog units
  const char* fontFace;
  int fontPoints;
  bool centred;
  bool hasSystemMenu;
  const ControlTemplate* controls;
  size_t controlCount;
};

// Runs the dialog modally over `owner` (may be null) on the calling thread; returns the value
// given to EndDialog. Called from another thread, it runs on the dialog thread while the caller
// waits, and returns 0 without showing anything once no dialog runs there.
int DialogBoxParam(const DialogTemplate& tpl, DialogHandle owner, DialogProc proc, intptr_t param);

// Waits until done() holds. On the dialog thread the dialogs' calls from other threads are carried
// out meanwhile, so the thread waited for can still use them. False at once, without waiting, when
// the dialog thread is itself inside a call made for another thread (a dialog a thread waits on):
// that thread cannot go on before this wait ends. done() is asked again whenever something is
// queued for the dialog thread or work ends: a thread that makes it true must then do one of them.
bool WaitServingDialogs(bool (*done)());

// Work of the program that may still change the dialogs without the user (a job reading its
// payload or writing, a print request on its way). A host holds back a word that cannot be carried
// out yet while work is under way, and refuses it once none is. Work begins at once, where it is
// started (a press on the dialog thread, the entry before it starts a thread); its end is queued
// behind everything its thread queued before, so a host that sees no work left has seen all of it.
void WorkBegins();
void WorkEnds();
// Whether any work is under way, as the dialog thread has seen it so far.
bool WorkUnderWay();
void EndDialog(DialogHandle dialog, int result);

void SetDlgItemText(DialogHandle dialog, int id, const char* text);
void SetWindowText(DialogHandle dialog, const char* text);
// Copies at most capacity - 1 bytes of the control's text (code page 437) and terminates it.
uint32_t GetDlgItemText(DialogHandle dialog, int id, char* buffer, uint32_t capacity);
// The control's text as it was typed (UTF-8 from a window, the bytes of the line on the console),
// unconverted: for names the file system takes as bytes, which code page 437 cannot all spell.
std::string GetDlgItemBytes(DialogHandle dialog, int id);
void EnableWindow(DialogHandle dialog, int id, bool enable);
bool IsWindowEnabled(DialogHandle dialog, int id);
void ShowWindow(DialogHandle dialog, int id, bool show);
bool IsWindowVisible(DialogHandle dialog, int id);
void SetFocus(DialogHandle dialog, int id);
void LimitText(DialogHandle dialog, int id, uint32_t characters);
void SetLargeIcon(DialogHandle dialog, int iconResource);
void SetMessageFont(DialogHandle dialog, int id);
// Takes Close and Move off the window menu: the window can be neither closed from its frame nor moved.
void RemoveCloseAndMove(DialogHandle dialog);

// List box.
// Appends the lines (code page 437) at the end and scrolls the list to the last of them.
void ListAppendLines(DialogHandle dialog, int id, const std::vector<std::string>& lines);
void ListSetHorizontalExtent(DialogHandle dialog, int id, int pixels);
// Drop-down list (sorted).
void ComboAddString(DialogHandle dialog, int id, const char* text);
void ComboSetCurSel(DialogHandle dialog, int id, int index);
int ComboGetCurSel(DialogHandle dialog, int id);  // -1 when nothing is selected
// Copies item `index` into buffer; 0 when there is no such item.
uint32_t ComboGetText(DialogHandle dialog, int id, int index, char* buffer, uint32_t capacity);
// A drop-down list whose selection the user changes sends a command with the list's own id.

// Asks the user, on the dialog thread, for the name of a file to write (the toolkit's save dialog,
// or the name given with the console's word). False when none was given. The file is not touched.
bool AskSaveFileName(DialogHandle owner, const char* title, std::string* path);

// Window placement, in pixels.
struct Rect {
  int left, top, right, bottom;
};
Rect GetWindowRect(DialogHandle dialog);
void GetScreenSize(int* width, int* height);
void MoveWindow(DialogHandle dialog, int left, int top);

// Queues a command event behind the events already waiting.
void PostCommand(DialogHandle dialog, int id);
// Queues a repaint.
void InvalidateDialog(DialogHandle dialog);

// Drawing on the dialog's client area, outside any paint cycle.
struct Rgb {
  uint8_t r, g, b;
};
// The client size as last measured on the dialog thread (0 by 0 for a closed dialog).
void GetClientSize(DialogHandle dialog, int* width, int* height);
// Changes whenever the surface loses what was drawn on it (a new dialog, a repaint of the whole
// dialog); a drawing that repeats the last one of the same epoch changes nothing on screen.
uint64_t SurfaceEpoch(DialogHandle dialog);
void DrawBumpEdge(DialogHandle dialog, Rect rect);
// Fills columns left to right - 1 and rows top to bottom - 1.
void FillSolidRect(DialogHandle dialog, Rect rect, Rgb colour);

// Where the operation stands, beside the band: the phase ("Writing"), the track being dealt with
// and the number of tracks. The host puts it into words ("Writing: 7%, track 12 of 160").
void ShowProgressText(DialogHandle dialog, uint32_t percent, const char* phase, uint64_t track, uint64_t tracks);
// Whether the host shows those words at all (the console on a terminal does, a window does not).
bool ProgressTextShown();
// Whether the host draws the band's fill as it grows (a window does; the console only marks a
// failed end, and hears only of changes of colour).
bool BandDrawn();

// The payload's texts (label, message to the user, technical data; code page 437), once known, for
// a host that hands them on whole (the JSON lines); the message list shows them anyway.
void ShowTexts(DialogHandle dialog, const char* const texts[3]);
// The run's exit status, for a host that reports it (the JSON lines); called once, at the end.
void ReportRunEnd(int status);
// A line (UTF-8) of a run that opens no dialog, such as the /I check: plain on standard output, or
// a line object where standard output carries JSON lines for a program.
void ReportResultLine(const std::string& text);

// The system's alert sound of a kind (0 the default, 0x30 the warning): the host's own (the bell of
// a terminal, the toolkit's beep), or nothing where the host has no sound.
void MessageBeep(uint32_t type);

enum BoxIcon { kIconStop, kIconWarning };
// The title of the program's own message boxes: its name.
constexpr char kBoxTitle[] = "KELD";
// A message box with one OK button; with no display it goes to standard error.
void MessageBox(DialogHandle owner, const char* text, const char* title, BoxIcon icon);

}  // namespace platform
