# The keld that keldpack embeds and that is installed, built against a Debian 11 root (glibc 2.31,
# gcc 10's C++ runtime linked in) with cmake/debian11_sysroot.cmake, so that packed files start on
# systems as old as that. It takes keld's place in this folder, beside keldpack; this build's own
# keld, which needs this machine's C library, goes to this-glibc/ for the tests that link its parts.
include(ExternalProject)
set(KELD_DEBIAN11_DIR ${CMAKE_BINARY_DIR}/debian11)
ExternalProject_Add(keld_debian11
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${KELD_DEBIAN11_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/debian11_sysroot.cmake
             -DKELD_SYSROOT=${KELD_DEBIAN11_ROOT} -DKELD_STUB_ONLY=ON -DCMAKE_BUILD_TYPE=MinSizeRel
             -DKELD_SANITIZE=OFF -DKELD_LOADABLE_PARTS=ON
             # This machine's static zlib, not Debian 11's 1.2.11: its CRC-32 takes a fraction of
             # the time over a large medium, and it asks nothing of the C library that 2.31 lacks
             # (the glibc versions test sees to that); its interface is the same.
             -DZLIB_LIBRARY_RELEASE=${ZLIB_LIBRARY_RELEASE}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${KELD_DEBIAN11_DIR} --target keld
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELD_DEBIAN11_DIR}/keld ${CMAKE_BINARY_DIR}/keld
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/keld)
set_target_properties(keld PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/this-glibc)
add_dependencies(keldpack keld_debian11)
set(KELD_SHIPPED_STUB ${CMAKE_BINARY_DIR}/keld)
# The loadable parts as built, for the check of the C library versions they ask for.
set(KELD_SHIPPED_PARTS ${KELD_DEBIAN11_DIR}/parts/window-host.part.so ${KELD_DEBIAN11_DIR}/parts/printer.part.so)
set(KELD_INSTALLED_STUB_TARGET "")
