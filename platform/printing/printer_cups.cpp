// The print system on CUPS: destinations, media and jobs through libcups, the pages drawn with
// cairo into one PDF, the face chosen through fontconfig.
//
// Uses: cupsGetDests2 and cupsGetNamedDest (the destinations, the default one first; the port
// shown is the queue's device URI), cupsCopyDestInfo and cupsFindDestDefault (the queue's default
// "media-col": the paper it prints on when a job names none, and its hardware margins; its
// default "media" name through pwgMediaForPWG where the queue gives no collection), cupsCreateJob, cupsStartDocument, cupsWriteRequestData and
// cupsFinishDocument (one job per document, as PDF, one copy: the program repeats the text
// itself); cairo_pdf_surface_create_for_stream (the document is kept in memory until it is
// whole); FcNameParse("monospace:bold"), FcConfigSubstitute, FcFontMatch and
// cairo_ft_font_face_create_for_pattern (the system's default bold monospace face).
// Every step goes through a connection of its own (httpConnect2 to cupsServer) on a thread of its
// own that is given up when the server does not answer in time, so a hung server cannot hold the
// program.
// Left out: the job's options (media, sides, quality stay the queue's defaults), progress of the
// job once the print system has accepted it, and any retry when the server goes away.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <cups/pwg.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printing/printer.h"

namespace platform {

namespace {

// Device pixels per inch: the document is drawn at a printer's usual resolution, so that the
// program's integer arithmetic in pixels keeps its precision.
constexpr int kDotsPerInch = 600;
constexpr double kPointsPerPixel = 72.0 / kDotsPerInch;
constexpr double kHundredthsMmPerInch = 2540.0;
// The margin kept on a side where the device reports less (a PDF queue reports none): a character
// drawn at the very edge would touch the sheet's edge or be lost where a printer cannot reach.
constexpr int kLeastMargin = 500;  // hundredths of a millimetre

// How long the print server may take over one step: listing the printers, describing one, taking
// a job.
constexpr int kAnswerSeconds = 20;

std::string NoAnswer() {
  return std::string("the print server at ") + cupsServer() + " did not answer within " +
         std::to_string(kAnswerSeconds) + " seconds";
}

// One connection to the print server, closed with the object.
class Connection {
 public:
  Connection() {
    errno = 0;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kAnswerSeconds * 1000,
                         nullptr);
    if (http_ == nullptr) connectError_ = errno != 0 ? std::strerror(errno) : "the connection was refused";
  }
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* http() const { return http_; }
  // Why the last request on it failed.
  std::string Why() const {
    if (http_ == nullptr) return std::string("no print server answers at ") + cupsServer() + " (" + connectError_ + ")";
    return cupsLastErrorString();
  }

 private:
  http_t* http_ = nullptr;
  std::string connectError_;
};

// Runs `step` on a thread of its own and waits for it at most kAnswerSeconds. libcups's own time
// limit (httpSetTimeout) does not end a request to a server that accepted the connection and then
// stopped: it waits again. A step not done in time is left to end by itself (`abandoned` tells it
// so), and its result is dropped. False when it did not end in time.
template <typename Result>
bool WithinTimeLimit(std::function<Result(const std::atomic<bool>& abandoned)> step, Result* result) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> abandoned{false};
    Result result{};
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, step = std::move(step)] {
    Result r = step(shared->abandoned);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(r);
    shared->finished = true;
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done.wait_for(lock, std::chrono::seconds(kAnswerSeconds), [&] { return shared->finished; })) {
    shared->abandoned = true;
    return false;
  }
  *result = std::move(shared->result);
  return true;
}

// The destination's name as cupsGetNamedDest takes it: "queue" or "queue/instance".
std::string DestName(const cups_dest_t& dest) {
  std::string name = dest.name;
  if (dest.instance != nullptr) name += std::string("/") + dest.instance;
  return name;
}

cups_dest_t* NamedDest(http_t* http, const std::string& name) {
  const size_t slash = name.find('/');
  const std::string queue = name.substr(0, slash);
  const std::string instance = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  return cupsGetNamedDest(http, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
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

  void StartDoc(const char* name) override {
    if (surface_ != nullptr) return;
    documentName_ = name;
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
    struct Outcome {
      bool sent = false;
      std::string error;
    };
    auto pdf = std::make_shared<std::string>(std::move(pdf_));
    Outcome outcome;
    const bool answered = WithinTimeLimit<Outcome>(
        [queue, pdf, name = documentName_](const std::atomic<bool>& abandoned) {
          Outcome o;
          o.sent = SendJob(queue, name, *pdf, abandoned, &o.error);
          return o;
        },
        &outcome);
    if (!answered) {
      *error = NoAnswer() + "; the document was given up";
      return false;
    }
    *error = outcome.error;
    return outcome.sent;
  }

  // One job on `queue` holding `pdf`. A job created after the caller gave up waiting is cancelled:
  // the user has been told it was not printed.
  static bool SendJob(const std::string& queue, const std::string& name, const std::string& pdf,
                      const std::atomic<bool>& abandoned, std::string* error) {
    Connection server;
    http_t* http = server.http();
    if (http == nullptr) {
      *error = server.Why();
      return false;
    }
    const int job = cupsCreateJob(http, queue.c_str(), name.c_str(), 0, nullptr);
    if (job == 0) {
      *error = server.Why();
      return false;
    }
    if (abandoned || cupsStartDocument(http, queue.c_str(), job, name.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE || abandoned) {
      *error = server.Why();
      cupsFinishDocument(http, queue.c_str());
      cupsCancelJob2(http, queue.c_str(), job, 0);
      return false;
    }
    if (cupsFinishDocument(http, queue.c_str()) != IPP_STATUS_OK) {
      *error = server.Why();
      return false;
    }
    return true;
  }

  std::string queue_;
  cups_size_t medium_;
  std::string pdf_;
  std::string documentName_;  // the job's name, as the print system lists it
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* font_ = nullptr;
  double ascent_ = 0;
};

int IntegerMember(ipp_t* collection, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return attr != nullptr ? ippGetInteger(attr, 0) : 0;
}

// The paper the queue uses for a job that names none. cupsGetDestMediaDefault does not answer
// this: it looks the default's name up among the sizes the queue lists, and a PPD queue lists A4
// as 209.9 by 297.04 mm, which matches no name, so it answers US Letter without margins whatever
// the queue prints on.
bool DefaultMedium(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, cups_size_t* medium) {
  *medium = cups_size_t{};
  // A size the user chose for this destination (lpoptions -o media=...) comes first.
  const char* chosen = cupsGetOption("media", dest->num_options, dest->options);
  if (chosen == nullptr) {
    if (ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col");
        col != nullptr && ippGetValueTag(col) == IPP_TAG_BEGIN_COLLECTION) {
      ipp_t* media = ippGetCollection(col, 0);
      ipp_attribute_t* sizeAttr = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
      if (ipp_t* size = sizeAttr != nullptr ? ippGetCollection(sizeAttr, 0) : nullptr; size != nullptr) {
        medium->width = IntegerMember(size, "x-dimension");
        medium->length = IntegerMember(size, "y-dimension");
        medium->left = IntegerMember(media, "media-left-margin");
        medium->right = IntegerMember(media, "media-right-margin");
        medium->top = IntegerMember(media, "media-top-margin");
        medium->bottom = IntegerMember(media, "media-bottom-margin");
        if (medium->width > 0 && medium->length > 0) return true;
      }
    }
    if (ipp_attribute_t* name = cupsFindDestDefault(http, dest, info, "media"); name != nullptr) {
      chosen = ippGetString(name, 0, nullptr);
    }
  }
  if (chosen == nullptr) return false;
  // The margins of a named size are those the queue lists for it, when it lists it.
  if (cupsGetDestMediaByName(http, dest, info, chosen, CUPS_MEDIA_FLAGS_DEFAULT, medium) != 0) return true;
  pwg_media_t* pwg = pwgMediaForPWG(chosen);
  if (pwg == nullptr) pwg = pwgMediaForLegacy(chosen);
  if (pwg == nullptr) pwg = pwgMediaForPPD(chosen);
  if (pwg == nullptr) return false;
  *medium = cups_size_t{};
  medium->width = pwg->width;
  medium->length = pwg->length;
  return true;
}

struct FoundDestinations {
  std::vector<PrintDestination> list;
  std::string why;  // when the list is empty
};

// The printers the server offers, its default first.
FoundDestinations ListDestinations() {
  FoundDestinations found;
  Connection server;
  if (server.http() == nullptr) {
    found.why = server.Why();
    return found;
  }
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(server.http(), &dests);
  if (count == 0) {
    found.why = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE
                    ? server.Why()
                    : std::string("the print server at ") + cupsServer() + " has no printers";
  }
  for (int k = 0; k < count; ++k) {
    const cups_dest_t& d = dests[k];
    const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
    found.list.push_back(PrintDestination{DestName(d), uri != nullptr ? uri : DestName(d), d.is_default != 0});
  }
  cupsFreeDests(count, dests);
  std::stable_partition(found.list.begin(), found.list.end(), [](const PrintDestination& d) { return d.isDefault; });
  return found;
}

struct DescribedDestination {
  cups_size_t medium{};
  std::string error;  // empty when the printer can be used
};

// The paper of the destination named, inside the margins kept.
DescribedDestination Describe(const std::string& name) {
  DescribedDestination described;
  Connection server;
  if (server.http() == nullptr) {
    described.error = server.Why();
    return described;
  }
  cups_dest_t* dest = NamedDest(server.http(), name);
  if (dest == nullptr) {
    described.error = std::string("the printer is not there (") + server.Why() + ")";
    return described;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(server.http(), dest);
  cups_size_t& medium = described.medium;
  const bool known = info != nullptr && DefaultMedium(server.http(), dest, info, &medium);
  if (info != nullptr) cupsFreeDestInfo(info);
  cupsFreeDests(1, dest);
  medium.left = std::max(medium.left, kLeastMargin);
  medium.right = std::max(medium.right, kLeastMargin);
  medium.top = std::max(medium.top, kLeastMargin);
  medium.bottom = std::max(medium.bottom, kLeastMargin);
  if (!known || medium.width <= medium.left + medium.right || medium.length <= medium.top + medium.bottom) {
    described.error = std::string("the printer does not tell its paper size (") + server.Why() + ")";
  }
  return described;
}

class CupsPrintSystem : public PrintSystem {
 public:
  std::vector<PrintDestination> Destinations() override {
    FoundDestinations found;
    if (!WithinTimeLimit<FoundDestinations>([](const std::atomic<bool>&) { return ListDestinations(); }, &found)) {
      why_ = NoAnswer();
      return {};
    }
    why_ = found.why;
    return found.list;
  }

  PageDevice* OpenDevice(const PrintDestination& destination, std::string* error) override {
    DescribedDestination described;
    const std::string name = destination.name;
    if (!WithinTimeLimit<DescribedDestination>([name](const std::atomic<bool>&) { return Describe(name); },
                                                &described)) {
      *error = NoAnswer();
      return nullptr;
    }
    if (!described.error.empty()) {
      *error = described.error;
      return nullptr;
    }
    return new CupsDevice(destination.name, described.medium);
  }

  std::string WhyNoPrinters() const override { return why_; }

 private:
  std::string why_;
};

}  // namespace

PrintSystem* CreateCupsPrintSystem() { return new CupsPrintSystem(); }

}  // namespace platform
