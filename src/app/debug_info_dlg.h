#pragma once
// CDebugInfoDlg: the Debug Info Download dialog of template 132. It holds the COM port with a
// port object of its own for as long as it is open; each Start asks the bootloader for its
// debug block and stores it in "debug.bin". However it ends, the port is released.

#include <QDialog>
#include <string>

#include "app/dialog_prompts.h"
#include "app/template_builder.h"
#include "link/serial_port.h"
#include "ops/debug_download.h"

class QProgressBar;

class CDebugInfoDlg : public QDialog, private DebugDownloadUi {
    Q_OBJECT

public:
    // `prompts` shows the boxes of the dialog and of its port and must outlive it.
    explicit CDebugInfoDlg(DialogPrompts& prompts, QWidget* parent = nullptr);

    // Makes the controls from template 132 and opens the port (OnInitDialog); DoModal does
    // this itself.
    void Create();
    int DoModal();

    bool UpdateData(bool saveAndValidate = true);
    bool OnInitDialog();
    void OnStart();

    QWidget* GetDlgItem(int id) const { return m_controls.Item(id); }

    std::string m_strPortName;  // set by the caller before the dialog runs
    QProgressBar* m_progress = nullptr;
    std::string m_strStatus;
    CSerialPort m_port;

public slots:
    // Exit (and Enter, as Exit is the default button).
    void accept() override;
    // Esc.
    void reject() override;

protected:
    // The close box.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowStatus(const std::string& text) override;
    void SetProgress(unsigned position) override;
    void Beep() override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;

    DialogPrompts& m_prompts;
    DebugDownloadSession m_session;
    DialogControls m_controls;
    bool m_bCreated = false;
};
