# Cross-compiling keld.exe on Debian with mingw-w64 (g++-mingw-w64-x86-64-posix): 64-bit Windows,
# the POSIX thread model, so that std::thread and std::mutex work as they do on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELD_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KELD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
