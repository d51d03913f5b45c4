// The print system on CUPS: destinations, media and jobs through libcups, the pages drawn with
// cairo into one PDF, the face chosen through fontconfig.
//
// Uses: cupsGetDests2 and cupsGetNamedDest (the destinations, the default one first; the port
// shown is the queue's device URI), cupsCopyDestInfo and cupsGetDestMediaDefault (the default
// medium and its hardware margins), cupsCreateJob, cupsStartDocument, cupsWriteRequestData and
// cupsFinishDocument (one job per document, as PDF, one copy: the program repeats the text
// itself); cairo_pdf_surface_create_for_stream (the document is kept in memory until it is
// whole); FcNameParse("monospace:bold"), FcConfigSubstitute, FcFontMatch and
// cairo_ft_font_face_create_for_pattern (the system's default bold monospace face).
// Left out: the job's options (media, sides, quality stay the queue's defaults), progress of the
// job once the print system has accepted it, and any retry when the server goes away.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace platform {

namespace {

// Device pixels per inch: the document is drawn at a printer's usual resolution, so that the
// program's integer arithmetic in pixels keeps its precision.
constexpr int kDotsPerInch = 600;
constexpr double kPointsPerPixel = 72.0 / kDotsPerInch;
constexpr double kHundredthsMmPerInch = 2540.0;

// The destination's name as cupsGetNamedDest takes it: "queue" or "queue/instance".
std::string DestName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance != nullptr) name += std::string("/") + dest.instance;
  return name;
}

cups_dest_t* NamedDest(const std::string& name) {
  const size_t slash = name.find('/');
  const std::string queue = name.substr(0, slash);
  const std::string instance = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  return cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

class CupsDevice : public PageDevice {
 public:
  CupsDevice(std::string queue, const cups_size_t& medium) : queue_(std::move(queue)), medium_(medium) {}

  ~CupsDevice() override {
    if (font_ != nullptr) cairo_font_face_destroy(font_);
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }

  PageMetrics Metrics() const override {
    const int width = medium_.width - medium_.left - medium_.right;
    const int height = medium_.length - medium_.top - medium_.bottom;
    PageMetrics m;
    m.widthPixels = static_cast<int>(width * kDotsPerInch / kHundredthsMmPerInch);
    m.heightPixels = static_cast<int>(height * kDotsPerInch / kHundredthsMmPerInch);
    m.widthMm = width / 100;
    m.heightMm = height / 100;
    return m;
  }

  void SelectFont(int cellHeight, int averageWidth) override {
    if (cr_ == nullptr) return;
    if (font_ == nullptr) font_ = BoldMonospace();
    cairo_set_font_face(cr_, font_);
    // Measured unhinted at a large size, then scaled apart in each direction, as a font is asked
    // for by its cell height and its average width.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    constexpr double kProbe = 1000.0;
    cairo_set_font_size(cr_, kProbe);
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    cairo_text_extents_t text;
    cairo_text_extents(cr_, "0", &text);
    const double cell = font.ascent + font.descent;
    if (cell <= 0 || text.x_advance <= 0) return;
    const double sy = cellHeight * kProbe / cell;
    const double sx = averageWidth * kProbe / text.x_advance;
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, sx, sy);
    cairo_set_font_matrix(cr_, &matrix);
    ascent_ = font.ascent * sy / kProbe;
  }

  void StartDoc(const char*) override {
    if (surface_ != nullptr) return;
    pdf_.clear();
    surface_ = cairo_pdf_surface_create_for_stream(AppendToString, &pdf_, medium_.width * 72.0 / kHundredthsMmPerInch,
                                                   medium_.length * 72.0 / kHundredthsMmPerInch);
    cr_ = cairo_create(surface_);
  }

  void StartPage() override {
    if (cr_ == nullptr) return;
    // Device pixels from the corner of the printable area.
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, medium_.left * 72.0 / kHundredthsMmPerInch, medium_.top * 72.0 / kHundredthsMmPerInch);
    cairo_scale(cr_, kPointsPerPixel, kPointsPerPixel);
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }

  void TextOut(int x, int y, const char* text, size_t length) override {
    if (cr_ == nullptr || length == 0) return;
    const std::string line(text, length);
    cairo_move_to(cr_, x, y + ascent_);
    cairo_show_text(cr_, line.c_str());
  }

  void EndPage() override {
    if (cr_ != nullptr) cairo_show_page(cr_);
  }

  bool EndDoc(std::string* error) override {
    if (surface_ == nullptr) {
      *error = "no document was started";
      return false;
    }
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
      *error = cairo_status_to_string(status);
      return false;
    }
    return Submit(error);
  }

 private:
  static cairo_font_face_t* BoldMonospace() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace:bold"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    return face;
  }

  bool Submit(std::string* error) {
    const size_t slash = queue_.find('/');
    const std::string queue = queue_.substr(0, slash);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), "KELD", 0, nullptr);
    if (job == 0) {
      *error = cupsLastErrorString();
      return false;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, "KELD", CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf_.data(), pdf_.size()) != HTTP_STATUS_CONTINUE) {
      *error = cupsLastErrorString();
      cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
      cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
      return false;
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) != IPP_STATUS_OK) {
      *error = cupsLastErrorString();
      return false;
    }
    return true;
  }

  std::string queue_;
  cups_size_t medium_;
  std::string pdf_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* font_ = nullptr;
  double ascent_ = 0;
};

class CupsPrintSystem : public PrintSystem {
 public:
  std::vector<PrintDestination> Destinations() override {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<PrintDestination> list;
    for (int k = 0; k < count; ++k) {
      const cups_dest_t& d = dests[k];
      const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
      list.push_back(PrintDestination{DestName(d), uri != nullptr ? uri : DestName(d), d.is_default != 0});
    }
    cupsFreeDests(count, dests);
    std::stable_partition(list.begin(), list.end(), [](const PrintDestination& d) { return d.isDefault; });
    return list;
  }

  PageDevice* OpenDevice(const PrintDestination& destination, std::string* error) override {
    cups_dest_t* dest = NamedDest(destination.name);
    if (dest == nullptr) {
      *error = std::string("the printer is not there (") + cupsLastErrorString() + ")";
      return nullptr;
    }
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    cups_size_t medium{};
    const bool known = info != nullptr && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &medium) != 0;
    if (info != nullptr) cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
    if (!known || medium.width <= medium.left + medium.right || medium.length <= medium.top + medium.bottom) {
      *error = std::string("the printer does not tell its paper size (") + cupsLastErrorString() + ")";
      return nullptr;
    }
    return new CupsDevice(destination.name, medium);
  }
};

}  // namespace

PrintSystem* CreateCupsPrintSystem() { return new CupsPrintSystem(); }

}  // namespace platform
