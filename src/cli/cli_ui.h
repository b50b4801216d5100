#pragma once
// The command line as an operation's UI: boxes become lines (information on stdout, warnings
// and errors on stderr), show points print the texts that changed, and any warning or error
// makes the run a failure.

#include <string>

#include "link/serial_port.h"
#include "ops/operation_ui.h"

class CliUi : public OperationUi {
public:
    explicit CliUi(bool quiet) : m_quiet(quiet) {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ShowTexts() override;

    // The texts a show point prints, as the dialog's labels would show them.
    void WatchTexts(const std::string* deviceText, const std::string* versionText);
    // Port errors get a line the user can act on (busy port, dialout group).
    void WatchPort(const CSerialPort* port) { m_port = port; }
    // Messages the port shows by itself go through the same channel.
    MessageSink PortSink();

    bool Failed() const { return m_failed; }
    bool Quiet() const { return m_quiet; }

private:
    void PrintIfChanged(const std::string* text, std::string* shown);

    bool m_quiet;
    bool m_failed = false;
    const CSerialPort* m_port = nullptr;
    const std::string* m_deviceText = nullptr;
    const std::string* m_versionText = nullptr;
    std::string m_shownDevice;
    std::string m_shownVersion;
};
