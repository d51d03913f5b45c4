// The window host on Windows: each template becomes an in-memory DLGTEMPLATE that the system's
// dialog manager creates and runs (CreateDialogIndirectParamW, IsDialogMessageW), so the dialog
// units, the dialog font, the control ids, the keyboard (Tab, Enter, Escape, Alt with a letter) and
// the look are Windows' own. The model in dialog_manager.cpp stays the one truth the program works
// on: changes to it are copied onto the windows here, and what the user does to the windows
// (clicks, typing, a new selection) is copied back and delivered as commands.
//
// The windows belong to the dialog thread. Other threads reach them through the manager's queue;
// Wake, the one call that comes from any thread, posts a message to a hidden message-only window
// whose procedure empties that queue, so queued calls run inside any modal loop on the thread
// (a message box's, the dialog manager's), as with the window host on Linux.
//
// Uses: CreateDialogIndirectParamW, IsDialogMessageW, GetMessageW, DispatchMessageW, WM_NEXTDLGCTL
// (focus as the dialog manager keeps it), SetWindowTextW, EnableWindow, ShowWindow, the list box
// and combo box messages, GetSystemMenu and RemoveMenu, LoadIconW and WM_SETICON, the stock
// SYSTEM_FIXED_FONT (Fixedsys) for the message list, GetDC, DrawEdge (EDGE_BUMP) and FillRect for
// the band, MessageBoxW, GetSaveFileNameW. The manifest asks for common controls 6, whose classes
// Windows redirects the template's controls to (loading the library itself). Texts arrive in UTF-8 (the manager converted them from code page 437) and
// are shown in UTF-16.
// Left out: dialogs on another thread than the first dialog's, and any window of the program that
// is not one of its dialogs.
#include "platform/hosts/host_win32.h"

#include <windows.h>
#include <commdlg.h>
// The dialog manager's own calls share names with Win32's A/W macros.
#undef MessageBox

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/window_host.h"

namespace platform {

namespace {

constexpr int kEscapeCommand = 2;
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kListBoxClass = 0x0083;
constexpr WORD kComboBoxClass = 0x0085;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

// A DLGTEMPLATE and its DLGITEMTEMPLATEs as the dialog manager reads them from memory: WORDs,
// every item starting on a DWORD boundary.
class TemplateWriter {
 public:
  void Word(WORD w) { words_.push_back(w); }
  void Short(int v) { words_.push_back(static_cast<WORD>(static_cast<short>(v))); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) words_.push_back(0);
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;  // the allocation is at least DWORD-aligned
};

DWORD ControlStyle(const ControlTemplate& t, WORD* windowClass) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  switch (t.kind) {
    case ControlKind::kStatic:
      *windowClass = kStaticClass;
      return style | SS_LEFT;
    case ControlKind::kButton:
      *windowClass = kButtonClass;
      return style | WS_TABSTOP | BS_PUSHBUTTON;
    case ControlKind::kDefaultButton:
      *windowClass = kButtonClass;
      return style | WS_TABSTOP | BS_DEFPUSHBUTTON;
    case ControlKind::kListBox:
      *windowClass = kListBoxClass;
      return style | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT;
    case ControlKind::kDropDownList:
      // Sorted by the model, which keeps its items in order already: the window takes them in
      // that order, so that an index means the same item on both sides.
      *windowClass = kComboBoxClass;
      return style | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    case ControlKind::kEdit:
      *windowClass = kEditClass;
      return style | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (t.masked ? ES_PASSWORD | ES_OEMCONVERT : 0);
    case ControlKind::kSpinner:
      *windowClass = kEditClass;
      return style | WS_TABSTOP | WS_BORDER | ES_NUMBER;
    case ControlKind::kIcon:
      *windowClass = kStaticClass;
      return style | SS_ICON;
  }
  *windowClass = kStaticClass;
  return style;
}

// The window of a dialog template: the template's units, font and ids, its caption already in the
// program's words. Controls start empty; the model's texts are copied on afterwards.
void BuildTemplate(const DialogTemplate& tpl, const std::string& caption, TemplateWriter* out) {
  DWORD style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
  if (tpl.hasSystemMenu) style |= WS_SYSMENU;
  if (tpl.centred) style |= DS_CENTER;
  out->Dword(style);
  out->Dword(0);
  out->Word(static_cast<WORD>(tpl.controlCount));
  out->Short(tpl.x);
  out->Short(tpl.y);
  out->Short(tpl.cx);
  out->Short(tpl.cy);
  out->Word(0);  // no menu
  out->Word(0);  // the dialog class
  out->Text(Wide(caption));
  out->Word(static_cast<WORD>(tpl.fontPoints));
  out->Text(Wide(tpl.fontFace));
  for (size_t i = 0; i < tpl.controlCount; ++i) {
    const ControlTemplate& t = tpl.controls[i];
    WORD windowClass = kStaticClass;
    const DWORD controlStyle = ControlStyle(t, &windowClass);
    out->AlignDword();
    out->Dword(controlStyle);
    out->Dword(0);
    out->Short(t.x);
    out->Short(t.y);
    out->Short(t.cx);
    out->Short(t.cy);
    out->Word(static_cast<WORD>(t.id));  // -1 becomes 0xFFFF, the id of controls without one
    out->Word(0xFFFF);
    out->Word(windowClass);
    if (t.kind == ControlKind::kIcon) {
      out->Word(0xFFFF);
      out->Word(static_cast<WORD>(t.iconResource));
    } else {
      out->Word(0);
    }
    out->Word(0);  // no creation data
  }
}

// What has been drawn on a dialog's surface outside its controls, drawn again when Windows asks
// the dialog to paint (a window that was covered, or restored).
struct Surface {
  struct Fill {
    Rect rect;
    Rgb colour;
  };
  bool hasEdge = false;
  Rect edge{0, 0, 0, 0};
  std::vector<Fill> fills;  // in drawing order; a fill hidden by a later one is dropped

  void AddFill(Rect rect, Rgb colour) {
    fills.erase(std::remove_if(fills.begin(), fills.end(),
                               [&](const Fill& f) {
                                 return f.rect.left >= rect.left && f.rect.top >= rect.top &&
                                        f.rect.right <= rect.right && f.rect.bottom <= rect.bottom;
                               }),
                fills.end());
    fills.push_back(Fill{rect, colour});
  }
  void Clear() {
    hasEdge = false;
    fills.clear();
  }
};

void DrawBump(HDC dc, Rect r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  DrawEdge(dc, &rect, EDGE_BUMP, BF_RECT);
}

void DrawFill(HDC dc, Rect r, Rgb colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  RECT rect{r.left, r.top, r.right, r.bottom};
  HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The host's side of one control.
struct ControlView {
  HWND hwnd = nullptr;
  std::string text;                 // as last copied onto the window
  std::vector<std::string> items;   // drop-down list, as last copied
  size_t listed = 0;                // list box: items on the window
  int appliedTop = -1;
  int appliedExtent = -1;
  uint32_t appliedLimit = 0xFFFFFFFFu;
};

struct DialogView {
  Dialog* dialog = nullptr;
  HWND hwnd = nullptr;
  HWND ownerHwnd = nullptr;
  std::vector<ControlView> controls;  // parallel to dialog->controls
  int icon = 0;
  bool menuCut = false;
  Surface surface;
};

DialogView* ViewOf(Dialog& dialog) { return static_cast<DialogView*>(dialog.hostData); }

Dialog* DialogOfWindow(HWND hwnd) { return reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

ControlState* ControlOfWindow(Dialog& dialog, HWND control) {
  DialogView* view = ViewOf(dialog);
  if (view == nullptr || control == nullptr) return nullptr;
  for (size_t i = 0; i < view->controls.size(); ++i) {
    if (view->controls[i].hwnd == control) return &dialog.controls[i];
  }
  return nullptr;
}

void Replay(DialogView& view, HDC dc) {
  if (view.surface.hasEdge) DrawBump(dc, view.surface.edge);
  for (const Surface::Fill& f : view.surface.fills) DrawFill(dc, f.rect, f.colour);
}

// A command from the windows, as the user gave it: clicks and the keys the dialog manager turns
// into commands. A control the program has disabled or hidden gives none (the dialog manager may
// still send the default button's id for Enter).
void OnCommand(Dialog& dialog, int id, int code, HWND from) {
  ControlState* control = ControlOfWindow(dialog, from);
  if (control == nullptr) control = dialog.Find(id);
  if (control == nullptr) {
    if (id == kEscapeCommand) DeliverCommand(dialog, kEscapeCommand);
    return;
  }
  switch (control->tpl.kind) {
    case ControlKind::kEdit:
    case ControlKind::kSpinner:
      if (code == EN_CHANGE && from != nullptr) {
        control->text = Narrow(WindowText(from));
        // What the window shows now: a later text from the program is compared with this.
        if (DialogView* view = ViewOf(dialog)) {
          view->controls[static_cast<size_t>(control - dialog.controls.data())].text = control->text;
        }
      }
      return;
    case ControlKind::kDropDownList:
      if (code == CBN_SELCHANGE && from != nullptr) {
        control->selection = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
        DeliverCommand(dialog, control->tpl.id);
      }
      return;
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
      if (code != BN_CLICKED) return;
      if (!control->enabled || !control->visible) return;
      DeliverCommand(dialog, control->tpl.id);
      return;
    default:
      if (id == kEscapeCommand) DeliverCommand(dialog, kEscapeCommand);
      return;
  }
}

INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      return FALSE;  // the host places the focus once the program's own initialisation is done
    case WM_COMMAND: {
      Dialog* dialog = DialogOfWindow(hwnd);
      if (dialog == nullptr || dialog->ended) return TRUE;
      OnCommand(*dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    }
    case WM_CLOSE: {
      // The frame's Close: the dialog's cancel command, unless the dialog took Close off its menu.
      Dialog* dialog = DialogOfWindow(hwnd);
      if (dialog != nullptr && !dialog->ended && !dialog->closeAndMoveRemoved) {
        DeliverCommand(*dialog, kEscapeCommand);
      }
      return TRUE;
    }
    case WM_PAINT: {
      Dialog* dialog = DialogOfWindow(hwnd);
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (dialog != nullptr && ViewOf(*dialog) != nullptr) Replay(*ViewOf(*dialog), dc);
      EndPaint(hwnd, &paint);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

LRESULT CALLBACK WakeProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) {
    RunQueuedEvents();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Win32Host : public DialogHost {
 public:
  void RunModal(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) {
      // Without its window the dialog could never end: it ends at once, as if cancelled.
      std::fprintf(stderr, "keld: the dialog's window could not be created (error %lu)\n", GetLastError());
      dialog.ended = true;
      return;
    }
    Show(dialog);
    if (!dialog.ended) dialog.proc(&dialog, kEventPaint, 0, 0);
    MSG message;
    while (!dialog.ended) {
      RunQueuedEvents();
      if (dialog.ended) break;
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) continue;  // nobody posts WM_QUIT: the dialog ends only through EndDialog
      if (!IsDialogMessageW(view->hwnd, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  // The system's own alert sounds: the type is MessageBeep's.
  void Beep(uint32_t type) override { ::MessageBeep(type); }

  void Wake() override {
    HWND window = wakeWindow_.load();
    if (window != nullptr) PostMessageW(window, kWakeMessage, 0, 0);
  }

  void Created(Dialog& dialog) override {
    MakeWakeWindow();
    auto view = std::make_unique<DialogView>();
    view->dialog = &dialog;
    if (dialog.owner != nullptr && ViewOf(*dialog.owner) != nullptr) view->ownerHwnd = ViewOf(*dialog.owner)->hwnd;
    TemplateWriter tpl;
    BuildTemplate(*dialog.tpl, dialog.caption, &tpl);
    dialog.hostData = view.get();
    DialogView* v = view.release();
    v->controls.resize(dialog.controls.size());
    v->hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), tpl.Get(), v->ownerHwnd, DialogProcedure,
                                         reinterpret_cast<LPARAM>(&dialog));
    if (v->hwnd == nullptr) return;
    HWND child = nullptr;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
      const int id = dialog.controls[i].tpl.id;
      // Controls without an id share 0xFFFF: those are found in template order among the children.
      if (id >= 0) {
        v->controls[i].hwnd = GetDlgItem(v->hwnd, id);
      } else {
        child = FindWindowExW(v->hwnd, child, nullptr, nullptr);
        while (child != nullptr && GetDlgCtrlID(child) != 0xFFFF) child = FindWindowExW(v->hwnd, child, nullptr, nullptr);
        v->controls[i].hwnd = child;
      }
      if (dialog.controls[i].tpl.kind == ControlKind::kListBox && v->controls[i].hwnd != nullptr) {
        SendMessageW(v->controls[i].hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
      }
    }
    RECT r;
    ::GetWindowRect(v->hwnd, &r);
    dialog.windowRect = Rect{r.left, r.top, r.right, r.bottom};
    for (ControlState& control : dialog.controls) ControlChanged(dialog, control);
  }

  void Destroyed(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    // The owner takes input again before this window goes, so that Windows activates the owner
    // rather than another program's window.
    if (view->ownerHwnd != nullptr) ::EnableWindow(view->ownerHwnd, TRUE);
    if (view->hwnd != nullptr) DestroyWindow(view->hwnd);
    dialog.hostData = nullptr;
    delete view;
  }

  void ControlChanged(Dialog& dialog, ControlState& control) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    ControlView& cv = view->controls[static_cast<size_t>(&control - dialog.controls.data())];
    HWND w = cv.hwnd;
    if (w == nullptr) return;
    switch (control.tpl.kind) {
      case ControlKind::kStatic:
      case ControlKind::kButton:
      case ControlKind::kDefaultButton:
      case ControlKind::kEdit:
      case ControlKind::kSpinner:
        if (cv.text != control.text) {
          cv.text = control.text;
          if (Narrow(WindowText(w)) != control.text) SetWindowTextW(w, Wide(control.text).c_str());
        }
        if (control.tpl.kind == ControlKind::kEdit && cv.appliedLimit != control.textLimit) {
          cv.appliedLimit = control.textLimit;
          SendMessageW(w, EM_LIMITTEXT, control.textLimit, 0);  // 0: no limit
        }
        break;
      case ControlKind::kListBox:
        // Items only ever come at the end (ListAppended); the top follows the model.
        if (cv.appliedExtent != control.horizontalExtent) {
          cv.appliedExtent = control.horizontalExtent;
          SendMessageW(w, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(control.horizontalExtent), 0);
        }
        if (cv.appliedTop != control.topIndex && control.topIndex < static_cast<int>(cv.listed)) {
          cv.appliedTop = control.topIndex;
          SendMessageW(w, LB_SETTOPINDEX, static_cast<WPARAM>(control.topIndex), 0);
        }
        break;
      case ControlKind::kDropDownList: {
        if (cv.items != control.items) {
          cv.items = control.items;
          SendMessageW(w, CB_RESETCONTENT, 0, 0);
          for (const std::string& item : control.items) {
            const std::wstring wide = Wide(item);
            SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
          }
        }
        if (static_cast<int>(SendMessageW(w, CB_GETCURSEL, 0, 0)) != control.selection) {
          SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(control.selection), 0);
        }
        break;
      }
      case ControlKind::kIcon:
        break;
    }
    const bool enabled = ::IsWindowEnabled(w) != FALSE;
    if (enabled != control.enabled) ::EnableWindow(w, control.enabled ? TRUE : FALSE);
    const bool visible = (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible != control.visible) ::ShowWindow(w, control.visible ? SW_SHOW : SW_HIDE);
  }

  void CaptionChanged(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    if (Narrow(WindowText(view->hwnd)) != dialog.caption) SetWindowTextW(view->hwnd, Wide(dialog.caption).c_str());
    if (dialog.largeIcon != view->icon) {
      view->icon = dialog.largeIcon;
      HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog.largeIcon));
      if (icon != nullptr) SendMessageW(view->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    if (dialog.closeAndMoveRemoved && !view->menuCut) {
      view->menuCut = true;
      HMENU menu = GetSystemMenu(view->hwnd, FALSE);
      if (menu != nullptr) {
        RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        RemoveMenu(menu, SC_MOVE, MF_BYCOMMAND);
      }
    }
  }

  void ListAppended(Dialog& dialog, ControlState& list, const std::string& item) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr) return;
    ControlView& cv = view->controls[static_cast<size_t>(&list - dialog.controls.data())];
    if (cv.hwnd == nullptr) return;
    const std::wstring wide = Wide(item);
    SendMessageW(cv.hwnd, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
    ++cv.listed;
  }

  void FocusChanged(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
      if (dialog.controls[i].tpl.id == dialog.focusId && view->controls[i].hwnd != nullptr) {
        SendMessageW(view->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(view->controls[i].hwnd), TRUE);
      }
    }
  }

  void Moved(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    SetWindowPos(view->hwnd, nullptr, dialog.windowRect.left, dialog.windowRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void ScreenSize(int* width, int* height) override {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
  }

  void ClientSize(Dialog& dialog, int* width, int* height) override {
    DialogView* view = ViewOf(dialog);
    RECT r{0, 0, 0, 0};
    if (view != nullptr && view->hwnd != nullptr) GetClientRect(view->hwnd, &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
  }

  void DrawBumpEdge(Dialog& dialog, Rect rect) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    view->surface.hasEdge = true;
    view->surface.edge = rect;
    HDC dc = GetDC(view->hwnd);
    DrawBump(dc, rect);
    ReleaseDC(view->hwnd, dc);
  }

  void FillSolidRect(Dialog& dialog, Rect rect, Rgb colour) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    view->surface.AddFill(rect, colour);
    HDC dc = GetDC(view->hwnd);
    DrawFill(dc, rect, colour);
    ReleaseDC(view->hwnd, dc);
  }

  void Invalidated(Dialog& dialog) override {
    DialogView* view = ViewOf(dialog);
    if (view == nullptr || view->hwnd == nullptr) return;
    view->surface.Clear();
    // Erased now, so that the paint event that follows draws on a clean surface.
    RedrawWindow(view->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }

  bool AskSaveFile(Dialog& owner, const std::string& title, std::string* path) override {
    DialogView* view = ViewOf(owner);
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring caption = Wide(title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = view != nullptr ? view->hwnd : nullptr;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = caption.c_str();
    // The program asks about replacing a file itself.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&ofn)) return false;
    *path = Narrow(name.data());
    return true;
  }

  void MessageBox(Dialog* owner, const std::string& text, const std::string& title, BoxIcon icon) override {
    DialogView* view = owner != nullptr ? ViewOf(*owner) : nullptr;
    // Owned only on the owner's thread: a box from another thread stands on its own.
    HWND hwnd = view != nullptr && OnDialogThread() ? view->hwnd : nullptr;
    MessageBoxW(hwnd, Wide(text).c_str(), Wide(title).c_str(),
                MB_OK | (icon == kIconStop ? MB_ICONSTOP : MB_ICONWARNING));
  }

 private:
  void MakeWakeWindow() {
    if (wakeWindow_.load() != nullptr) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WakeProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KeldWake";
    RegisterClassW(&wc);
    wakeWindow_.store(CreateWindowExW(0, L"KeldWake", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr));
  }

  void Show(Dialog& dialog) {
    DialogView* view = ViewOf(dialog);
    // A dialog opened over another holds the input until it ends.
    if (view->ownerHwnd != nullptr) ::EnableWindow(view->ownerHwnd, FALSE);
    ::ShowWindow(view->hwnd, SW_SHOW);
    SetForegroundWindow(view->hwnd);
    // Keyboard focus starts on the default button when it can take it, else where the dialog put it.
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
      const ControlState& c = dialog.controls[i];
      if (c.tpl.kind == ControlKind::kDefaultButton && c.enabled && c.visible && view->controls[i].hwnd != nullptr) {
        SendMessageW(view->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(view->controls[i].hwnd), TRUE);
      }
    }
    if (dialog.focusId != 0) FocusChanged(dialog);
  }

  std::atomic<HWND> wakeWindow_{nullptr};
};

// A session without a visible window station (a service) has no screen to show dialogs on.
bool DesktopReachable() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr) return false;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

Win32Host* theHost = nullptr;

}  // namespace

DialogHost* CreateWindowHost() {
  if (theHost != nullptr) return theHost;
  if (!DesktopReachable()) return nullptr;
  theHost = new Win32Host();
  return theHost;
}

void* Win32WindowOf(DialogHandle dialog) {
  if (dialog == nullptr) return nullptr;
  DialogView* view = ViewOf(*dialog);
  return view != nullptr ? view->hwnd : nullptr;
}

}  // namespace platform
