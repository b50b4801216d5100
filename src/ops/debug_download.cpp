#include "ops/debug_download.h"

#include <algorithm>
#include <utility>

#include "link/frame.h"
#include "ops/messages.h"

const char* DebugStatusText(DebugStatus status) {
    switch (status) {
        case DebugStatus::PressStart:
            return messages::kDebugPressStart;
        case DebugStatus::Downloading:
            return messages::kDebugDownloading;
        case DebugStatus::FileCreated:
            return messages::kDebugFileCreated;
        case DebugStatus::NothingReceived:
            return messages::kDebugNothingReceived;
        case DebugStatus::FileNotOpened:
            return messages::kDebugFileNotOpened;
    }
    return "";
}

unsigned DebugProgressPosition(uint64_t bytesStored) {
    const uint32_t position = static_cast<uint32_t>(bytesStored) * 100u / kDebugBlockBytes;
    return std::min<unsigned>(position, kDebugProgressFull);
}

bool WakeForDebugDownload(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                          OperationUi& ui) {
    if (!port.Open(inputs.portName)) {
        ShowBox(ui, messages::kPortError, port.LastError());
        port.Close();
        return false;
    }
    link.WakeTarget(WakeBaudFromText(inputs.wakeBaudText), inputs.address);
    // A port that refused its settings has shown its own box and closed: nothing was woken.
    const bool woken = port.IsOpen();
    // The download opens the port on its own, so nothing stays open here, not even at 9600.
    port.Close();
    return woken;
}

bool JumpAfterDebugDownload(const std::string& portName, CSerialPort& port, CBootloaderLink& link,
                            OperationUi& ui) {
    // An open that fails shows as Configure's own box; the jump then fails at once.
    port.Open(portName);
    // The time-outs are only stored, so setting them after the settling pause changes nothing.
    SwitchToBootloaderRate(port);
    port.SetTimeouts(0, kReplyTimeoutMs, 0, 0, 0);
    const bool jumped = !ui.StopRequested() && link.JumpToApplication();
    if (ui.StopRequested()) {
        ShowBox(ui, messages::kInterrupted,
                "interrupted: the target stays in its bootloader; reset it or run the dump again");
    } else if (!jumped) {
        ShowBox(ui, messages::kJumpNotAcknowledged, PortCause(port));
    }
    port.Close();
    return jumped;
}

bool DumpDebugInfo(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                   OperationUi& ui, const std::function<void(const std::string&)>& download) {
    if (!WakeForDebugDownload(inputs, port, link, ui)) {
        return false;
    }
    download(inputs.portName);
    return JumpAfterDebugDownload(inputs.portName, port, link, ui);
}

DebugDownloadSession::DebugDownloadSession(CSerialPort& port, DebugDownloadUi& ui,
                                           std::string filePath)
    : m_port(port), m_ui(ui), m_filePath(std::move(filePath)) {}

void DebugDownloadSession::Open(const std::string& portName) {
    m_port.Open(portName);
    // Time-outs are set by each Start before it reads.
    ConfigureTargetLine(m_port, kBootloaderBaud);
    m_ui.ShowStatus(DebugStatus::PressStart);
}

void DebugDownloadSession::Close() {
    m_port.Close();
}

DebugDownloadResult DebugDownloadSession::Start() {
    m_ui.SetProgress(0);
    m_bytesStored = 0;
    m_fileError.clear();
    DrainInput();
    m_port.SetTimeouts(0, kDebugGapTimeoutMs, 0, 0, 0);
    SendRequest();

    // Only now the file: a request that cannot be stored has gone out all the same, and its
    // reply waits in the input until the next Start drains it.
    DebugFile file;
    if (!file.Create(m_filePath)) {
        m_fileError = file.LastError();
        m_ui.Beep();
        m_ui.ShowStatus(DebugStatus::FileNotOpened);
        return DebugDownloadResult::FileNotCreated;
    }
    m_ui.ShowStatus(DebugStatus::Downloading);
    const DebugDownloadResult received = Receive(file);
    return Finish(file, received);
}

// Whatever came before the request (a late reply, line noise) is not part of the block.
void DebugDownloadSession::DrainInput() {
    m_port.SetTimeouts(MAXDWORD, 0, 0, 0, 0);
    uint8_t dropped = 0;
    for (uint64_t count = 0; count < kMaxDebugBytes && m_port.ReadByte(&dropped); ++count) {
    }
}

void DebugDownloadSession::SendRequest() {
    for (const uint8_t byte : frame::kDebugRequest) {
        m_port.WriteByte(byte);
    }
}

DebugDownloadResult DebugDownloadSession::Receive(DebugFile& file) {
    unsigned shown = 0;
    uint8_t byte = 0;
    while (m_port.ReadByte(&byte)) {
        if (!file.WriteByte(byte)) {
            return DebugDownloadResult::WriteFailed;
        }
        m_bytesStored = file.Position();
        const unsigned position = DebugProgressPosition(m_bytesStored);
        if (position != shown) {
            m_ui.SetProgress(position);
            shown = position;
        }
        if (m_bytesStored >= kMaxDebugBytes) {
            return DebugDownloadResult::TooLong;
        }
    }
    return m_bytesStored > 0 ? DebugDownloadResult::Created : DebugDownloadResult::NothingReceived;
}

DebugDownloadResult DebugDownloadSession::Finish(DebugFile& file, DebugDownloadResult received) {
    const bool closed = file.Close();
    if (received == DebugDownloadResult::WriteFailed || !closed) {
        // The download stops here, with no beep and the status line as it was: the box says
        // what happened and what the file still holds.
        m_fileError = file.LastError();
        m_ui.ShowMessage(std::string(messages::kDebugWriteError.text) + "\n" + m_fileError +
                             "\nThe file keeps the " + std::to_string(m_bytesStored) +
                             " bytes received before the failure.",
                         messages::kDebugWriteError.caption, messages::kDebugWriteError.icon);
        return DebugDownloadResult::WriteFailed;
    }
    m_ui.Beep();
    if (received == DebugDownloadResult::NothingReceived) {
        m_ui.ShowStatus(DebugStatus::NothingReceived);
        return received;
    }
    m_ui.SetProgress(kDebugProgressFull);
    m_ui.ShowStatus(DebugStatus::FileCreated);
    if (received == DebugDownloadResult::TooLong) {
        m_ui.ShowMessage(std::string(messages::kDebugTooLong.text) + "\nThe target kept sending; " +
                             "the file keeps the first " + std::to_string(kMaxDebugBytes) +
                             " bytes.",
                         messages::kDebugTooLong.caption, messages::kDebugTooLong.icon);
    }
    return received;
}
