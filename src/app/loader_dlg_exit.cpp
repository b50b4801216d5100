// How the dialog ends: Exit cleans up, the OK action only checks the address.
#include <QFile>

#include "app/loader_dlg.h"

void CLoaderDlg::reject() {
    OnCancel();
}

// A missing or undeletable page image is no reason to keep the user from leaving.
void CLoaderDlg::OnCancel() {
    QFile::remove(QString::fromLatin1(kPageImageFile));
    m_port.Close();
    QDialog::reject();
}

// Leaves the page image on disk and the port as it is.
void CLoaderDlg::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}
