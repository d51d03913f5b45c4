# The Windows build: keld.exe alone (keldpack and the tests run on Linux), cross-compiled with
# mingw-w64 (cmake/mingw-w64-x86_64.cmake, scripts/build-windows.sh). The same system code as on
# Linux; under it the platform layer's system-neutral files and the Win32 twins of the Linux ones.
#
# The window host and the printer: cmake/windows_window.cmake, when present, sets
# KELD_WIN32_WINDOW_SOURCES (the window host on the system's dialog manager, the printer on
# PrintDlg and GDI) and KELD_WIN32_RESOURCES (icon, version, manifest); without it keld.exe has
# the console host alone and prints only into files.

# The packer's compressors stay with keldpack.
set(KELD_WIN32_CORE_SOURCES ${KELD_CORE_SOURCES})
list(REMOVE_ITEM KELD_WIN32_CORE_SOURCES payload/payload_writer.cpp payload/smallest_deflate.cpp)
# Every platform file that is not Linux's own.
set(KELD_WIN32_NEUTRAL_SOURCES ${KELD_PLATFORM_SOURCES})
list(FILTER KELD_WIN32_NEUTRAL_SOURCES EXCLUDE REGEX "_(linux|posix|iconv)(_[a-z]+)?\\.cpp$")
# The emulated family switch (KELD_SYSTEM) is Linux's: a 64-bit Windows program always runs on NT.
list(REMOVE_ITEM KELD_WIN32_NEUTRAL_SOURCES platform/os/system_info.cpp)
set(KELD_WIN32_PLATFORM_SOURCES
  platform/hosts/console_terminal_win32.cpp
  platform/hosts/display_lost_win32.cpp
  platform/media/drives_win32.cpp
  platform/media/media_win32.cpp
  platform/media/volume_open_win32.cpp
  platform/media/volume_win32.cpp
  platform/os/append_file_win32.cpp
  platform/os/codepage_win32.cpp
  platform/os/own_file_win32.cpp
  platform/os/posix_calls_win32.cpp
  platform/os/program_arguments_win32.cpp
  platform/os/background_writer_win32.cpp
  platform/os/replacing_file_win32.cpp
  platform/os/standard_streams_win32.cpp
  platform/os/sync_win32.cpp
  platform/os/system_error_text_win32.cpp
  platform/os/system_info_win32.cpp
  platform/os/utf16_win32.cpp
  platform/os/whole_io_win32.cpp)
set(KELD_WIN32_WINDOW_SOURCES "")
set(KELD_WIN32_RESOURCES "")
include(${CMAKE_SOURCE_DIR}/cmake/windows_window.cmake OPTIONAL RESULT_VARIABLE KELD_WIN32_WINDOW_FILE)
if(NOT KELD_WIN32_WINDOW_FILE)
  set(KELD_WIN32_WINDOW_SOURCES platform/hosts/host_window_none.cpp platform/printing/printer_none.cpp)
endif()

add_library(keldcore STATIC ${KELD_WIN32_CORE_SOURCES} ${KELD_WIN32_NEUTRAL_SOURCES}
  ${KELD_WIN32_PLATFORM_SOURCES})
target_include_directories(keldcore PUBLIC ${CMAKE_SOURCE_DIR})
# The POSIX calls that the shared media backends make, carried out by Win32 (posix_calls_win32.cpp).
target_include_directories(keldcore PRIVATE ${CMAKE_SOURCE_DIR}/platform/os/posix_win32)
# UTF-16 Win32 calls throughout; the system's headers without their min and max macros; 64-bit
# file offsets in the C library's calls.
target_compile_definitions(keldcore PUBLIC KELD_VERSION="${PROJECT_VERSION}"
  PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 _FILE_OFFSET_BITS=64)
target_link_libraries(keldcore PUBLIC ZLIB::ZLIB)
# GCC's PE output puts a zero-filled array that has a data section of its own into .data, bytes in
# the file (the job's 256 KiB read buffer alone), where .bss costs nothing: functions only.
target_compile_options(keldcore PUBLIC -fno-data-sections)
# Nothing in the program throws or catches, and it asks no object for its type: without the
# exception tables, the unwind data that only a thrown exception would walk, and the type
# descriptions (std::function's among them) every copy of a self-restoring file is smaller. The
# runtime's faults and a failed allocation end in std::terminate() where they happen, with no
# exception to carry through these frames (runtime_faults_win32.cpp).
target_compile_options(keldcore PUBLIC -fno-exceptions -fno-asynchronous-unwind-tables -fno-rtti)
# GCC's -Oz, smaller than -Os where that is a matter of instruction choice (constants loaded by
# push and pop rather than by a longer move).
target_compile_options(keldcore PUBLIC $<$<CONFIG:MinSizeRel>:-Oz>)

# The terminate handler goes into the program itself, ahead of the runtime's verbose one and the
# symbol demangler that comes with it.
add_executable(keld startup/main.cpp startup/build_kind_win32.cpp platform/os/terminate_handler.cpp
  platform/os/runtime_faults_win32.cpp ${KELD_WIN32_WINDOW_SOURCES}
  ${KELD_WIN32_RESOURCES})
target_link_libraries(keld PRIVATE keldcore)
# main.cpp asks ELF to retain its build-kind record; PE has no such flag (build_kind_win32.cpp).
set_source_files_properties(startup/main.cpp PROPERTIES COMPILE_OPTIONS -Wno-attributes)
target_compile_definitions(keld PRIVATE KELD_BUILD_KIND="${KELD_BUILD_KIND}"
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# One file that runs wherever it is copied: the C++ runtime, libgcc and winpthread linked in, so
# that it imports only the system's DLLs. A program of the windows subsystem, as a file meant to be
# double-clicked is: no console window of its own; the console host uses the standard handles it was
# given, or the console of the command prompt that started it (standard_streams_win32.cpp).
target_link_options(keld PRIVATE -static -mwindows -Wl,--undefined=keld_build_kind)
if(KELD_BUILD_KIND STREQUAL "release")
  target_link_options(keld PRIVATE -Wl,--gc-sections -s)
endif()
target_link_libraries(keld PRIVATE user32 gdi32 comdlg32 winspool advapi32 shell32)
