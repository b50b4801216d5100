// SPDX-License-Identifier: MIT
#include "ops/debug_download.h"

#include <algorithm>
#include <utility>

#include "link/device_table.h"
#include "link/frame.h"
#include "ops/messages.h"
#include "ops/operation_session.h"

namespace {

void ShowDownloadBox(DebugDownloadUi& ui, const MessageText& message, const std::string& detail) {
    ui.ShowMessage(BoxText(message, detail), message.caption, message.icon);
}

}  // namespace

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

std::optional<AnnouncedLength> AnnouncedDebugLength(const uint8_t* head, size_t count) {
    if (count < 2 || head[0] != kOurDebugHeaderBytes || FindDevice(head[1]) == nullptr) {
        return std::nullopt;
    }
    if (count < kOurDebugEepromSizeAt + 2) {
        return AnnouncedLength{kOurDebugHeaderBytes, false};
    }
    const unsigned eeprom = head[kOurDebugEepromSizeAt] | head[kOurDebugEepromSizeAt + 1] << 8;
    return AnnouncedLength{uint64_t{kOurDebugHeaderBytes} + eeprom, true};
}

bool WakeForDebugDownload(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                          OperationUi& ui) {
    SessionOutcome outcome;
    OperationSession session(inputs, port, link, ui, outcome);
    // Not even switched to 9600: the download opens the port on its own.
    if (!session.Open(false)) {
        return false;
    }
    // The download itself needs no identify: only a reset entry, when asked for, waits here
    // for the bootloader's answer. The download and the jump follow whatever it found.
    if (outcome.woken && !session.EnterBootloader() && !ui.StopRequested()) {
        ShowBox(ui, messages::kNoBootloader, session.NoAnswerDetail());
    }
    return true;
}

bool JumpAfterDebugDownload(const std::string& portName, CSerialPort& port, CBootloaderLink& link,
                            OperationUi& ui) {
    SessionOutcome outcome;
    OperationSession session({.portName = portName}, port, link, ui, outcome);
    session.OpenAgain();
    const bool jumped = !ui.StopRequested() && session.Jump().ok;
    if (ui.StopRequested()) {
        ShowBox(ui, messages::kInterrupted,
                "interrupted: the target stays in its bootloader; reset it or run the dump again");
    } else if (!jumped) {
        ShowBox(ui, messages::kJumpNotAcknowledged, port.LastError());
    }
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
    // A port that did not open shows as its line settings' box. Time-outs are set by each
    // Start before it reads.
    m_port.Open(portName);
    const PortResult settings = m_port.Configure(TargetLine(kBootloaderBaud));
    if (!settings) {
        Refused(LineSettingsBox(settings), settings);
    }
    m_portReady = static_cast<bool>(settings);
    m_ui.ShowStatus(DebugStatus::PressStart);
}

// The port's settings refused: its box, and the port closed, so that every transfer after it
// fails at once.
void DebugDownloadSession::Refused(const MessageText& box, const PortResult& refused) {
    m_ui.ShowPortMessage(BoxText(box, refused.reason), box.caption, box.icon);
    m_port.Close();
}

// A port that is not open refuses its time-outs without a word.
void DebugDownloadSession::SetReadWait(ReadWait wait) {
    if (const PortResult refused = m_port.SetReadWait(wait);
        !refused && refused.error != PortError::NotOpen) {
        Refused(messages::kTimeoutsError, refused);
    }
}

void DebugDownloadSession::Close() {
    m_port.Close();
    m_portReady = false;
}

DebugDownloadResult DebugDownloadSession::Start() {
    m_ui.SetProgress(0);
    m_bytesStored = 0;
    m_fileError.clear();
    DrainInput();
    SetReadWait(ReadWait{kDebugGapTimeoutMs});
    if (!SendRequest()) {
        ShowDownloadBox(m_ui, messages::kDebugRequestError, m_port.LastError());
        return DebugDownloadResult::RequestFailed;
    }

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
    SetReadWait(kReadAtOnce);
    uint8_t dropped = 0;
    for (uint64_t count = 0; count < kMaxDebugBytes && m_port.ReadByte(&dropped); ++count) {
    }
}

// A port that did not open or refused its settings has shown its own box: as in the dialog,
// the download then sends nothing and finds nothing. A ready port that refuses the request (or
// the rest of it) fails it: what did go out is no request the bootloader answers.
bool DebugDownloadSession::SendRequest() {
    return m_port.Write(frame::kDebugRequest) || !m_portReady;
}

DebugDownloadResult DebugDownloadSession::Receive(DebugFile& file) {
    unsigned shown = 0;
    uint8_t byte = 0;
    // A read that fails looks like the pause that ends the block; the port's cause tells them
    // apart.
    const std::string causeBefore = m_port.LastError();
    while (m_port.ReadByte(&byte)) {
        if (m_ui.StopRequested()) {
            return DebugDownloadResult::Interrupted;
        }
        if (!file.WriteByte(byte)) {
            return DebugDownloadResult::WriteFailed;
        }
        if (m_bytesStored < sizeof m_head) {
            m_head[m_bytesStored] = byte;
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
    if (m_port.Lost() || m_port.LastError() != causeBefore) {
        return DebugDownloadResult::PortFailed;
    }
    return m_bytesStored > 0 ? DebugDownloadResult::Created : DebugDownloadResult::NothingReceived;
}

DebugDownloadResult DebugDownloadSession::Finish(DebugFile& file, DebugDownloadResult received) {
    if (received == DebugDownloadResult::WriteFailed) {
        return FailWrite(file);
    }
    if (received == DebugDownloadResult::Interrupted) {
        file.Discard();
        return received;
    }
    if (received == DebugDownloadResult::PortFailed) {
        file.Discard();
        return FailPort(file);
    }
    if (const std::optional<AnnouncedLength> announced = ShortOfAnnounced()) {
        file.Discard();
        return FailShort(*announced, file);
    }
    // Nothing came: an empty file stands for that, but never in place of an older download.
    const bool keepOlder =
        received == DebugDownloadResult::NothingReceived && file.ReplacesExisting();
    if (keepOlder) {
        file.Discard();
    } else if (!file.Commit()) {
        return FailWrite(file);
    }
    m_ui.Beep();
    if (received == DebugDownloadResult::NothingReceived) {
        m_ui.ShowStatus(DebugStatus::NothingReceived);
        return received;
    }
    m_ui.SetProgress(kDebugProgressFull);
    m_ui.ShowStatus(DebugStatus::FileCreated);
    if (received == DebugDownloadResult::TooLong) {
        ShowDownloadBox(m_ui, messages::kDebugTooLong,
                        "The target kept sending; the file keeps the first " +
                            std::to_string(kMaxDebugBytes) + " bytes.");
    }
    return received;
}

// The download stops here, with no beep and the status line as it was: the box says what
// happened and what became of the bytes.
DebugDownloadResult DebugDownloadSession::FailWrite(DebugFile& file) {
    const bool wentOut = file.WritesThrough();
    file.Discard();
    m_fileError = file.LastError();
    const std::string fate = wentOut ? "The file keeps the " + std::to_string(m_bytesStored) +
                                           " bytes received before the failure."
                                     : "The " + std::to_string(m_bytesStored) +
                                           " bytes received were not saved; " + file.Path() +
                                           " was not written.";
    ShowDownloadBox(m_ui, messages::kDebugWriteError, m_fileError + "\n" + fate);
    return DebugDownloadResult::WriteFailed;
}

// A pause in the middle of the block (a busy line, a slow adapter) looks like its end; our
// bootloader's header tells the two apart.
std::optional<AnnouncedLength> DebugDownloadSession::ShortOfAnnounced() const {
    const std::optional<AnnouncedLength> announced =
        AnnouncedDebugLength(m_head, std::min<uint64_t>(m_bytesStored, sizeof m_head));
    if (!announced || m_bytesStored >= announced->bytes) {
        return std::nullopt;
    }
    return announced;
}

// However many bytes came, the rest of the block is lost with the port: nothing is saved.
DebugDownloadResult DebugDownloadSession::FailPort(const DebugFile& file) {
    m_ui.Beep();
    m_ui.ShowStatus(DebugStatus::NothingReceived);
    ShowDownloadBox(m_ui, messages::kDebugIncomplete,
                    "the port failed after " + std::to_string(m_bytesStored) +
                        " bytes: " + m_port.LastError() + "\n" + file.Path() + " was not written");
    return DebugDownloadResult::PortFailed;
}

DebugDownloadResult DebugDownloadSession::FailShort(const AnnouncedLength& announced,
                                                    const DebugFile& file) {
    m_ui.Beep();
    m_ui.ShowStatus(DebugStatus::NothingReceived);
    const std::string expected =
        (announced.exact ? "" : "at least ") + std::to_string(announced.bytes);
    ShowDownloadBox(m_ui, messages::kDebugIncomplete,
                    "the block ended after " + std::to_string(m_bytesStored) +
                        " bytes; its header gives " + expected + " (a pause of " +
                        std::to_string(kDebugGapTimeoutMs) + " ms on the line ends it)\n" +
                        file.Path() + " was not written");
    return DebugDownloadResult::CutShort;
}
