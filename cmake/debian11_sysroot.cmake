# Toolchain: this machine's clang against a Debian 11 root (scripts/debian11-root.sh) as its
# sysroot, so that the program needs no more of the C library than Debian 11 has (glibc 2.31), and
# the C++ runtime and libgcc linked into it are Debian 11's (gcc 10), which ask no more of it.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/debian11_sysroot.cmake -DKELD_SYSROOT=/path/to/root ...
if(NOT KELD_SYSROOT)
  message(FATAL_ERROR "KELD_SYSROOT must name a Debian 11 root (scripts/debian11-root.sh makes one)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELD_SYSROOT)
set(CMAKE_SYSROOT ${KELD_SYSROOT})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${KELD_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config of this machine, reading the root's .pc files.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KELD_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${KELD_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${KELD_SYSROOT}/usr/share/pkgconfig)
# clang's -Os leaves more behind than gcc's; -Oz brings the program every packed file carries back
# to gcc's size. The time goes into zlib, which is not built here.
set(CMAKE_C_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "Flags of a MinSizeRel build")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "Flags of a MinSizeRel build")
