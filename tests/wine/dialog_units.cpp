// Prints the base units of a dialog font as Windows' dialog manager measures them for a template
// with its own font (the average width of the 52 letters, rounded, and the font's height), and the
// pixels of a width and height given in dialog units. Usage: dialog_units FACE POINTS CX CY
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  HDC dc = GetDC(nullptr);
  const int height = -MulDiv(std::atoi(argv[2]), GetDeviceCaps(dc, LOGPIXELSY), 72);
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, argv[1]);
  SelectObject(dc, font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SIZE letters;
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  const int baseX = (letters.cx / 26 + 1) / 2;
  const int baseY = metrics.tmHeight;
  std::printf("%d %d %d %d\n", baseX, baseY, MulDiv(std::atoi(argv[3]), baseX, 4), MulDiv(std::atoi(argv[4]), baseY, 8));
  return 0;
}
