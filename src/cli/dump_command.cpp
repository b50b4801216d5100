// SPDX-License-Identifier: MIT
// The dump as an operation of the run: the wake-up and the jump on the target's session, the
// download dialog between them as lines and progress of that target.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "cli/console.h"
#include "cli/debug_block.h"
#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/session.h"
#include "cli/standard_stream.h"
#include "ops/debug_download.h"
#include "platform/platform_file.h"

namespace {

using LineRole = RunReporter::LineRole;

// The download dialog on a command line: its status line, its bar and its boxes.
class DownloadUi : public DebugDownloadUi {
public:
    DownloadUi(RunReporter& reporter, size_t target, std::string file)
        : m_reporter(reporter), m_target(target), m_file(std::move(file)) {
        Report(false, 0);
    }

    void WatchSession(const DebugDownloadSession* session) { m_session = session; }

    void ShowStatus(DebugStatus status) override {
        m_downloading = status == DebugStatus::Downloading;
        switch (status) {
            case DebugStatus::PressStart:
                return;  // there is no Start button to press: the command presses it itself
            case DebugStatus::Downloading:
                m_reporter.Line(m_target, DebugStatusText(status), LineRole::Plain);
                Report(true, 0);
                return;
            case DebugStatus::FileCreated:
                m_reporter.Line(m_target, DebugStatusText(status), LineRole::Closing);
                return;
            case DebugStatus::NothingReceived:
            case DebugStatus::FileNotOpened:
                break;
        }
        m_reporter.Line(m_target, DebugStatusText(status), LineRole::Problem);
    }

    void SetProgress(unsigned position) override {
        if (m_downloading) {
            m_percent = position;
            Report(true, position);
        }
    }

    // The dialog's warning beep; a terminal's bell at the end of every dump would only annoy.
    void Beep() override {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_reporter.Message(m_target, text, caption, icon);
    }

    bool StopRequested() override { return InterruptRequested(); }

    // What the session stored in the end, whether or not the bar moved for it.
    void Done(uint64_t bytes) { m_reporter.Received(m_target, {false, bytes, m_percent, m_file}); }

private:
    void Report(bool receiving, unsigned percent) {
        const uint64_t bytes = m_session != nullptr ? m_session->BytesStored() : 0;
        m_reporter.Received(m_target, {receiving, bytes, percent, m_file});
    }

    RunReporter& m_reporter;
    size_t m_target;
    std::string m_file;
    bool m_downloading = false;
    unsigned m_percent = 0;
    const DebugDownloadSession* m_session = nullptr;
};

TargetEnd DumpOne(TargetSession& session, const DumpOptions& options) {
    const std::string name = options.fileName.empty() ? options.file : options.fileName;
    DownloadUi ui(session.Reporter(), session.Index(), name);
    LinkInputs inputs;
    if (!session.ResolveLink(&inputs)) {
        return {};
    }
    DebugDownloadResult result = DebugDownloadResult::NothingReceived;
    const auto download = [&](const std::string& portName) {
        const std::unique_ptr<CSerialPort> port = session.MakePort();
        DebugDownloadSession downloadSession(*port, ui, options.file);
        ui.WatchSession(&downloadSession);
        downloadSession.Open(portName);
        result = downloadSession.Start();
        downloadSession.Close();
        ui.WatchSession(nullptr);
        const uint64_t bytes = downloadSession.BytesStored();
        ui.Done(bytes);
        if (result == DebugDownloadResult::FileNotCreated) {
            session.Reporter().Line(session.Index(), "  " + downloadSession.FileError(),
                                    LineRole::Failure);
        } else if (result == DebugDownloadResult::Created) {
            session.Reporter().Line(session.Index(), std::to_string(bytes) + " bytes in " + name,
                                    LineRole::Plain);
        }
    };
    const bool jumped =
        DumpDebugInfo(inputs, session.Port(), session.Link(), session.Ui(), download);
    const bool ok = jumped && result == DebugDownloadResult::Created;
    return {ok                     ? TargetOutcome::Ok
            : InterruptRequested() ? TargetOutcome::Interrupted
                                   : TargetOutcome::Failed,
            false, ""};
}

// The stored block, shown; false after saying why on stderr.
bool Decode(const std::string& path, std::FILE* out) {
    PlatformFile file;
    std::string reason;
    std::vector<uint8_t> block;
    if (file.OpenToRead(path, reason)) {
        uint8_t buffer[4096];
        long got = 0;
        while ((got = file.Read(buffer, sizeof buffer, reason)) > 0 &&
               block.size() <= kMaxDebugBytes) {
            block.insert(block.end(), buffer, buffer + got);
        }
        if (got == 0) {
            reason.clear();
        }
    }
    if (!reason.empty()) {
        std::fflush(out);
        std::fprintf(stderr, "zentrik-cli: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    std::fputs(DescribeDebugBlock(path, block).c_str(), out);
    std::fflush(out);
    return true;
}

// A file of our own in the system's temporary folder, for a block that goes to stdout once
// it is whole.
std::string TemporaryDumpPath() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return (folder / ("zentrik-dump-" + std::to_string(stamp) + "-" +
                      std::to_string(std::random_device{}()) + ".bin"))
        .string();
}

// The stored block on stdout; false after saying why on stderr.
bool CopyToStandardOutput(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::string reason;
    if (!file.good() && !file.eof()) {
        reason = "cannot read it back";
    } else if (WriteStandardOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   &reason)) {
        return true;
    }
    std::fprintf(stderr, "zentrik-cli: the debug block to stdout: %s\n", reason.c_str());
    return false;
}

}  // namespace

int RunDump(const DumpOptions& given) {
    if (!given.decodeFile.empty()) {
        return Decode(given.decodeFile, stdout) ? kExitOk : kExitFailed;
    }
    DumpOptions options = given;
    const bool toStdout = options.file == kStandardStream;
    if (toStdout) {
        if (options.run.json) {
            return ReportUsageError("-o - and --json both write to stdout: give one of them",
                                    true);
        }
        options.run.dataOnStdout = true;
        options.file = TemporaryDumpPath();
        options.fileName = "stdout";
    }
    int code = RunOnTargets(Operation::Dump, options.run, nullptr,
                            [&](TargetSession& session) { return DumpOne(session, options); });
    if (code == kExitOk && options.decode && !Decode(options.file, InfoStream(options.run))) {
        code = kExitFailed;
    }
    if (toStdout) {
        if (code == kExitOk && !CopyToStandardOutput(options.file)) {
            code = kExitFailed;
        }
        std::error_code ignored;
        std::filesystem::remove(options.file, ignored);
    }
    return code;
}
