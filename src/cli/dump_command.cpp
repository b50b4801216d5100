// SPDX-License-Identifier: MIT
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli_ui.h"
#include "cli/interrupt.h"
#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/port_argument.h"
#include "cli/progress_bar.h"
#include "cli/run_options.h"
#include "cli/terminal.h"
#include "ops/debug_download.h"
#include "ops/labels.h"

namespace {

// The dump as JSON Lines: the objects of a run of one target, with the dump's own progress
// and result. Writes nothing without --json.
class DumpJson {
public:
    DumpJson(bool enabled, std::string target)
        : m_enabled(enabled), m_target(std::move(target)), m_start(RunClock::now()) {}

    double Seconds() const {
        return std::chrono::duration<double>(RunClock::now() - m_start).count();
    }
    void Start(const LinkInputs& link) {
        Write(Event("start")
                  .Add("operation", "dump")
                  .Add("port", link.portName)
                  .Add("address", unsigned{link.address}));
    }
    void Box(const std::string& text, const std::string& caption, MessageIcon icon) {
        if (icon != MessageIcon::Information) {
            Write(JsonBoxEvent(m_target, Seconds(), text, caption, icon));
            if (m_problem.empty()) {
                m_problem = text.substr(0, text.find('\n'));
            }
        }
    }
    void Progress(uint64_t bytes, unsigned percent) {
        if (percent != m_percent) {
            m_percent = percent;
            Write(Event("progress").Add("bytes_received", bytes).Add("percent", percent));
        }
    }
    void Status(DebugStatus status) {
        if (status == DebugStatus::FileCreated) {
            m_message = DebugStatusText(status);
        } else if ((status == DebugStatus::NothingReceived ||
                    status == DebugStatus::FileNotOpened) &&
                   m_problem.empty()) {
            m_problem = DebugStatusText(status);
        }
    }
    // What kept the JSON lines from stdout ("" when nothing did): such a run has failed.
    const std::string& OutputError() const { return m_outputError; }

    void Finish(bool ok, uint64_t bytes, const std::string& file, int exitCode) {
        const double seconds = Seconds();
        const TargetOutcome outcome =
            ok ? TargetOutcome::Ok
               : (exitCode == kInterruptedExit ? TargetOutcome::Interrupted
                                               : TargetOutcome::Failed);
        Write(Event("result")
                  .Add("result", JsonOutcome(outcome))
                  .Add("ok", ok)
                  .Add("bytes_received", bytes)
                  .Add("file", file)
                  .Add("seconds", seconds, 3)
                  .AddOrNull("message", m_message)
                  .AddOrNull("problem", m_problem));
        Write(JsonEvent("summary", "", Seconds())
                  .Add("targets", std::vector<std::string>{m_target})
                  .Add("ok", ok ? 1u : 0u)
                  .Add("failed", ok ? 0u : 1u)
                  .Add("not_started", 0u)
                  .Add("seconds", seconds, 3)
                  .Add("exit_code", exitCode));
    }

private:
    JsonLine Event(const char* name) const { return JsonEvent(name, m_target, Seconds()); }
    void Write(const JsonLine& line) {
        if (m_enabled && m_outputError.empty() && !WriteJsonLine(stdout, line)) {
            m_outputError =
                std::string("cannot write the JSON lines to stdout: ") + std::strerror(errno);
        }
    }

    bool m_enabled;
    std::string m_target;
    RunClock::time_point m_start;
    unsigned m_percent = ~0u;
    std::string m_message;
    std::string m_problem;
    std::string m_outputError;
};

// The main port's boxes, as text and as JSON.
class DumpUi : public OperationUi {
public:
    DumpUi(CliUi& cli, DumpJson& json, const ResetEntry& reset)
        : m_cli(cli), m_json(json), m_reset(reset) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_cli.ShowMessage(text, caption, icon);
        m_json.Box(text, caption, icon);
    }
    void ClearIdentity() override {}
    void ShowIdentity(const std::optional<BootloaderIdentity>&) override {}
    bool StopRequested() override { return m_cli.StopRequested(); }
    std::string ResetAdvice() const override { return CliResetAdvice(m_reset); }
    ResetEntry ResetEntryAsked() const override { return m_reset; }
    void ShowNotice(const std::string& text) override { m_cli.ShowNotice(text); }

private:
    CliUi& m_cli;
    DumpJson& m_json;
    ResetEntry m_reset;
};

// The download dialog on a command line: its status line and the bar the upload has too (one
// bar redrawn in place on a terminal, a line for each new position elsewhere), its failures on
// stderr.
class CliDownloadUi : public DebugDownloadUi {
public:
    CliDownloadUi(CliUi& cli, DumpJson& json, std::FILE* info, bool terminal)
        : m_cli(cli), m_json(json), m_info(info), m_terminal(terminal), m_bar(info, terminal) {}

    void WatchSession(const DebugDownloadSession* session) { m_session = session; }

    void ShowStatus(DebugStatus status) override {
        m_bar.Finish();
        m_json.Status(status);
        // There is no Start button to press: the command presses it itself.
        if (status == DebugStatus::PressStart) {
            return;
        }
        const char* text = DebugStatusText(status);
        const bool failure =
            status == DebugStatus::NothingReceived || status == DebugStatus::FileNotOpened;
        if (failure) {
            std::fflush(m_info);
            std::fprintf(stderr, "%s\n", text);
        } else if (!m_cli.Quiet()) {
            std::fprintf(m_info, "%s\n", text);
        }
        m_downloading = status == DebugStatus::Downloading;
        std::fflush(m_info);
        if (m_downloading && !m_cli.Quiet()) {
            m_bar.Start(Bytes());
        }
    }

    void SetProgress(unsigned position) override {
        if (!m_downloading) {
            return;
        }
        m_json.Progress(Bytes().bytesDone, position);
        if (!m_cli.Quiet()) {
            m_bar.Update(Bytes(), PercentText(position));
        }
    }

    void Beep() override {
        if (m_terminal && !m_cli.Quiet()) {
            std::fputc('\a', m_info);
            std::fflush(m_info);
        }
    }

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_bar.Finish();
        m_cli.ShowMessage(text, caption, icon);
        m_json.Box(text, caption, icon);
    }

    bool StopRequested() override { return m_cli.StopRequested(); }

private:
    // The block counts towards the size the dialog's bar assumes.
    BarProgress Bytes() const {
        const uint64_t bytes = m_session != nullptr ? m_session->BytesStored() : 0;
        return {bytes, kDebugBlockBytes, std::to_string(bytes) + " bytes"};
    }

    CliUi& m_cli;
    DumpJson& m_json;
    std::FILE* m_info;
    bool m_terminal;
    ProgressBar m_bar;
    bool m_downloading = false;
    const DebugDownloadSession* m_session = nullptr;
};

}  // namespace

int RunDump(const DumpOptions& options) {
    const LinkInputs target{options.run.ports.empty() ? "com1" : options.run.ports.front(),
                            options.run.wakeBaud, options.run.addresses.front()};
    std::FILE* info = InfoStream(options.run);
    CliUi cli(options.run.quiet, info);
    DumpJson json(options.run.json, Target{target.portName, target.address}.Label());
    DumpUi dumpUi(cli, json, options.run.reset);
    const auto trace = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const auto now = [&json] { return json.Seconds(); };

    const std::unique_ptr<CSerialPort> mainPort = MakePort(options.run, trace, now);
    CBootloaderLink link(*mainPort);
    cli.Bind(*mainPort, link);
    mainPort->SetMessageSink(
        [&dumpUi](const std::string& text, const std::string& caption, MessageIcon icon) {
            dumpUi.ShowMessage(text, caption, icon);
        });
    // Trace lines would tear a bar redrawn in place.
    const bool terminal = IsTerminal(info) && options.run.verbose == 0;
    CliDownloadUi ui(cli, json, info, terminal);

    json.Start(target);
    LinkInputs inputs = target;
    DebugDownloadResult result = DebugDownloadResult::NothingReceived;
    uint64_t bytes = 0;
    bool jumped = false;
    if (ResolvePortArgument(&inputs, dumpUi)) {
        jumped = DumpDebugInfo(inputs, *mainPort, link, dumpUi, [&](const std::string& portName) {
            const std::unique_ptr<CSerialPort> port = MakePort(options.run, trace, now);
            port->SetMessageSink([&ui](const std::string& text, const std::string& caption,
                                       MessageIcon icon) { ui.ShowMessage(text, caption, icon); });
            DebugDownloadSession session(*port, ui, options.file);
            ui.WatchSession(&session);
            session.Open(portName);
            result = session.Start();
            session.Close();
            ui.WatchSession(nullptr);
            bytes = session.BytesStored();
            if (result == DebugDownloadResult::FileNotCreated) {
                std::fprintf(stderr, "  %s\n", session.FileError().c_str());
            } else if (result == DebugDownloadResult::Created && !options.run.quiet) {
                std::fprintf(info, "%llu bytes in %s\n", static_cast<unsigned long long>(bytes),
                             options.file.c_str());
            }
        });
    }
    int code = cli.ExitCode();
    if (code == 0 && !(jumped && result == DebugDownloadResult::Created)) {
        code = 1;
    }
    json.Finish(code == 0, bytes, options.file, code);
    if (!json.OutputError().empty()) {
        std::fprintf(stderr, "zentrik-cli: %s\n", json.OutputError().c_str());
        code = code == 0 ? 1 : code;
    }
    return code;
}
