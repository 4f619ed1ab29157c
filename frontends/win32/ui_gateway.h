// The Windows user-interface headers for frontends/win32: <windows.h> through the
// services' gateway, plus the common dialogs that WIN32_LEAN_AND_MEAN leaves out.
// Windows side of the shell seam; no portable file includes this.
#pragma once

// <windows.h> comes first: every other Windows header needs it.
// clang-format off
#include "services/win32/windows_gateway.h"

#include <commdlg.h>
// clang-format on
