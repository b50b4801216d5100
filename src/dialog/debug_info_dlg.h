// SPDX-License-Identifier: MIT
#pragma once
// CDebugInfoDlg: the Debug Info Download dialog of template 132 without a toolkit. It holds the
// COM port with a port object of its own for as long as it is open; each Start asks the
// bootloader for its debug block and stores it in "debug.bin". However it ends, the port is
// released. A DialogView shows it.

#include <string>

#include "dialog/dialog_view.h"
#include "link/serial_port.h"
#include "ops/debug_download.h"

class CDebugInfoDlg : private DebugDownloadUi {
public:
    // `view` shows the dialog and must outlive it.
    explicit CDebugInfoDlg(DialogView& view);

    bool UpdateData(bool saveAndValidate = true);
    // Once the view's controls exist: opens the port and asks for Start.
    bool OnInitDialog();
    void OnStart();
    // Exit (and Enter, as Exit is the default button).
    void OnOK();
    // Esc, and the cancel command that the close box leads to.
    void OnCancel();
    // The close box: lets the port go; the platform then sends the cancel command.
    void OnClose();

    // The port the dialog holds; the caller names it before the dialog runs.
    void SetPortName(const std::string& portName) { m_strPortName = portName; }
    const std::string& PortName() const { return m_strPortName; }
    const CSerialPort& Port() const { return m_port; }
    // The status text as the last exchange left it.
    const std::string& Status() const { return m_strStatus; }

private:
    void ShowStatus(DebugStatus status) override;
    void SetProgress(unsigned position) override;
    void Beep() override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ShowPortMessage(const std::string& text, const std::string& caption,
                         MessageIcon icon) override;

    std::string m_strPortName;
    std::string m_strStatus;
    CSerialPort m_port;
    DialogView& m_view;
    DebugDownloadSession m_session;
};
