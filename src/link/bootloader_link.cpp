// SPDX-License-Identifier: MIT
#include "link/bootloader_link.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "link/frame.h"

void platform::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CBootloaderLink::Notify(const std::function<void()>& hook) const {
    if (hook) {
        hook();
    }
}

bool CBootloaderLink::SendFrame(uint8_t code) {
    uint8_t length = 0;
    if (code == frame::kIdentify) {
        length = 1;
        m_txFrame[3] = (OnQueryEncryption && OnQueryEncryption()) ? 0x01 : 0x00;
    } else if (code == frame::kWritePage) {
        length = m_pageSize;  // WritePage has put the page in place
    }
    return SendPrepared(code, length);
}

bool CBootloaderLink::SendPrepared(uint8_t code, uint8_t length, bool flush) {
    m_txFrame[0] = frame::kStart;
    m_txFrame[1] = code;
    m_txFrame[2] = length;
    // The frame goes out from a copy with its checksum behind the data: in the frame buffer
    // a follow-up frame between two page frames would write it over the page's first byte.
    const size_t size = frame::kOverhead + length;
    uint8_t wire[sizeof m_txFrame];
    std::memcpy(wire, m_txFrame, size - 1);
    wire[size - 1] = frame::Checksum(code, length, m_txFrame + 3);

    if (flush) {
        FlushInput();
    }
    Notify(OnTxActivity);
    // One write: a USB adapter's driver makes each write a transfer of its own, a network
    // port a packet.
    m_bLastFrameUnsent = !m_port.Write({wire, size});
    return !m_bLastFrameUnsent;
}

void CBootloaderLink::FlushInput() {
    m_port.SetTimeouts(MAXDWORD, 0, 0, 0, 0);
    uint8_t dropped = 0;
    while (m_port.ReadByte(&dropped)) {
    }
    m_port.SetTimeouts(0, m_replyTimeoutMs, 0, 0, 0);
}

uint8_t CBootloaderLink::ReceiveReply() {
    enum class State { WaitStart, ReadCode, ReadLength, ReadData, ReadChecksum };
    State state = State::WaitStart;
    bool startSeen = false;
    int skipped = 0;
    uint8_t code = 0;
    uint8_t length = 0;
    uint8_t sum = 0;
    unsigned index = 0;

    uint8_t byte = 0;
    m_lastReplyHeard = false;
    while (m_port.ReadByte(&byte)) {
        Notify(OnRxActivity);
        m_lastReplyHeard = true;
        switch (state) {
            case State::WaitStart:
                if (byte == frame::kStart) {
                    startSeen = true;
                    state = State::ReadCode;
                } else if (++skipped >= kMaxSkippedBytes) {
                    return REPLY_NONE;  // a babbling line: give the caller its failed try
                }
                break;
            case State::ReadCode:
                code = byte;
                sum = byte;
                state = State::ReadLength;
                break;
            case State::ReadLength:
                length = byte;
                m_rxLength = byte;
                sum = static_cast<uint8_t>(sum + byte);
                index = 0;
                state = length == 0 ? State::ReadChecksum : State::ReadData;
                break;
            case State::ReadData:
                if (index < sizeof m_rxData) {
                    m_rxData[index] = byte;
                }
                if (code == tag::kPageReply) {
                    m_rxPage[index] = byte;  // index < 255: the length byte bounds it
                }
                sum = static_cast<uint8_t>(sum + byte);
                ++index;
                if (index == length) {
                    state = State::ReadChecksum;
                }
                break;
            case State::ReadChecksum:
                return byte == sum ? code : uint8_t{REPLY_BADSUM};
        }
    }
    return startSeen ? REPLY_INCOMPLETE : REPLY_NONE;
}

bool CBootloaderLink::SendWakeUp(uint8_t address) {
    std::vector<uint8_t> bytes = {frame::kWakeEscape};
    if (address == 0) {
        const std::string_view keyword = frame::kWakeKeyword;
        bytes.insert(bytes.end(), keyword.begin(), keyword.end());
    } else {
        bytes.push_back(frame::kWakeAddressed);
        bytes.push_back(static_cast<uint8_t>('0' + address / 100));
        bytes.push_back(static_cast<uint8_t>('0' + address % 100 / 10));
        bytes.push_back(static_cast<uint8_t>('0' + address % 10));
    }
    // Out now, in one write, so that the pause after it is a pause on the line.
    return m_port.Write(bytes);
}

bool ConfigureTargetLine(CSerialPort& port, uint32_t baudRate) {
    return port.Configure(baudRate, 8, false, NOPARITY, ONESTOPBIT);
}

bool CBootloaderLink::WakeTarget(uint32_t wakeBaud, uint8_t address) {
    m_replyTimeoutMs = kReplyTimeoutMs;
    OnLineAstray = nullptr;
    OnRepeatedFailure = nullptr;
    ConfigureTargetLine(m_port, wakeBaud);
    m_port.SetTimeouts(0, m_replyTimeoutMs, 0, 0, 0);
    Notify(OnTxActivity);
    const bool sent = SendWakeUp(address);
    platform::Sleep(kWakeUpPauseMs);
    return sent;
}

std::optional<BootloaderIdentity> CBootloaderLink::Identify(uint8_t address) {
    bool answered = false;
    m_bIdentifyRefused = false;
    m_sessionRefusedBy.reset();
    for (int attempt = 0; attempt < kIdentifyTries && !answered && !StopRequested(); ++attempt) {
        if (!SendFrame(frame::kIdentify)) {
            break;
        }
        const uint8_t reply = ReceiveReply();
        answered = reply == REPLY_INFO;
        m_bIdentifyRefused |= reply == REPLY_NAK;
    }
    if (!answered) {
        return std::nullopt;
    }
    BootloaderIdentity identity = IdentityFromReply();
    // Only once the tag has shown our bootloader does a frame of ours go out.
    if (identity.Can(tag::kCanAddressSessions)) {
        const uint8_t named = address != 0 ? address : identity.boardAddress;
        if (!OpenSessionFor(named)) {
            m_sessionRefusedBy = identity.boardAddress;
            return std::nullopt;
        }
        identity = IdentityFromReply();
    }
    m_pageSize = identity.pageSize;
    return identity;
}

bool CBootloaderLink::OpenSessionFor(uint8_t address) {
    for (int attempt = 0; attempt < kIdentifyTries && !StopRequested(); ++attempt) {
        m_txFrame[3] = (OnQueryEncryption && OnQueryEncryption()) ? 0x01 : 0x00;
        m_txFrame[4] = address;
        if (!SendPrepared(frame::kIdentify, tag::kIdentifyAtLength)) {
            return false;
        }
        if (ReceiveReply() == REPLY_INFO) {
            return true;
        }
    }
    return false;
}

CBootloaderLink::AwakeProbe CBootloaderLink::ProbeAwake(uint32_t waitMs) {
    AwakeProbe probe;
    const uint32_t replyTimeoutMs = m_replyTimeoutMs;
    m_replyTimeoutMs = waitMs;
    if (SendFrame(frame::kIdentify)) {
        // An application's own output on the line is no bootloader: only a frame's start is.
        const uint8_t reply = ReceiveReply();
        probe.heard = reply != REPLY_NONE;
        if (reply == REPLY_INFO) {
            probe.identity = IdentityFromReply();
        }
    }
    m_replyTimeoutMs = replyTimeoutMs;
    m_port.SetTimeouts(0, m_replyTimeoutMs, 0, 0, 0);
    return probe;
}

BootloaderIdentity CBootloaderLink::IdentityFromReply() const {
    BootloaderIdentity identity;
    identity.deviceCode = m_rxData[0];
    identity.version = static_cast<uint16_t>(m_rxData[1] | m_rxData[2] << 8);
    identity.pageSize = PageSizeForCode(identity.deviceCode);
    identity.device = FindDevice(identity.deviceCode);
    ReadTag(identity);
    return identity;
}

void CBootloaderLink::ReadTag(BootloaderIdentity& identity) const {
    // Only the whole tag counts: another bootloader's further bytes are stored, never used.
    if (m_rxLength < tag::kMinLength || m_rxData[tag::kSignatureAt] != tag::kSignature[0] ||
        m_rxData[tag::kSignatureAt + 1] != tag::kSignature[1] ||
        m_rxData[tag::kLevelAt] < tag::kFirstTaggedLevel) {
        return;
    }
    identity.protocolLevel = m_rxData[tag::kLevelAt];
    identity.capabilities = m_rxData[tag::kCapabilitiesAt];
    // A 'C' that shares the frames' blind spots verifies nothing: a 2.00 board is written as
    // any bootloader is, page after page by 'P', and what needs the checksum is refused by
    // name, instead of an upload that could never be verified and so never start the image.
    if (identity.version < tag::kFirstOwnChecksumVersion) {
        identity.capabilities &= static_cast<uint8_t>(~tag::kCanChecksum);
    }
    identity.applicationSize =
        m_rxData[tag::kApplicationSizeAt] | uint32_t{m_rxData[tag::kApplicationSizeAt + 1]} << 8;
    identity.fastestRate = m_rxData[tag::kFastestRateAt] |
                           uint32_t{m_rxData[tag::kFastestRateAt + 1]} << 8 |
                           uint32_t{m_rxData[tag::kFastestRateAt + 2]} << 16;
    // A tag that offers sessions by address but is too short for the address offers none.
    if (m_rxLength <= tag::kBoardAddressAt) {
        identity.capabilities &= static_cast<uint8_t>(~tag::kCanAddressSessions);
    } else if (identity.Can(tag::kCanAddressSessions)) {
        identity.boardAddress = m_rxData[tag::kBoardAddressAt];
    }
}

bool CBootloaderLink::WritePage(const uint8_t* page) {
    std::memcpy(m_txFrame + 3, page, m_pageSize);
    m_bLastPageUncertain = false;
    m_lastPageReply = REPLY_NONE;
    uint8_t command = frame::kWritePage;
    // A 'P' frame of this page drew something other than a clean refusal: it may have been
    // written. A bootloader that refuses a damaged frame answers a damaged '4' with a NAK, so
    // the 'P' sent again after that may land as a second copy, one page further on.
    bool pageMayBeWritten = false;
    for (int framesSent = 1; !StopRequested(); ++framesSent) {
        if (!SendFrame(command)) {
            return false;
        }
        const uint8_t reply = ReceiveReply();
        m_lastPageReply = reply;
        if (reply == REPLY_ACK) {
            // A '4' is sent only when the page's own reply did not come through clean. What
            // stood in its place may have been stray bytes on the line, the page frame lost,
            // and the bootloader repeats its previous reply: the page before's ACK.
            m_bLastPageUncertain = command == frame::kFollowUp || pageMayBeWritten;
            return true;
        }
        if (command == frame::kWritePage && reply != REPLY_NAK) {
            pageMayBeWritten = true;
        }
        if (framesSent >= kMaxPageFrames) {
            return false;
        }
        // A refusal asks for the page again; a reply that did not come through asks the
        // target to repeat its answer.
        command = reply == REPLY_NAK ? frame::kWritePage : frame::kFollowUp;
    }
    return false;
}

namespace {
void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}
}  // namespace

uint8_t CBootloaderLink::PreparePageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    uint8_t* data = m_txFrame + 3;
    PutWord(data, number);
    data[2] = eraseNext ? tag::kEraseNextPage : 0;
    std::memcpy(data + tag::kPageAtHeader, page, m_pageSize);
    const size_t covered = tag::kPageAtHeader + m_pageSize;
    PutWord(data + covered, tag::Crc16(data, covered));
    return static_cast<uint8_t>(covered + tag::kPageAtCrc);
}

bool CBootloaderLink::Persist(int tries, const std::function<Try()>& attempt) {
    do {
        for (int done = 0; done < tries && !StopRequested(); ++done) {
            if (done > 0) {
                LineAstray();
            }
            switch (attempt()) {
                case Try::Answered:
                    return true;
                case Try::Unsent:
                    return false;
                case Try::Again:
                    break;
            }
        }
    } while (!StopRequested() && OnRepeatedFailure && OnRepeatedFailure());
    return false;
}

bool CBootloaderLink::WritePageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    return Persist(kPageAtTries, [&] {
        // The frame is made again each time: a step down to 9600 may have sent others since.
        if (!SendPrepared(tag::kWritePageAt, PreparePageAt(number, page, eraseNext))) {
            return Try::Unsent;
        }
        // Anything but the `w` of this very page (a NAK, a lost or damaged reply) asks for the
        // same frame again: writing a page twice is harmless.
        return ReceivePageWritten() == number ? Try::Answered : Try::Again;
    });
}

bool CBootloaderLink::SendPageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    return SendPrepared(tag::kWritePageAt, PreparePageAt(number, page, eraseNext), false);
}

std::optional<uint16_t> CBootloaderLink::ReceivePageWritten() {
    if (ReceiveReply() == tag::kPageWritten && m_rxLength == 2) {
        return ReplyWord(0);
    }
    return std::nullopt;
}

std::optional<uint32_t> CBootloaderLink::PagesChecksum(uint16_t first, uint16_t count) {
    const bool answered = Persist(kChecksumTries, [&] {
        PutWord(m_txFrame + 3, first);
        PutWord(m_txFrame + 5, count);
        if (!SendPrepared(tag::kChecksum, 4)) {
            return Try::Unsent;
        }
        // A `c` of another length comes from a bootloader whose check the frames share (2.00
        // answered a CRC-16): it verifies nothing.
        return ReceiveReply() == tag::kChecksumReply && m_rxLength == tag::kChecksumReplyLength &&
                       ReplyWord(0) == first && ReplyWord(2) == count
                   ? Try::Answered
                   : Try::Again;
    });
    return answered ? std::optional<uint32_t>(ReplyWord(4) | uint32_t{ReplyWord(6)} << 16)
                    : std::nullopt;
}

bool CBootloaderLink::RequestRate(uint8_t divider) {
    m_txFrame[3] = divider;
    m_bRateRefused = false;
    if (!SendPrepared(tag::kLineRate, 1)) {
        return false;
    }
    const uint8_t reply = ReceiveReply();
    m_bRateRefused = reply == REPLY_NAK;
    return reply == REPLY_ACK;
}

bool CBootloaderLink::CheckRate(uint32_t waitMs) {
    m_bRateRefused = false;
    if (!SendPrepared(tag::kLineRate, 0)) {
        return false;
    }
    m_port.SetTimeouts(0, waitMs, 0, 0, 0);
    const uint8_t reply = ReceiveReply();
    m_port.SetTimeouts(0, m_replyTimeoutMs, 0, 0, 0);
    m_bRateRefused = reply == REPLY_NAK;
    return reply == REPLY_ACK;
}

bool CBootloaderLink::ReadPageAt(uint16_t number, uint8_t* page) {
    const size_t length = size_t{2} + m_pageSize;
    return Persist(kReadPageTries, [&] {
        PutWord(m_txFrame + 3, number);
        if (!SendPrepared(tag::kReadPage, 2)) {
            return Try::Unsent;
        }
        // A reply that is not this whole page (a NAK, one damaged or cut short, another
        // page's) asks for it again: a read changes nothing on the target.
        if (ReceiveReply() == tag::kPageReply && m_rxLength == length &&
            (m_rxPage[0] | m_rxPage[1] << 8) == number) {
            std::memcpy(page, m_rxPage + 2, m_pageSize);
            return Try::Answered;
        }
        return Try::Again;
    });
}

bool CBootloaderLink::SetBoardAddress(uint8_t address) {
    for (int attempt = 0; attempt < kAddressTries && !StopRequested(); ++attempt) {
        m_txFrame[3] = address;
        if (!SendPrepared(tag::kBoardAddress, 1)) {
            return false;
        }
        // Writing the same address again is harmless, so a lost ACK is simply asked again.
        if (ReceiveReply() == REPLY_ACK) {
            return true;
        }
    }
    return false;
}

bool CBootloaderLink::JumpToApplication() {
    m_bJumpRefused = false;
    for (int attempt = 0; attempt < kJumpTries && !StopRequested(); ++attempt) {
        if (!SendFrame(frame::kJump)) {
            return false;
        }
        const uint8_t reply = ReceiveReply();
        if (reply == REPLY_ACK) {
            return true;
        }
        m_bJumpRefused |= reply == REPLY_NAK;
    }
    return false;
}
