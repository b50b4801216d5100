// SPDX-License-Identifier: MIT
#include "cli/session.h"

#include <cstdlib>
#include <utility>

#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/live_lines.h"
#include "cli/port_argument.h"
#include "cli/text_output.h"
#include "ops/labels.h"
#include "ports/port_list.h"

namespace {

// The ports the options name: those given with -P, else the default port.
bool PortsOf(const RunOptions& options, std::vector<std::string>* ports, std::string* error) {
    if (!options.ports.empty()) {
        *ports = options.ports;
        return true;
    }
    const char* variable = std::getenv(kPortVariable);
    const DefaultPort chosen = ChooseDefaultPort(variable, variable != nullptr && *variable != '\0'
                                                               ? std::vector<SerialPortInfo>{}
                                                               : ListSerialPorts());
    if (chosen.port.empty()) {
        *error = chosen.error;
        return false;
    }
    if (!chosen.notice.empty()) {
        std::fprintf(stderr, "zentrik-cli: %s\n", chosen.notice.c_str());
    }
    *ports = {chosen.port};
    return true;
}

// The targets the options name; false after saying why on stderr (a usage error).
bool TargetsOf(const RunOptions& options, std::vector<Target>* targets) {
    std::string error;
    std::vector<std::string> ports;
    // A port has one DTR and one RTS: wired to the resets of a shared line, the pulse would put
    // every board on it in its bootloader at once, all answering the same frames.
    if (options.reset.line != ResetLine::None && options.addresses.size() > 1) {
        error = "--reset pulses the line of every board on the port: give one address with it";
    }
    if (error.empty() && PortsOf(options, &ports, &error)) {
        for (const std::string& port : ports) {
            error = NetworkPortRefusal(port, options.wakeBaud, options.frameBaud,
                                       options.reset.line != ResetLine::None);
            if (!error.empty()) {
                break;
            }
        }
    }
    if (!error.empty() || ports.empty() ||
        !ListTargets(ports, options.addresses, targets, &error) ||
        !RefusePortAliases(ports, PortDevice, &error)) {
        ReportUsageError(error, options.json);
        return false;
    }
    return true;
}

// The outputs a run of `targets` shows itself on: for one target the lines the command has
// always printed; for several, live lines on a terminal that has room for them, a line an
// event elsewhere; and JSON Lines on stdout when asked.
std::vector<std::unique_ptr<RunRenderer>> RunOutputs(const RunOptions& options,
                                                     const std::vector<Target>& targets) {
    std::vector<std::unique_ptr<RunRenderer>> outputs;
    std::FILE* info = InfoStream(options);
    // Trace lines would tear a line redrawn in place: with -v every line stays where it is.
    const bool terminal = IsTerminal(info) && options.verbose == 0;
    if (targets.size() == 1) {
        outputs.push_back(std::make_unique<ClassicOutput>(info, options.quiet, terminal));
    } else if (terminal && targets.size() + 2 <= TerminalRows(info)) {
        outputs.push_back(std::make_unique<LiveLines>(info, options.quiet, targets));
    } else {
        outputs.push_back(std::make_unique<TargetLines>(info, options.quiet));
    }
    if (options.json) {
        outputs.push_back(std::make_unique<JsonEvents>(stdout));
    }
    return outputs;
}

// A plain port, or with -v one that traces its bytes as lines of the target's.
std::unique_ptr<CSerialPort> NewPort(const RunOptions& options, RunReporter& reporter,
                                     size_t index) {
    std::unique_ptr<CSerialPort> port =
        options.verbose == 0
            ? std::make_unique<CSerialPort>()
            : std::make_unique<TracedPort>(FrameTrace(
                  options.verbose,
                  [&reporter, index](const std::string& line) { reporter.Trace(index, line); },
                  [&reporter] { return reporter.SecondsSinceStart(); }));
    port->SetEchoMode(options.echo ? EchoMode::On : EchoMode::Detect);
    port->SetDirectionControl(options.direction);
    return port;
}

}  // namespace

std::string ProtocolText(const BootloaderIdentity& identity) {
    if (!identity.Tagged()) {
        return "protocol 1: no tag in the answer to 'I'";
    }
    std::string commands;
    for (const auto& [bit, name] :
         {std::pair{tag::kCanWritePageAt, "W"}, std::pair{tag::kCanChecksum, "C"},
          std::pair{tag::kCanSwitchRate, "B"}, std::pair{tag::kCanEraseAhead, "erase ahead"},
          std::pair{tag::kCanReadPage, "R"}, std::pair{tag::kCanSetAddress, "A"}}) {
        if (identity.Can(bit)) {
            commands += (commands.empty() ? "" : " ") + std::string(name);
        }
    }
    return "protocol " + std::to_string(identity.protocolLevel) + ": " +
           (commands.empty() ? "no commands" : commands) + ", application section " +
           std::to_string(identity.applicationSize) + " bytes, up to " +
           std::to_string(identity.fastestRate) + " baud";
}

std::string FrameRateText(const FrameRate& rate) {
    std::string text = "frames at " + std::to_string(rate.baud) + " baud";
    if (!rate.switched) {
        text += " (no switch)";
    }
    if (!rate.fallback.empty()) {
        text += ": " + rate.fallback;
    }
    return text;
}

std::FILE* InfoStream(const RunOptions& options) {
    return options.json || options.dataOnStdout ? stderr : stdout;
}

void TargetUi::Bind(CSerialPort& port, CBootloaderLink& link) {
    port.SetStopQuery([] { return InterruptRequested(); });
    link.OnQueryStop = [] { return InterruptRequested(); };
}

void TargetUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    m_reporter.Message(m_target, text, caption, icon);
}

void TargetUi::ClearIdentity() {
    m_deviceText.clear();
    m_versionText.clear();
    m_reporter.Texts(m_target, m_deviceText, m_versionText, nullptr);
}

void TargetUi::ShowIdentity(const std::optional<BootloaderIdentity>& identity) {
    // The dialog's "Device: unknown" labels tell a terminal nothing its warning does not.
    if (identity) {
        UpdateIdentityLabels(identity, m_deviceText, m_versionText);
    } else {
        m_deviceText.clear();
        m_versionText.clear();
    }
    m_reporter.Texts(m_target, m_deviceText, m_versionText, identity ? &*identity : nullptr);
    if (identity && m_verbose) {
        m_reporter.Trace(m_target, ProtocolText(*identity));
    }
}

bool TargetUi::StopRequested() {
    return InterruptRequested();
}

std::string TargetUi::ResetAdvice() const {
    return m_reset.Requested() ? kCliResetAdviceAfterReset : kCliResetAdvice;
}

void TargetUi::ShowFrameRate(const FrameRate& rate) {
    m_reporter.FrameRate(m_target, rate);
    if (m_verbose) {
        m_reporter.Trace(m_target, FrameRateText(rate));
    }
}

void TargetUi::ShowProgress(const UploadProgress& progress) {
    if (progress.stage == UploadStage::Ready || progress.stage == UploadStage::Sending) {
        m_reporter.Progress(m_target, progress);
    }
}

TargetSession::TargetSession(const RunOptions& options, RunReporter& reporter, size_t index,
                             const Target& target)
    : m_options(options),
      m_reporter(reporter),
      m_index(index),
      m_target(target),
      m_port(NewPort(options, reporter, index)),
      m_link(*m_port),
      m_ui(reporter, index, options.reset, options.verbose > 0) {
    m_ui.Bind(*m_port, m_link);
}

bool TargetSession::ResolveLink(LinkInputs* inputs) {
    *inputs = LinkInputs{m_target.port, m_options.wakeBaud, m_target.address};
    return ResolvePortArgument(inputs, m_ui);
}

std::unique_ptr<CSerialPort> TargetSession::MakePort() const {
    return NewPort(m_options, m_reporter, m_index);
}

int RunOnTargets(Operation operation, const RunOptions& options,
                 const std::function<bool(RunReporter&)>& before,
                 const std::function<TargetEnd(TargetSession&)>& each) {
    std::vector<Target> targets;
    if (!TargetsOf(options, &targets)) {
        return kExitUsage;
    }
    RunReporter reporter(operation, targets, RunOutputs(options, targets));
    if (before && !before(reporter)) {
        return reporter.Summary();
    }
    RunTargets(targets, options.failFast, reporter, [&](size_t index) {
        TargetSession session(options, reporter, index, targets[index]);
        return each(session);
    });
    return reporter.Summary();
}
