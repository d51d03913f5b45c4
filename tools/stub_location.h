// Where keldpack finds the keld program it copies in front of a payload.
#pragma once

#include <string>

namespace keldpack {

// The keld installed for this keldpack (PREFIX/lib/keld/keld beside PREFIX/bin/keldpack), or the
// keld beside it in a build tree; an empty text with the reason in `error` when there is none.
std::string DefaultStubPath(std::string* error);

}  // namespace keldpack
