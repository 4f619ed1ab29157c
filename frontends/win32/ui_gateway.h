// The Windows user-interface headers for app/win32: <windows.h> through the
// services' gateway, plus the common dialogs that WIN32_LEAN_AND_MEAN leaves out.
// Windows side of the shell seam; no portable file includes this.
#pragma once

#include "services/win32/windows_gateway.h"

#include <commdlg.h>
