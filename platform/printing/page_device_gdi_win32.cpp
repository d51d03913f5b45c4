// The paged text device on Windows: GDI on the printer's device context. The print spooler
// collects the pages between StartDoc and EndDoc and prints nothing of a document that is aborted.
//
// Uses: GetDeviceCaps (HORZRES, VERTRES, HORZSIZE, VERTSIZE), CreateFontIndirectW with no face
// name and FIXED_PITCH | FF_MODERN at weight 700, so that the font mapper picks the system's bold
// fixed-pitch face at the cell asked for; StartDocW, StartPage, ExtTextOutW, EndPage, EndDoc,
// AbortDoc, DeleteDC. Every character is placed one average width after the one before it
// (ExtTextOutW's advances): the page layout counts on that width when it wraps a line, and a
// mapped face whose own advance is a pixel wider would otherwise run past the right edge.
#include "platform/printing/page_device_gdi_win32.h"

#include <windows.h>
// The seam's own calls share names with Win32's A/W macros.
#undef StartDoc
#undef TextOut

#include <string>
#include <vector>

namespace platform {

namespace {

std::wstring Wide(const char* text, size_t length) {
  if (length == 0) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), n);
  return wide;
}

class GdiPageDevice : public PageDevice {
 public:
  explicit GdiPageDevice(HDC dc) : dc_(dc) {}

  ~GdiPageDevice() override {
    if (docOpen_) AbortDoc(dc_);
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    if (font_ != nullptr) DeleteObject(font_);
    DeleteDC(dc_);
  }

  PageMetrics Metrics() const override {
    PageMetrics m;
    m.widthPixels = GetDeviceCaps(dc_, HORZRES);
    m.heightPixels = GetDeviceCaps(dc_, VERTRES);
    m.widthMm = GetDeviceCaps(dc_, HORZSIZE);
    m.heightMm = GetDeviceCaps(dc_, VERTSIZE);
    return m;
  }

  void SelectFont(int cellHeight, int averageWidth) override {
    LOGFONTW lf{};
    lf.lfHeight = cellHeight;  // positive: the cell's height, as the layout counts lines
    lf.lfWidth = averageWidth;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return;
    SelectObject(dc_, font);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    averageWidth_ = averageWidth;
  }

  void StartDoc(const char* name) override {
    const std::wstring wide = Wide(name, std::char_traits<char>::length(name));
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = wide.c_str();
    docOpen_ = StartDocW(dc_, &info) > 0;
  }

  void StartPage() override {
    ::StartPage(dc_);
    // A new page may come with the device context's defaults.
    if (font_ != nullptr) SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  }

  void TextOut(int x, int y, const char* text, size_t length) override {
    const std::wstring wide = Wide(text, length);
    if (wide.empty()) return;
    std::vector<INT> advances(wide.size(), averageWidth_);
    ExtTextOutW(dc_, x, y, 0, nullptr, wide.c_str(), static_cast<UINT>(wide.size()),
                averageWidth_ > 0 ? advances.data() : nullptr);
  }

  void EndPage() override { ::EndPage(dc_); }

  bool EndDoc(std::string* error) override {
    if (!docOpen_) {
      *error = "the printer did not start the document";
      return false;
    }
    docOpen_ = false;
    if (::EndDoc(dc_) <= 0) {
      *error = "the print spooler refused the document (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    return true;
  }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  int averageWidth_ = 0;
  bool docOpen_ = false;
};

}  // namespace

PageDevice* CreateGdiPageDevice(void* printerDc) { return new GdiPageDevice(static_cast<HDC>(printerDc)); }

}  // namespace platform
