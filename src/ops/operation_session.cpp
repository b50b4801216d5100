// SPDX-License-Identifier: MIT
#include "ops/operation_session.h"

#include <utility>

#include "ops/labels.h"
#include "ops/messages.h"
#include "ops/operation_ui.h"
#include "ops/reset_entry.h"

namespace {

std::string DeviceName(const BootloaderIdentity& identity) {
    return IdentifiedDeviceName(identity) + ", bootloader " + VersionNumberText(identity.version);
}

// The board a probe found awake, as the box names it; "" for the one addressed.
std::string AwakeBoardName(const CBootloaderLink::AwakeProbe& probe, uint8_t address) {
    if (!probe.identity) {
        return "a bootloader";
    }
    const BootloaderIdentity& identity = *probe.identity;
    if (!identity.Can(tag::kCanAddressSessions)) {
        return "a bootloader (" + DeviceName(identity) + ")";
    }
    if (identity.boardAddress == address) {
        return "";
    }
    if (identity.boardAddress == 0) {
        return "a board without a stored address (" + DeviceName(identity) + ")";
    }
    return "@" + std::to_string(identity.boardAddress) + " (" + DeviceName(identity) + ")";
}

std::string AwakeOnTheLineText(const CBootloaderLink::AwakeProbe& probe, const std::string& board,
                               uint8_t address) {
    std::string why;
    if (!probe.identity) {
        why = " answered before the wake-up, garbled (more than one may be awake)";
    } else if (!probe.identity->Can(tag::kCanAddressSessions)) {
        why = " that does not say its board address answered before the wake-up";
    } else {
        why = " is already in its bootloader";
    }
    const std::string back = probe.identity && probe.identity->Can(tag::kCanAddressSessions) &&
                                     probe.identity->boardAddress != 0
                                 ? "check -a " + std::to_string(probe.identity->boardAddress) +
                                       " starts the "
                                       "application it holds, upload -a " +
                                       std::to_string(probe.identity->boardAddress) + " writes one"
                                 : "-a 0 reaches it when it is the only one awake";
    return board + why + " on this line and would take what is meant for @" +
           std::to_string(address) + ": nothing was woken; bring it back first (" + back + ")";
}

}  // namespace

OperationSession::OperationSession(const LinkInputs& inputs, CSerialPort& port,
                                   CBootloaderLink& link, OperationUi& ui, SessionOutcome& outcome)
    : m_inputs(inputs), m_port(port), m_link(link), m_ui(ui), m_outcome(outcome) {}

bool OperationSession::Open(bool switchRate) {
    if (!m_port.Open(m_inputs.portName)) {
        ShowBox(m_ui, messages::kPortError, m_port.LastError());
        Close();
        return false;
    }
    if (m_inputs.address != 0 && !LineFree()) {
        return false;
    }
    if (m_outcome.woken) {
        // The one addressed, in its bootloader already: at its rate, and nothing to wake.
        return m_port.IsOpen();
    }
    const CBootloaderLink::WakeResult wake = m_link.WakeTarget(m_inputs.wakeBaud, m_inputs.address);
    if (!wake.settings) {
        RefusedBy(LineSettingsBox(wake.settings), wake.settings);
    } else if (!wake.readWait) {
        RefusedBy(messages::kTimeoutsError, wake.readWait);
    }
    m_outcome.woken = wake.sent;
    m_atBootloaderRate = false;
    if (switchRate && m_port.IsOpen()) {
        SwitchToBootloaderRate();
    }
    return m_port.IsOpen();
}

// On a shared line: whether a bootloader is awake there already. True to go on; with the
// port at the bootloader's rate and the outcome woken when it is the one addressed. False
// after the box that names the board found, with the port closed.
bool OperationSession::LineFree() {
    SwitchToBootloaderRate();
    const CBootloaderLink::AwakeProbe probe = m_link.ProbeAwake(kAwakeProbeMs, m_inputs.encrypted);
    if (!probe.heard) {
        return true;
    }
    const std::string board = AwakeBoardName(probe, m_inputs.address);
    if (board.empty()) {
        m_outcome.woken = true;
        return true;
    }
    ShowBox(m_ui, messages::kBoardAwakeOnLine, AwakeOnTheLineText(probe, board, m_inputs.address));
    m_outcome.awakeOnTheLine = board;
    Close();
    return false;
}

void OperationSession::OpenAgain() {
    m_port.Open(m_inputs.portName);
    SwitchToBootloaderRate();
    if (const PortResult wait = m_port.SetReadWait(ReadWait{kReplyTimeoutMs});
        !wait && wait.error != PortError::NotOpen) {
        RefusedBy(messages::kTimeoutsError, wait);
    }
}

void OperationSession::SwitchToBootloaderRate() {
    if (const PortResult settings = ::SwitchToBootloaderRate(m_port); !settings) {
        RefusedBy(LineSettingsBox(settings), settings);
    }
    m_atBootloaderRate = true;
}

// The port's settings refused: its box, and the port closed, so that every transfer after it
// fails at once.
void OperationSession::RefusedBy(const MessageText& box, const PortResult& refused) {
    m_ui.ShowPortMessage(BoxText(box, refused.reason), box.caption, box.icon);
    m_port.Close();
}

LinkResult OperationSession::EnterBootloader() {
    if (!m_ui.ResetEntryAsked().Requested()) {
        return LinkResult{.ok = true};
    }
    if (!m_atBootloaderRate) {
        SwitchToBootloaderRate();
    }
    const LinkResult entry = EnterBootloaderByReset(m_port, m_link, m_ui, m_inputs.encrypted);
    Sent(entry);
    return entry;
}

std::optional<BootloaderIdentity> OperationSession::Identify() {
    m_identify = {};
    if (!m_outcome.woken || !EnterBootloader()) {
        return std::nullopt;
    }
    m_identify = m_link.Identify({.encrypted = m_inputs.encrypted, .address = m_inputs.address});
    Sent(m_identify);
    m_ui.ShowIdentity(m_identify.identity);
    return m_identify.identity;
}

std::string OperationSession::NoAnswerDetail() const {
    return ::NoAnswerDetail(m_inputs, m_port, m_identify, m_ui.ResetAdvice());
}

bool OperationSession::SwitchFrameRate(const BootloaderIdentity& identity, uint32_t cap,
                                       FrameRate& rate, const std::string& then) {
    OperationUi& ui = m_ui;
    rate = SwitchToFastestRate(m_port, m_link, identity, cap, [&rate, &ui](const FrameRate& now) {
        rate = now;
        ui.ShowFrameRate(now);
    });
    m_ui.ShowFrameRate(rate);
    if (!rate.lost) {
        return true;
    }
    ShowBox(m_ui, messages::kNoBootloader,
            "the bootloader did not answer at 9600 baud after a rate switch that did not hold (" +
                rate.fallback + "): the target may still be in its bootloader" + then +
                LastCause(m_port));
    return false;
}

LinkResult OperationSession::Jump() {
    const LinkResult jump = m_link.JumpToApplication();
    Sent(jump);
    m_outcome.jumpAcknowledged = jump.ok;
    return jump;
}

bool OperationSession::StartApplication() {
    if (!Jump()) {
        ShowBox(m_ui, messages::kJumpNotAcknowledged, m_port.LastError());
    }
    return m_outcome.jumpAcknowledged;
}

void OperationSession::EndProgress() {
    if (m_endProgress) {
        std::exchange(m_endProgress, {})();
    }
}

void OperationSession::Close() {
    m_port.Close();
    EndProgress();
}
