// SPDX-License-Identifier: MIT
#include "dialog/loader_app.h"

#include "app/qt_dialog_prompts.h"
#include "app/qt_loader_dlg.h"

CLoaderApp theApp;

bool CLoaderApp::InitInstance() {
    QtDialogPrompts prompts;
    QtLoaderDlg dialog(prompts);
    dialog.DoModal();
    return false;
}
