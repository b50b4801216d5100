#include "app/loader_app.h"

#include "app/loader_dlg.h"
#include "app/qt_dialog_prompts.h"

CLoaderApp theApp;

bool CLoaderApp::InitInstance() {
    QtDialogPrompts prompts;
    CLoaderDlg dialog(prompts);
    dialog.DoModal();
    return false;
}
