// The print system without printers: printing into a file is all that is left.
#include "platform/printing/printer_unavailable.h"

namespace platform {

namespace {

class UnavailablePrintSystem : public PrintSystem {
 public:
  explicit UnavailablePrintSystem(std::string why) : why_(std::move(why)) {}
  std::vector<PrintDestination> Destinations() override { return {}; }
  PageDevice* OpenDevice(const PrintDestination&, std::string* error) override {
    *error = why_;
    return nullptr;
  }
  std::string Unavailable() const override { return "Only printing into a file: " + why_ + "."; }

 private:
  std::string why_;
};

}  // namespace

PrintSystem* CreateUnavailablePrintSystem(const std::string& why) { return new UnavailablePrintSystem(why); }

}  // namespace platform
