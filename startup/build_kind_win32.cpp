// How keld.exe was built, for the packer to read in the file, as main.cpp records it for Linux.
// ELF keeps that record through --gc-sections by its retain flag; PE has no such flag and the
// linker drops whatever nothing names, so the Windows build names this copy to the linker
// (-Wl,--undefined in cmake/windows_build.cmake).
#include "core/program_version.h"

#ifndef KELD_BUILD_KIND
#define KELD_BUILD_KIND ""
#endif

extern "C" const char keld_build_kind[] = KELD_BUILD_KIND_LEAD KELD_BUILD_KIND;
