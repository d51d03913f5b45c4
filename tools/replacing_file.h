// keldpack's output file: the platform's replacing file, which keld's image files use too.
#pragma once

#include "platform/os/replacing_file.h"

namespace keldpack {

using platform::ReplacingFile;

}  // namespace keldpack
