// The C library's errno.h, with the numbers of the Linux errors the shared media code names and
// Win32's C library lacks (no Win32 call reports them: they only have to compile and differ).
#pragma once
#pragma GCC system_header  // #include_next, a GCC extension, is the point of this file
#include_next <errno.h>
#ifndef ENOMEDIUM
#define ENOMEDIUM 150
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 151
#endif
#ifndef EDQUOT
#define EDQUOT 152
#endif
