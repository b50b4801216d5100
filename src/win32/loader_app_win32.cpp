// SPDX-License-Identifier: MIT
#include "dialog/loader_app.h"

#include <windows.h>

#include <commctrl.h>

#include "win32/win32_loader_dlg.h"

CLoaderApp theApp;

// The progress bar and the up-down control are common controls, registered here.
bool CLoaderApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    Win32LoaderDlg dialog;
    dialog.DoModal();
    return false;
}
