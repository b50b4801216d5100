// SPDX-License-Identifier: MIT
// zentrik.exe: the firmware loader's dialog on the Win32 API. It reads no command line.
#include <windows.h>

#include "win32/loader_app_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    theApp.InitInstance();
    return 0;
}
