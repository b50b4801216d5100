// SPDX-License-Identifier: MIT
#pragma once
// Icon 128, the chip, as the platform's icon: made at start-up from the same picture the Qt
// program shows, so the program carries one picture of it.

#include <windows.h>

// Null when there is no such icon. The caller destroys it (DestroyIcon).
HICON LoadProgramIcon(int id);
