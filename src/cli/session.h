// SPDX-License-Identifier: MIT
#pragma once
// A run set up from its options (the targets, the outputs), and the session each target of
// it gets: its own port (traced with -v), link and operation UI, whose boxes, show points and
// progress become events of the run, whichever thread runs it. Check, upload and dump all run
// through here.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli/trace.h"
#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/firmware_upload.h"
#include "ops/link_session.h"

// How the command line enters a bootloader without the wake-up, for the hint after a target
// that did not answer.
constexpr char kCliResetAdvice[] =
    "run it again with --wait-for-reset and press the target's reset when it says so, or with "
    "--reset dtr (or --reset rts) where that line drives its reset";
// The same for a run that already reset the target, or waited for it, in vain.
constexpr char kCliResetAdviceAfterReset[] =
    "press the target's reset while the command waits, and check that the reset reaches the "
    "chip";

// Where human text goes: stdout, or stderr when stdout carries JSON or data.
std::FILE* InfoStream(const RunOptions& options);
// What -v says of the protocol the bootloader speaks: "protocol 1: no tag ...", or the tag's
// level, commands, application section and fastest rate.
std::string ProtocolText(const BootloaderIdentity& identity);
// What -v says of the rate the frames go at: "frames at 921600 baud", with why not faster.
std::string FrameRateText(const FrameRate& rate);

// One target's operation UI.
class TargetUi : public UploadUi {
public:
    // `verbose`: the identity's protocol goes into the trace as well.
    TargetUi(RunReporter& reporter, size_t target, const ResetEntry& reset, bool verbose = false)
        : m_reporter(reporter), m_target(target), m_reset(reset), m_verbose(verbose) {}

    // The port's own boxes and its and the link's stop requests come here too.
    void Bind(CSerialPort& port, CBootloaderLink& link);

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ClearIdentity() override;
    void ShowIdentity(const std::optional<BootloaderIdentity>& identity) override;
    bool StopRequested() override;
    std::string ResetAdvice() const override;
    bool SaysTheResultOnce() const override { return true; }
    ResetEntry ResetEntryAsked() const override { return m_reset; }
    void ShowNotice(const std::string& text) override { m_reporter.Trace(m_target, text); }
    void ShowProgress(const UploadProgress& progress) override;
    void ShowFrameRate(const FrameRate& rate) override;
    void ShowPagesRead(unsigned done, unsigned count) override {
        m_reporter.PagesRead(m_target, done, count);
    }

private:
    RunReporter& m_reporter;
    size_t m_target;
    ResetEntry m_reset;
    bool m_verbose = false;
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

// Everything one target's operation talks through.
class TargetSession {
public:
    TargetSession(const RunOptions& options, RunReporter& reporter, size_t index,
                  const Target& target);

    CSerialPort& Port() { return *m_port; }
    CBootloaderLink& Link() { return m_link; }
    TargetUi& Ui() { return m_ui; }
    RunReporter& Reporter() { return m_reporter; }
    size_t Index() const { return m_index; }

    // Where the operation talks to the target, with a usb:SERIAL port looked up; false after
    // the port error box when it names no single device: then nothing may be opened.
    bool ResolveLink(LinkInputs* inputs);
    // Another port for the same target, traced as this one is (the dump's download port).
    std::unique_ptr<CSerialPort> MakePort() const;

private:
    const RunOptions& m_options;
    RunReporter& m_reporter;
    size_t m_index;
    Target m_target;
    std::unique_ptr<CSerialPort> m_port;
    CBootloaderLink m_link;
    TargetUi m_ui;
};

// A run of `operation` on the targets `options` name, each in a session of its own. `before`
// runs first with the reporter (read the image, say the plan) and may refuse the run after
// saying why through it: then no target starts and each ends failed. Returns the exit code;
// options that name no valid set of targets are a usage error, said on stderr.
int RunOnTargets(Operation operation, const RunOptions& options,
                 const std::function<bool(RunReporter&)>& before,
                 const std::function<TargetEnd(TargetSession&)>& each);
