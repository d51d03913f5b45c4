// The print dialog on Windows: the system's common print dialog (PrintDlgW). A printer whose port
// is the file port ("FILE:", also what the dialog's Print to file box gives) is handed back without
// a device, so that the program asks for the file's name itself.
//
// Uses: PrintDlgW with PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS, its DEVNAMES block (device
// name and output port) through GlobalLock, GlobalFree, CommDlgExtendedError. It runs on the
// calling thread (the print request's own), owned by the dialog's window, which Windows disables
// meanwhile; the program's dialog thread goes on serving the dialogs.
#include <windows.h>
#include <commdlg.h>
#undef MessageBox
#undef PrintDlg
#undef StartDoc
#undef TextOut

#include <string>

#include "platform/hosts/host_win32.h"
#include "platform/printing/page_device_gdi_win32.h"
#include "platform/printing/printer.h"

namespace platform {

namespace {

std::string Narrow(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n) - 1);
  return utf8;
}

}  // namespace

int PrintDlg(PrintDlgRecord* record) {
  record->device = nullptr;
  record->error.clear();
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = static_cast<HWND>(Win32WindowOf(record->owner));
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS;
  pd.nFromPage = 1;
  pd.nToPage = 1;
  pd.nMinPage = 0;
  pd.nMaxPage = 1;
  pd.nCopies = static_cast<WORD>(record->copies < 1 ? 1 : record->copies);
  if (!PrintDlgW(&pd)) {
    const DWORD failure = CommDlgExtendedError();
    // 0 is the user's Cancel; anything else is the dialog failing (no printer installed shows the
    // dialog's own box first).
    if (failure != 0) record->error = "the print dialog failed (error " + std::to_string(failure) + ")";
    return 0;
  }
  if (pd.hDevNames != nullptr) {
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames));
    if (names != nullptr) {
      const auto* base = reinterpret_cast<const wchar_t*>(names);
      record->destination.name = Narrow(base + names->wDeviceOffset);
      record->destination.port = Narrow(base + names->wOutputOffset);
      record->destination.isDefault = (names->wDefault & DN_DEFAULTPRN) != 0;
      GlobalUnlock(pd.hDevNames);
    }
    GlobalFree(pd.hDevNames);
  }
  if (pd.hDevMode != nullptr) GlobalFree(pd.hDevMode);
  record->copies = pd.nCopies < 1 ? 1 : pd.nCopies;
  if (IsFilePort(record->destination.port)) {
    if (pd.hDC != nullptr) DeleteDC(pd.hDC);
    return 1;
  }
  if (pd.hDC == nullptr) {
    record->error = "the printer gave no device context";
    return 0;
  }
  record->device = CreateGdiPageDevice(pd.hDC);
  return 1;
}

}  // namespace platform
