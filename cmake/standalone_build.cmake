# Beside a build whose keld links its window host directly (the sanitizer build, which needs the
# sanitizers' shared runtimes anyway), the restorer as it ships: a size-optimised build of keld and
# keldpack in standalone/, for the tests that run a self-restoring file as its users get it.
include(ExternalProject)
set(KELD_STANDALONE_DIR ${CMAKE_BINARY_DIR}/standalone)
ExternalProject_Add(keld_standalone
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${KELD_STANDALONE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=MinSizeRel -DKELD_SANITIZE=OFF -DKELD_LOADABLE_PARTS=ON
             -DKELD_DEBIAN11_ROOT=${KELD_DEBIAN11_ROOT}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${KELD_STANDALONE_DIR} --target keld keldpack
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
