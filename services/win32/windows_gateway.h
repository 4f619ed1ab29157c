// The one includer of <windows.h>, for the Windows side of the seam. Every
// Windows-only file includes this instead, so the macros below are set once.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
