// The C library's fcntl.h as the shared media code uses it on Win32. Every descriptor that code
// opens asks for O_CLOEXEC; on Win32 that is a handle no child inherits, and (the C library opens
// in text mode otherwise) one that passes bytes as they are.
#pragma once
#pragma GCC system_header  // #include_next, a GCC extension, is the point of this file
#include_next <fcntl.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
