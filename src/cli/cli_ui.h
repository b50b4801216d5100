// SPDX-License-Identifier: MIT
#pragma once
// The command line as an operation's UI: boxes become lines (information on stdout, warnings
// and errors on stderr), show points print the texts that changed, any warning or error
// makes the run a failure, and Ctrl-C asks the operation to stop.

#include <cstdio>
#include <string>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/operation_ui.h"

// How the command line enters a bootloader without the wake-up, for the hint after a target
// that did not answer.
constexpr char kCliResetAdvice[] =
    "use --wait-for-reset and press the target's reset, or --reset dtr|rts where that line "
    "drives its reset";
// The same for a run that already reset the target, or waited for it, in vain.
constexpr char kCliResetAdviceAfterReset[] =
    "press the target's reset while the command waits, and check that the reset reaches the "
    "chip";
inline const char* CliResetAdvice(const ResetEntry& asked) {
    return asked.Requested() ? kCliResetAdviceAfterReset : kCliResetAdvice;
}

class CliUi : public OperationUi {
public:
    // Information and the texts go to `info`: stdout, or stderr when stdout carries JSON.
    explicit CliUi(bool quiet, std::FILE* info = stdout) : m_quiet(quiet), m_info(info) {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    // A dump identifies nothing; check and upload label through their targets' UIs.
    void ClearIdentity() override {}
    void ShowIdentity(const std::optional<BootloaderIdentity>&) override {}
    bool StopRequested() override;
    std::string ResetAdvice() const override { return kCliResetAdvice; }
    void ShowNotice(const std::string& text) override;

    // Prints the watched texts that changed, as the dialog's labels would show them.
    void ShowTexts();
    void WatchTexts(const std::string* deviceText, const std::string* versionText);
    // Messages the port shows by itself go through the same channel.
    MessageSink PortSink();
    // The port's boxes, the link's show points and its stop requests, all through here.
    void Bind(CSerialPort& port, CBootloaderLink& link);

    bool Failed() const { return m_failed; }
    // 0 success, 1 any warning or error, 130 interrupted.
    int ExitCode() const;
    bool Quiet() const { return m_quiet; }

private:
    void PrintIfChanged(const std::string* text, std::string* shown);

    bool m_quiet;
    std::FILE* m_info;
    bool m_failed = false;
    const std::string* m_deviceText = nullptr;
    const std::string* m_versionText = nullptr;
    std::string m_shownDevice;
    std::string m_shownVersion;
};
