// The icon resources of the dialogs (100 and 116) as images for the window host.
#pragma once

class Fl_Pixmap;
class Fl_RGB_Image;

namespace platform {

// The image of an icon resource, or null for an unknown one. The images live as long as the process.
Fl_Pixmap* IconPixmap(int resource);
// The same image as RGB pixels, as window managers take window icons.
Fl_RGB_Image* IconRgbImage(int resource);

}  // namespace platform
