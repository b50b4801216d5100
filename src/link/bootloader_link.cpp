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

namespace {

// The tag behind the first three data bytes of an answer to 'I', when it is there whole.
void ReadTag(const ReplyFrame& reply, BootloaderIdentity& identity) {
    const std::array<uint8_t, 255>& data = reply.data;
    // Only the whole tag counts: another bootloader's further bytes are stored, never used.
    if (reply.length < tag::kMinLength || data[tag::kSignatureAt] != tag::kSignature[0] ||
        data[tag::kSignatureAt + 1] != tag::kSignature[1] ||
        data[tag::kLevelAt] < tag::kFirstTaggedLevel) {
        return;
    }
    identity.protocolLevel = data[tag::kLevelAt];
    identity.capabilities = data[tag::kCapabilitiesAt];
    // A 'C' that shares the frames' blind spots verifies nothing: a 2.00 board is written as
    // any bootloader is, page after page by 'P', and what needs the checksum is refused by
    // name, instead of an upload that could never be verified and so never start the image.
    if (identity.version < tag::kFirstOwnChecksumVersion) {
        identity.capabilities &= static_cast<uint8_t>(~tag::kCanChecksum);
    }
    identity.applicationSize =
        data[tag::kApplicationSizeAt] | uint32_t{data[tag::kApplicationSizeAt + 1]} << 8;
    identity.fastestRate = data[tag::kFastestRateAt] |
                           uint32_t{data[tag::kFastestRateAt + 1]} << 8 |
                           uint32_t{data[tag::kFastestRateAt + 2]} << 16;
    // A tag that offers sessions by address but is too short for the address offers none.
    if (reply.length <= tag::kBoardAddressAt) {
        identity.capabilities &= static_cast<uint8_t>(~tag::kCanAddressSessions);
    } else if (identity.Can(tag::kCanAddressSessions)) {
        identity.boardAddress = data[tag::kBoardAddressAt];
    }
}

// The number a `w` names; none for any other reply.
std::optional<uint16_t> PageWrittenBy(const ReplyFrame& reply) {
    if (reply.code == tag::kPageWritten && reply.length == 2) {
        return reply.Word(0);
    }
    return std::nullopt;
}

void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void CBootloaderLink::Notify(const std::function<void()>& hook) const {
    if (hook) {
        hook();
    }
}

bool CBootloaderLink::SendFrame(uint8_t code, bool encrypted) {
    uint8_t length = 0;
    if (code == frame::kIdentify) {
        length = 1;
        m_txFrame[3] = encrypted ? 0x01 : 0x00;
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
    const bool sent = static_cast<bool>(m_port.Write({wire, size}));
    if (code == tag::kWritePageAt && sent) {
        ++m_replies.pagesSent;
    }
    return sent;
}

ReadWait CBootloaderLink::ReplyWait() const {
    if (m_exchangeWait) {
        return *m_exchangeWait;
    }
    return ReadWait{m_port.Baud() > kBootloaderBaud ? kSwitchedReplyTimeoutMs : kReplyTimeoutMs};
}

void CBootloaderLink::FlushInput() {
    m_port.SetReadWait(kReadAtOnce);
    uint8_t dropped = 0;
    while (m_port.ReadByte(&dropped)) {
    }
    m_port.SetReadWait(ReplyWait());
}

ReplyFrame CBootloaderLink::ReceiveReply() {
    enum class State { WaitStart, ReadCode, ReadLength, ReadData, ReadChecksum };
    State state = State::WaitStart;
    bool startSeen = false;
    int skipped = 0;
    uint8_t sum = 0;
    unsigned index = 0;

    ReplyFrame reply;
    uint8_t byte = 0;
    while (m_port.ReadByte(&byte)) {
        Notify(OnRxActivity);
        reply.heard = true;
        switch (state) {
            case State::WaitStart:
                if (byte == frame::kStart) {
                    startSeen = true;
                    state = State::ReadCode;
                } else if (++skipped >= kMaxSkippedBytes) {
                    return reply;  // a babbling line: give the caller its failed try
                }
                break;
            case State::ReadCode:
                reply.code = byte;
                sum = byte;
                state = State::ReadLength;
                break;
            case State::ReadLength:
                reply.length = byte;
                sum = static_cast<uint8_t>(sum + byte);
                index = 0;
                state = byte == 0 ? State::ReadChecksum : State::ReadData;
                break;
            case State::ReadData:
                if (index < sizeof m_identifyData) {
                    m_identifyData[index] = byte;
                }
                reply.data[index] = byte;  // index < 255: the length byte bounds it
                sum = static_cast<uint8_t>(sum + byte);
                ++index;
                if (index == reply.length) {
                    state = State::ReadChecksum;
                }
                break;
            case State::ReadChecksum:
                if (byte != sum) {
                    reply.code = REPLY_BADSUM;
                } else {
                    m_replies.lastGood = std::chrono::steady_clock::now();
                }
                return reply;
        }
    }
    reply.code = startSeen ? REPLY_INCOMPLETE : REPLY_NONE;
    return reply;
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
    return static_cast<bool>(m_port.Write(bytes));
}

CBootloaderLink::WakeResult CBootloaderLink::WakeTarget(uint32_t wakeBaud, uint8_t address) {
    m_pageReplyWaitMs = 0;
    m_replies = {};
    OnLineAstray = nullptr;
    OnRepeatedFailure = nullptr;
    WakeResult wake;
    wake.settings = m_port.Configure(TargetLine(wakeBaud));
    if (!wake.settings) {
        return wake;
    }
    wake.readWait = m_port.SetReadWait(ReadWait{kReplyTimeoutMs});
    if (!wake.readWait) {
        return wake;
    }
    Notify(OnTxActivity);
    wake.sent = SendWakeUp(address);
    platform::Sleep(kWakeUpPauseMs);
    return wake;
}

IdentifyResult CBootloaderLink::Identify(const IdentifyRequest& request) {
    IdentifyResult result;
    std::optional<ReplyFrame> answer;
    for (int attempt = 0; attempt < kIdentifyTries && !answer && !StopRequested(); ++attempt) {
        if (!SendFrame(frame::kIdentify, request.encrypted)) {
            result.unsent = true;
            break;
        }
        const ReplyFrame reply = ReceiveReply();
        result.heard = reply.heard;
        result.refused |= reply.code == REPLY_NAK;
        if (reply.code == REPLY_INFO) {
            answer = reply;
        }
    }
    if (!answer) {
        return result;
    }
    BootloaderIdentity identity = IdentityFromReply(*answer);
    // Only once the tag has shown our bootloader does a frame of ours go out.
    if (identity.Can(tag::kCanAddressSessions)) {
        const uint8_t named = request.address != 0 ? request.address : identity.boardAddress;
        const std::optional<ReplyFrame> session = OpenSessionFor(named, request.encrypted, result);
        if (!session) {
            result.sessionRefusedBy = identity.boardAddress;
            return result;
        }
        identity = IdentityFromReply(*session);
    }
    m_pageSize = identity.pageSize;
    result.ok = true;
    result.identity = identity;
    return result;
}

std::optional<ReplyFrame> CBootloaderLink::OpenSessionFor(uint8_t address, bool encrypted,
                                                          LinkResult& result) {
    for (int attempt = 0; attempt < kIdentifyTries && !StopRequested(); ++attempt) {
        m_txFrame[3] = encrypted ? 0x01 : 0x00;
        m_txFrame[4] = address;
        if (!SendPrepared(frame::kIdentify, tag::kIdentifyAtLength)) {
            result.unsent = true;
            return std::nullopt;
        }
        ReplyFrame reply = ReceiveReply();
        result.heard = reply.heard;
        if (reply.code == REPLY_INFO) {
            return reply;
        }
    }
    return std::nullopt;
}

CBootloaderLink::AwakeProbe CBootloaderLink::ProbeAwake(uint32_t waitMs, bool encrypted) {
    AwakeProbe probe;
    m_exchangeWait = ReadWait{waitMs};
    if (SendFrame(frame::kIdentify, encrypted)) {
        // An application's own output on the line is no bootloader: only a frame's start is.
        const ReplyFrame reply = ReceiveReply();
        probe.heard = reply.code != REPLY_NONE;
        if (reply.code == REPLY_INFO) {
            probe.identity = IdentityFromReply(reply);
        }
    }
    m_exchangeWait.reset();
    m_port.SetReadWait(ReplyWait());
    return probe;
}

BootloaderIdentity CBootloaderLink::IdentityFromReply(const ReplyFrame& reply) const {
    const uint8_t* data = m_identifyData;
    BootloaderIdentity identity;
    identity.deviceCode = data[0];
    identity.version = static_cast<uint16_t>(data[1] | data[2] << 8);
    identity.pageSize = PageSizeForCode(identity.deviceCode);
    identity.device = FindDevice(identity.deviceCode);
    ReadTag(reply, identity);
    return identity;
}

PageResult CBootloaderLink::WritePage(const uint8_t* page) {
    std::memcpy(m_txFrame + 3, page, m_pageSize);
    PageResult result;
    uint8_t command = frame::kWritePage;
    // A 'P' frame of this page drew something other than a clean refusal: it may have been
    // written. A bootloader that refuses a damaged frame answers a damaged '4' with a NAK, so
    // the 'P' sent again after that may land as a second copy, one page further on.
    bool pageMayBeWritten = false;
    for (int framesSent = 1; !StopRequested(); ++framesSent) {
        if (!SendFrame(command)) {
            result.unsent = true;
            return result;
        }
        const ReplyFrame reply = ReceiveReply();
        result.heard = reply.heard;
        result.refused = reply.code == REPLY_NAK;
        if (reply.code == REPLY_ACK) {
            // A '4' is sent only when the page's own reply did not come through clean. What
            // stood in its place may have been stray bytes on the line, the page frame lost,
            // and the bootloader repeats its previous reply: the page before's ACK.
            result.ok = true;
            result.uncertain = command == frame::kFollowUp || pageMayBeWritten;
            return result;
        }
        if (command == frame::kWritePage && reply.code != REPLY_NAK) {
            pageMayBeWritten = true;
        }
        if (framesSent >= kMaxPageFrames) {
            return result;
        }
        // A refusal asks for the page again; a reply that did not come through asks the
        // target to repeat its answer.
        command = reply.code == REPLY_NAK ? frame::kWritePage : frame::kFollowUp;
    }
    return result;
}

uint8_t CBootloaderLink::PreparePageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    uint8_t* data = m_txFrame + 3;
    PutWord(data, number);
    data[2] = eraseNext ? tag::kEraseNextPage : 0;
    std::memcpy(data + tag::kPageAtHeader, page, m_pageSize);
    const size_t covered = tag::kPageAtHeader + m_pageSize;
    PutWord(data + covered, tag::Crc16(data, covered));
    return static_cast<uint8_t>(covered + tag::kPageAtCrc);
}

LinkResult CBootloaderLink::Persist(int tries,
                                    const std::function<Try(ReplyFrame& last)>& attempt) {
    LinkResult result;
    ReplyFrame last;
    int triesSoFar = 0;
    do {
        for (int done = 0; done < tries && !StopRequested(); ++done) {
            // Also before the first try of another round at the same rate.
            if (triesSoFar > 0) {
                LineAstray(last.heard);
            }
            ++triesSoFar;
            last = ReplyFrame{};
            const Try outcome = attempt(last);
            result.heard = last.heard;
            result.refused = last.code == REPLY_NAK;
            switch (outcome) {
                case Try::Answered:
                    result.ok = true;
                    return result;
                case Try::Unsent:
                    result.unsent = true;
                    return result;
                case Try::Again:
                    break;
            }
        }
    } while (!StopRequested() && OnRepeatedFailure && OnRepeatedFailure(triesSoFar));
    return result;
}

LinkResult CBootloaderLink::WritePageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    return Persist(kPageAtTries, [&](ReplyFrame& last) {
        // The frame is made again each time: a step down to 9600 may have sent others since.
        if (!SendPrepared(tag::kWritePageAt, PreparePageAt(number, page, eraseNext))) {
            return Try::Unsent;
        }
        // Anything but the `w` of this very page (a NAK, a lost or damaged reply) asks for the
        // same frame again: writing a page twice is harmless.
        last = ReceivePageReply();
        return PageWrittenBy(last) == number ? Try::Answered : Try::Again;
    });
}

bool CBootloaderLink::SendPageAt(uint16_t number, const uint8_t* page, bool eraseNext) {
    return SendPrepared(tag::kWritePageAt, PreparePageAt(number, page, eraseNext), false);
}

PageWritten CBootloaderLink::ReceivePageWritten() {
    const ReplyFrame reply = ReceivePageReply();
    return PageWritten{PageWrittenBy(reply), reply.heard};
}

ReplyFrame CBootloaderLink::ReceivePageReply() {
    if (m_pageReplyWaitMs != 0) {
        m_port.SetReadWait(ReadWait{m_pageReplyWaitMs});
    }
    const ReplyFrame reply = ReceiveReply();
    if (m_pageReplyWaitMs != 0) {
        m_port.SetReadWait(ReplyWait());
    }
    if (PageWrittenBy(reply)) {
        ++m_replies.pagesAnswered;
    }
    return reply;
}

bool CBootloaderLink::SendRunOut() {
    // 0xFF: never a start byte, and a burst of it at a fast rate reads as idle line with short
    // dips at 9600, where it cannot make one either.
    const std::vector<uint8_t> bytes(kRunOutBytes, 0xFF);
    Notify(OnTxActivity);
    return static_cast<bool>(m_port.Write(bytes));
}

ChecksumResult CBootloaderLink::PagesChecksum(uint16_t first, uint16_t count) {
    ChecksumResult result;
    static_cast<LinkResult&>(result) = Persist(kChecksumTries, [&](ReplyFrame& last) {
        PutWord(m_txFrame + 3, first);
        PutWord(m_txFrame + 5, count);
        if (!SendPrepared(tag::kChecksum, 4)) {
            return Try::Unsent;
        }
        // A `c` of another length comes from a bootloader whose check the frames share (2.00
        // answered a CRC-16): it verifies nothing.
        last = ReceiveReply();
        if (last.code != tag::kChecksumReply || last.length != tag::kChecksumReplyLength ||
            last.Word(0) != first || last.Word(2) != count) {
            return Try::Again;
        }
        result.crc = last.Word(4) | uint32_t{last.Word(6)} << 16;
        return Try::Answered;
    });
    return result;
}

LinkResult CBootloaderLink::Exchange(uint8_t code, uint8_t length, ReplyFrame* reply) {
    LinkResult result;
    if (!SendPrepared(code, length)) {
        result.unsent = true;
        return result;
    }
    *reply = ReceiveReply();
    result.heard = reply->heard;
    result.refused = reply->code == REPLY_NAK;
    return result;
}

LinkResult CBootloaderLink::RequestRate(uint8_t divider) {
    m_txFrame[3] = divider;
    ReplyFrame reply;
    LinkResult result = Exchange(tag::kLineRate, 1, &reply);
    result.ok = !result.unsent && reply.code == REPLY_ACK;
    return result;
}

LinkResult CBootloaderLink::CheckRate(uint32_t waitMs) {
    m_exchangeWait = ReadWait{waitMs};
    ReplyFrame reply;
    LinkResult result = Exchange(tag::kLineRate, 0, &reply);
    m_exchangeWait.reset();
    m_port.SetReadWait(ReplyWait());
    result.ok = !result.unsent && reply.code == REPLY_ACK;
    return result;
}

LinkResult CBootloaderLink::ReadPageAt(uint16_t number, uint8_t* page) {
    const size_t length = size_t{2} + m_pageSize;
    return Persist(kReadPageTries, [&](ReplyFrame& last) {
        PutWord(m_txFrame + 3, number);
        if (!SendPrepared(tag::kReadPage, 2)) {
            return Try::Unsent;
        }
        // A reply that is not this whole page (a NAK, one damaged or cut short, another
        // page's) asks for it again: a read changes nothing on the target.
        last = ReceiveReply();
        if (last.code == tag::kPageReply && last.length == length && last.Word(0) == number) {
            std::memcpy(page, last.data.data() + 2, m_pageSize);
            return Try::Answered;
        }
        return Try::Again;
    });
}

LinkResult CBootloaderLink::SetBoardAddress(uint8_t address) {
    LinkResult result;
    for (int attempt = 0; attempt < kAddressTries && !StopRequested(); ++attempt) {
        m_txFrame[3] = address;
        ReplyFrame reply;
        result = Exchange(tag::kBoardAddress, 1, &reply);
        // Writing the same address again is harmless, so a lost ACK is simply asked again.
        result.ok = !result.unsent && reply.code == REPLY_ACK;
        if (result.ok || result.unsent) {
            break;
        }
    }
    return result;
}

LinkResult CBootloaderLink::JumpToApplication() {
    LinkResult result;
    bool refused = false;
    for (int attempt = 0; attempt < kJumpTries && !StopRequested(); ++attempt) {
        ReplyFrame reply;
        result = Exchange(frame::kJump, 0, &reply);
        refused |= result.refused;
        result.ok = !result.unsent && reply.code == REPLY_ACK;
        if (result.ok || result.unsent) {
            break;
        }
    }
    // Any refusal: the bootloader heard a 'J' and stayed.
    result.refused = refused;
    return result;
}
