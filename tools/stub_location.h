// Where keldpack finds the keld program it copies in front of a payload.
#pragma once

#include <string>

namespace keldpack {

// The keld beside the running keldpack, or an empty text with the reason in `error`.
std::string DefaultStubPath(std::string* error);

}  // namespace keldpack
