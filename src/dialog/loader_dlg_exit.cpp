// SPDX-License-Identifier: MIT
// How the dialog ends: Exit cleans up, the OK action only checks the address.
#include <cstdio>

#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"

// A missing or undeletable page image is no reason to keep the user from leaving.
void CLoaderDlg::OnCancel() {
    std::remove(kPageImageFile);
    m_port.Close();
    m_view.EndDialog(IDCANCEL);
}

// Leaves the page image on disk and the port as it is.
void CLoaderDlg::OnOK() {
    if (UpdateData(true)) {
        m_view.EndDialog(IDOK);
    }
}
