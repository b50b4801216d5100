#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/link_options.h"
#include "cli/port_argument.h"
#include "ops/debug_download.h"

namespace {

constexpr int kBarWidth = 30;

struct DumpOptions {
    LinkInputs link;
    std::string output = kDebugFileName;
    bool quiet = false;
};

// The download dialog on a command line: its status line and bar on stdout (one bar redrawn
// in place on a terminal, a line for each new position elsewhere), its failures on stderr.
class CliDownloadUi : public DebugDownloadUi {
public:
    CliDownloadUi(CliUi& cli, bool terminal) : m_cli(cli), m_terminal(terminal) {}

    void WatchSession(const DebugDownloadSession* session) { m_session = session; }

    void ShowStatus(DebugStatus status) override {
        EndBarLine();
        // There is no Start button to press: the command presses it itself.
        if (status == DebugStatus::PressStart) {
            return;
        }
        const char* text = DebugStatusText(status);
        const bool failure =
            status == DebugStatus::NothingReceived || status == DebugStatus::FileNotOpened;
        if (failure) {
            std::fprintf(stderr, "%s\n", text);
        } else if (!m_cli.Quiet()) {
            std::printf("%s\n", text);
        }
        m_downloading = status == DebugStatus::Downloading;
        std::fflush(stdout);
        if (m_downloading) {
            m_printedPosition = 0;
            DrawBar(0);
        }
    }

    void SetProgress(unsigned position) override {
        if (m_downloading) {
            DrawBar(position);
        }
    }

    void Beep() override {
        if (m_terminal && !m_cli.Quiet()) {
            std::fputc('\a', stdout);
            std::fflush(stdout);
        }
    }

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        EndBarLine();
        m_cli.ShowMessage(text, caption, icon);
    }

private:
    void DrawBar(unsigned position) {
        if (m_cli.Quiet()) {
            return;
        }
        if (!m_terminal) {
            if (position != m_printedPosition) {
                std::printf("%u %%\n", position);
                std::fflush(stdout);
                m_printedPosition = position;
            }
            return;
        }
        const int filled = static_cast<int>(position) * kBarWidth / 100;
        const std::string bar =
            std::string(static_cast<size_t>(filled), '#') + std::string(kBarWidth - filled, '-');
        const unsigned long long bytes = m_session != nullptr ? m_session->BytesStored() : 0;
        std::printf("\r[%s] %3u %%  %llu bytes\x1b[K", bar.c_str(), position, bytes);
        std::fflush(stdout);
        m_lineOpen = true;
    }

    void EndBarLine() {
        if (m_lineOpen) {
            std::printf("\n");
            std::fflush(stdout);
            m_lineOpen = false;
        }
    }

    CliUi& m_cli;
    bool m_terminal;
    bool m_downloading = false;
    bool m_lineOpen = false;
    unsigned m_printedPosition = 0;
    const DebugDownloadSession* m_session = nullptr;
};

int RunDump(const DumpOptions& options) {
    std::string device;
    std::string version;
    CSerialPort mainPort;
    CBootloaderLink link(mainPort, device, version);
    CliUi cli(options.quiet);
    cli.Bind(mainPort, link);
    CliDownloadUi ui(cli, isatty(STDOUT_FILENO) != 0);

    LinkInputs inputs = options.link;
    if (!ResolvePortArgument(&inputs, cli)) {
        return 1;
    }
    DebugDownloadResult result = DebugDownloadResult::NothingReceived;
    const bool jumped =
        DumpDebugInfo(inputs, mainPort, link, cli, [&](const std::string& portName) {
            CSerialPort port;
            port.SetMessageSink(cli.PortSink());
            DebugDownloadSession session(port, ui, options.output);
            ui.WatchSession(&session);
            session.Open(portName);
            result = session.Start();
            session.Close();
            ui.WatchSession(nullptr);
            if (result == DebugDownloadResult::FileNotCreated) {
                std::fprintf(stderr, "  %s\n", session.FileError().c_str());
            } else if (result == DebugDownloadResult::Created && !options.quiet) {
                std::printf("%llu bytes in %s\n",
                            static_cast<unsigned long long>(session.BytesStored()),
                            options.output.c_str());
            }
        });
    if (cli.ExitCode() != 0) {
        return cli.ExitCode();
    }
    return jumped && result == DebugDownloadResult::Created ? 0 : 1;
}

}  // namespace

Command AddDumpCommand(CLI::App& app) {
    auto options = std::make_shared<DumpOptions>();
    CLI::App* command = app.add_subcommand(
        "dump", "Wake the target, fetch the bootloader's debug block into a file, start it again");
    AddLinkOptions(*command, options->link);
    command->add_option("-o,--output", options->output, "the file the debug block is written to")
        ->capture_default_str();
    command->add_flag("-q,--quiet", options->quiet, "print errors only");
    return {command, [options] { return RunDump(*options); }};
}
