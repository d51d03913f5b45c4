// The icon resources, drawn for this program as XPM images under platform/hosts/icons. Uses: Fl_Pixmap, and
// Fl_RGB_Image's conversion of a pixmap.
#include "platform/hosts/host_fltk_icons.h"

#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>

#include <map>

namespace platform {

namespace {

#include "platform/hosts/icons/icon100.xpm"
#include "platform/hosts/icons/icon116.xpm"

const char* const* IconXpm(int resource) {
  switch (resource) {
    case 100: return icon100;
    case 116: return icon116;
    default: return nullptr;
  }
}

}  // namespace

Fl_Pixmap* IconPixmap(int resource) {
  // Never destroyed: windows may hold the images until the process ends.
  static auto& loaded = *new std::map<int, Fl_Pixmap*>;
  auto it = loaded.find(resource);
  if (it != loaded.end()) return it->second;
  const char* const* xpm = IconXpm(resource);
  Fl_Pixmap* image = xpm != nullptr ? new Fl_Pixmap(xpm) : nullptr;
  loaded[resource] = image;
  return image;
}

Fl_RGB_Image* IconRgbImage(int resource) {
  static auto& converted = *new std::map<int, Fl_RGB_Image*>;
  auto it = converted.find(resource);
  if (it != converted.end()) return it->second;
  Fl_Pixmap* pixmap = IconPixmap(resource);
  Fl_RGB_Image* image = pixmap != nullptr ? new Fl_RGB_Image(pixmap) : nullptr;
  converted[resource] = image;
  return image;
}

}  // namespace platform
