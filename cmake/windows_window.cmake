# keld.exe's window and printing on Win32 itself (included by cmake/windows_build.cmake): the
# window host on the system's dialog manager, the print dialog and GDI device, and the resources
# (icons, version information, manifest) that windres compiles into the program.
set(KELD_WIN32_WINDOW_SOURCES
  platform/hosts/host_win32.cpp
  platform/printing/page_device_gdi_win32.cpp
  platform/printing/print_dialog_win32.cpp)
# The program's own print dialog and its print system stand where the common print dialog stood on
# Linux only.
list(REMOVE_ITEM KELD_WIN32_NEUTRAL_SOURCES platform/printing/print_dialog.cpp
  platform/printing/printer_factory.cpp platform/printing/printer_unavailable.cpp)

enable_language(RC)
set(KELD_WIN32_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/platform/hosts/win32)
# Windows versions have four parts.
set(KELD_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(KELD_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(KELD_WIN32_MANIFEST ${CMAKE_BINARY_DIR}/keld.exe.manifest)
configure_file(${KELD_WIN32_RESOURCE_DIR}/keld.exe.manifest ${KELD_WIN32_MANIFEST} @ONLY)
configure_file(${KELD_WIN32_RESOURCE_DIR}/keld.rc.in ${CMAKE_BINARY_DIR}/keld.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/keld.rc PROPERTIES
  OBJECT_DEPENDS "${KELD_WIN32_RESOURCE_DIR}/icon100.ico;${KELD_WIN32_RESOURCE_DIR}/icon116.ico;${KELD_WIN32_MANIFEST}")
set(KELD_WIN32_RESOURCES ${CMAKE_BINARY_DIR}/keld.rc)
