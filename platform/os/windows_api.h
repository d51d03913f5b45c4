// The Win32 API as the platform layer's Windows files include it: <windows.h> without the macros
// that would rename the layer's own functions of the same names (CreateSemaphore, GetDriveType ...).
#pragma once

#include <windows.h>

#undef CreateSemaphore
#undef GetDriveType
#undef GetModuleFileName
#undef GetVersionEx
#undef MessageBox
#undef PrintDlg
#undef StartDoc
#undef TextOut
