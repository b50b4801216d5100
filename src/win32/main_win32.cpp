// SPDX-License-Identifier: MIT
// zentrik.exe: the firmware loader's dialog on the Win32 API. It reads no command line.
#include <windows.h>

#include "dialog/loader_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    theApp.InitInstance();
    return 0;
}
