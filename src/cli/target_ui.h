// SPDX-License-Identifier: MIT
#pragma once
// One target's operation UI: its boxes, show points and progress become events of the run,
// whichever thread runs it.

#include <string>

#include "cli/cli_ui.h"
#include "cli/run_reporter.h"
#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/firmware_upload.h"

class TargetUi : public UploadUi {
public:
    TargetUi(RunReporter& reporter, size_t target) : m_reporter(reporter), m_target(target) {}

    // The port's own boxes, the link's show points and its stop requests come here too.
    void Bind(CSerialPort& port, CBootloaderLink& link);

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ClearIdentity() override;
    void ShowIdentity(const std::optional<BootloaderIdentity>& identity) override;
    bool StopRequested() override;
    std::string ResetAdvice() const override { return CliResetAdvice(m_reset); }
    void AskForReset(const ResetEntry& entry) { m_reset = entry; }
    ResetEntry ResetEntryAsked() const override { return m_reset; }
    void ShowNotice(const std::string& text) override { m_reporter.Trace(m_target, text); }
    void ShowProgress(const UploadProgress& progress) override;

private:
    RunReporter& m_reporter;
    size_t m_target;
    ResetEntry m_reset;
    // The dialog's labels, as the lines of a log repeat them.
    std::string m_deviceText;
    std::string m_versionText;
};

// The run's own boxes, shown before any target has started (a file that cannot be sent).
class RunUi : public OperationUi {
public:
    explicit RunUi(RunReporter& reporter) : m_reporter(reporter) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_reporter.RunMessage(text, caption, icon);
    }
    void ClearIdentity() override {}
    void ShowIdentity(const std::optional<BootloaderIdentity>&) override {}

private:
    RunReporter& m_reporter;
};
