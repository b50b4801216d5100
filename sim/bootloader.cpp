// SPDX-License-Identifier: MIT
#include "bootloader.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "link/device_table.h"
#include "link/frame.h"
#include "link/tag.h"

namespace {

// What the tag says and the frames it allows (docs/protocol2.md): the host's own vocabulary.
using tag::kBoardAddress;
using tag::kChecksum;
using tag::kChecksumReply;
using tag::kLineRate;
using tag::kPageAtCrc;
using tag::kPageAtHeader;
using tag::kPageReply;
using tag::kPageWritten;
using tag::kReadPage;
using tag::kWritePageAt;
constexpr uint8_t kEraseNextPage = 1;  // the 'W' flag: erase page + 1 after the reply

// The capability bit that offers `code`, 0 for a code that is none of the tag's commands.
uint8_t CapabilityOf(uint8_t code) {
    switch (code) {
        case kWritePageAt:
            return tag::kCanWritePageAt;
        case kChecksum:
            return tag::kCanChecksum;
        case kReadPage:
            return tag::kCanReadPage;
        case kLineRate:
            return tag::kCanSwitchRate;
        case kBoardAddress:
            return tag::kCanSetAddress;
        default:
            return 0;
    }
}

unsigned WordAt(const std::vector<uint8_t>& data, size_t at) {
    return data[at] | unsigned{data[at + 1]} << 8;
}

void AddWord(std::vector<uint8_t>& data, size_t value) {
    data.push_back(static_cast<uint8_t>(value & 0xFF));
    data.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

}  // namespace

std::string DescribeCode(uint8_t code) {
    char text[8];
    if (std::isprint(code) != 0) {
        std::snprintf(text, sizeof text, "'%c'", code);
    } else {
        std::snprintf(text, sizeof text, "0x%02X", code);
    }
    return text;
}

Bootloader::Bootloader(const TargetOptions& options, EventLog& log, FaultPlan& faults)
    : m_options(options),
      m_log(log),
      m_faults(faults),
      m_flash(FlashSizeForCode(options.deviceCode), PageSizeForCode(options.deviceCode)),
      m_boardAddress(options.address) {
    m_flash.Load(options.flashIn);
    if (options.noApplication) {
        m_flash.ErasePage(0);
    }
    // Without a flash to start from, the application in place is one whose bytes are unknown.
    m_firstPageErased =
        options.noApplication || (!options.flashIn.empty() && m_flash.FirstWordErased());
    Enter();
}

void Bootloader::Enter() {
    m_identified = false;
    m_nextPage = 0;
    m_pagesSinceEntry = false;
    m_lastWasAckedPage = false;
    m_heldFirstPage.reset();
    m_addressed = false;
    m_quiet = false;
    ForgetLastReply();
}

bool Bootloader::AddressesSessions() const {
    return SpeaksProtocol2() && (m_options.capabilities & tag::kCanAddressSessions) != 0;
}

void Bootloader::KeepQuiet(const std::string& why) {
    m_quiet = true;
    m_identified = false;
    m_addressed = false;
    m_heldFirstPage.reset();
    m_log.Event("quiet: " + why);
}

void Bootloader::ForgetLastReply() {
    m_lastReply = {frame::kStart, REPLY_NAK, 0, frame::Checksum(REPLY_NAK, 0, nullptr)};
}

void Bootloader::FrameStalled() {
    m_lastWasAckedPage = false;
    ForgetLastReply();
}

Answer Bootloader::Handle(const ReceivedFrame& frame, bool mute) {
    // The pages ended cleanly while the last thing heard is an ACKed 'P' or a follow-up that
    // repeats its ACK (or a 'J' refused by fault); anything else in between ends that.
    const bool keepsCleanEnd = frame.checksumOk && !frame.debugRequest &&
                               (frame.code == frame::kFollowUp || frame.code == frame::kJump);
    if (!keepsCleanEnd) {
        m_lastWasAckedPage = false;
    }
    // Another board's session holds the line: only a good 'I' is heard.
    if (m_quiet && (frame.debugRequest || !frame.checksumOk || frame.code != frame::kIdentify)) {
        return {};
    }
    if (frame.debugRequest) {
        return mute ? Answer{} : DebugBlock();
    }
    if (!frame.checksumOk) {
        Malformed("frame " + DescribeCode(frame.code) + " with a bad checksum",
                  frame.garbledByFault);
        const bool nak = m_options.faults.badFrame == BadFrame::Nak;
        return nak && !mute ? Reply(REPLY_NAK) : Answer{};
    }
    const bool knownCommand = frame.code == frame::kIdentify || frame.code == frame::kWritePage ||
                              frame.code == frame::kFollowUp || frame.code == frame::kJump ||
                              (SpeaksProtocol2() && CapabilityOf(frame.code) != 0);
    if (!knownCommand) {
        Malformed("unknown command " + DescribeCode(frame.code));
        return Unknown(mute);
    }
    if (CapabilityOf(frame.code) != 0 && (m_options.capabilities & CapabilityOf(frame.code)) == 0) {
        Malformed("command " + DescribeCode(frame.code) + ", which the tag does not offer");
        return Unknown(mute);
    }
    if (mute) {
        return {};
    }
    switch (frame.code) {
        case frame::kIdentify:
            return Identify(frame);
        case frame::kWritePage:
            return WritePage(frame);
        case frame::kJump:
            return LengthIs(frame, 0) ? Jump() : Answer{};
        case frame::kFollowUp:
            break;
        default:
            return Protocol2(frame);
    }
    if (!LengthIs(frame, 0)) {
        return {};
    }
    m_log.Event("followup");
    if (m_lastReply[1] != REPLY_ACK) {
        m_lastWasAckedPage = false;
    }
    return Answer{Answer::Kind::Reply, m_lastReply};
}

Answer Bootloader::Unknown(bool mute) {
    return SpeaksProtocol2() && !mute ? Reply(REPLY_NAK) : Answer{};
}

bool Bootloader::LengthIs(const ReceivedFrame& frame, size_t expected) {
    if (frame.data.size() == expected) {
        return true;
    }
    Malformed(DescribeCode(frame.code) + " frame of " + std::to_string(frame.data.size()) +
              " data bytes, expected " + std::to_string(expected));
    return false;
}

void Bootloader::Malformed(const std::string& text, bool garbledByFault) {
    // A noisy line makes such frames of good ones: they are not the host's doing.
    if (garbledByFault || m_faults.LineErrors()) {
        m_log.Event("garbled " + text);
    } else {
        m_log.Violation(text);
    }
}

Answer Bootloader::Reply(uint8_t code, std::vector<uint8_t> data) {
    std::vector<uint8_t> reply = {frame::kStart, code, static_cast<uint8_t>(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(frame::Checksum(code, static_cast<uint8_t>(data.size()), data.data()));
    m_lastReply = reply;
    return Answer{Answer::Kind::Reply, std::move(reply)};
}

Answer Bootloader::Identify(const ReceivedFrame& frame) {
    const bool ours = AddressesSessions() && frame.data.size() == tag::kIdentifyAtLength;
    if (!ours && !LengthIs(frame, 1)) {
        return {};
    }
    if (ours && m_boardAddress != 0 && frame.data[1] != m_boardAddress) {
        KeepQuiet("a session for @" + std::to_string(frame.data[1]));
        return {};
    }
    m_quiet = false;
    m_addressed = ours;
    const unsigned flag = frame.data[0];
    if (flag > 1) {
        Malformed("identify flag " + std::to_string(flag) + " is neither 0 nor 1");
    }
    m_identifyFlags.insert(flag);
    m_log.Event("identify flag=" + std::to_string(flag));
    m_identified = true;
    m_encrypted = flag != 0;
    m_nextPage = 0;
    m_heldFirstPage.reset();
    std::vector<uint8_t> info = {m_options.deviceCode, static_cast<uint8_t>(m_options.version),
                                 static_cast<uint8_t>(m_options.version >> 8)};
    if (SpeaksProtocol2()) {
        info.push_back(tag::kSignature[0]);
        info.push_back(tag::kSignature[1]);
        info.push_back(tag::kOurLevel);
        info.push_back(m_options.capabilities);
        AddWord(info,
                m_options.tagApplicationSize.value_or(ApplicationPages() * m_flash.PageSize()));
        info.push_back(static_cast<uint8_t>(m_options.fastestRate & 0xFF));
        info.push_back(static_cast<uint8_t>(m_options.fastestRate >> 8 & 0xFF));
        info.push_back(static_cast<uint8_t>(m_options.fastestRate >> 16 & 0xFF));
        if (AddressesSessions()) {
            info.push_back(m_boardAddress);
        }
    }
    return Reply(REPLY_INFO, std::move(info));
}

void Bootloader::EraseAhead(size_t page) {
    if (SpeaksProtocol2() && (m_options.capabilities & tag::kCanEraseAhead) != 0 && page != 0 &&
        page < ApplicationPages()) {
        m_flash.ErasePage(page);
    }
}

size_t Bootloader::ApplicationPages() const {
    const size_t all = m_flash.PageCount();
    return SpeaksProtocol2() ? all - m_options.bootSectionBytes / m_flash.PageSize() : all;
}

uint8_t Bootloader::FlashByte(size_t address) const {
    if (m_heldFirstPage && address < m_flash.PageSize()) {
        return (*m_heldFirstPage)[address];
    }
    return m_flash.At(address);
}

void Bootloader::HoldFirstPage() {
    if (m_heldFirstPage) {
        return;
    }
    m_heldFirstPage = std::vector<uint8_t>(m_flash.PageSize());
    for (size_t i = 0; i < m_flash.PageSize(); ++i) {
        (*m_heldFirstPage)[i] = m_flash.At(i);
    }
    m_flash.ErasePage(0);
    m_firstPageErased = true;
}

Answer Bootloader::WritePage(const ReceivedFrame& frame) {
    const std::string page = "page " + std::to_string(m_nextPage);
    if (frame.data.size() != m_flash.PageSize()) {
        Malformed("'P' frame of " + std::to_string(frame.data.size()) +
                  " data bytes, the page size is " + std::to_string(m_flash.PageSize()));
        m_log.Event(page + " nak");
        return Reply(REPLY_NAK);
    }
    if (!m_identified) {
        // Without an 'I' there is no telling where the page belongs.
        m_log.Violation("'P' frame before any 'I' since the wake-up");
        m_log.Event(page + " nak");
        return Reply(REPLY_NAK);
    }
    if (m_faults.NakNextPage() || m_faults.BadPage(m_nextPage)) {
        m_log.Event(page + " nak");
        return Reply(REPLY_NAK);
    }
    if (SpeaksProtocol2() && m_nextPage >= ApplicationPages()) {
        // Our bootloader's own section: refused, as an image too large for the chip.
        m_log.Event(page + " nak");
        return Reply(REPLY_NAK);
    }
    if (m_nextPage >= m_flash.PageCount()) {
        m_log.Violation(page + " lies past the end of the " +
                        std::to_string(m_flash.PageCount() * m_flash.PageSize()) + "-byte flash");
        m_log.Event(page + " nak");
        return Reply(REPLY_NAK);
    }
    // Page 0 holds the reset vector: erased now, written only by the jump.
    if (m_nextPage == 0) {
        m_flash.ErasePage(0);
        m_firstPageErased = true;
        m_heldFirstPage = frame.data;
        if (m_faults.ForgetsPage(0)) {
            m_heldFirstPage = std::vector<uint8_t>(m_flash.PageSize(), 0xFF);
        }
    } else if (!m_faults.ForgetsPage(m_nextPage)) {
        m_flash.WritePage(m_nextPage, frame.data);
    }
    ++m_nextPage;
    ++m_pagesWritten;
    m_pagesSinceEntry = true;
    m_lastWasAckedPage = true;
    m_log.Event(page + " ack");
    // Ours erases the next page while the host sends it: one past an image stays erased.
    EraseAhead(m_nextPage);
    Answer answer = Reply(REPLY_ACK);
    answer.afterPageWrite = true;
    return answer;
}

Answer Bootloader::Jump() {
    if (m_pagesSinceEntry && !m_lastWasAckedPage) {
        m_heldFirstPage.reset();
        m_log.Event("page 0 stays erased");
        m_log.Event("jump nak");
        return Reply(REPLY_NAK);
    }
    if (m_heldFirstPage) {
        m_flash.WritePage(0, *m_heldFirstPage);
        m_firstPageErased = m_flash.FirstWordErased();
        m_heldFirstPage.reset();
    }
    // The fault strikes a jump that would have been taken: the image is whole.
    if (m_faults.NakJump() || m_firstPageErased) {
        m_log.Event("jump nak");
        return Reply(REPLY_NAK);
    }
    ++m_jumps;
    m_log.Event("jump ack");
    Answer answer = Reply(REPLY_ACK);
    answer.jumped = true;
    return answer;
}

Answer Bootloader::DebugBlock() {
    m_log.Event("debug " + std::to_string(m_options.debugBlock.size()));
    return Answer{Answer::Kind::DebugBlock, m_options.debugBlock};
}

Answer Bootloader::Protocol2(const ReceivedFrame& frame) {
    // Outside a session of ours the frames are another board's.
    if (AddressesSessions() && !m_addressed) {
        KeepQuiet(DescribeCode(frame.code) + " frame outside a session of ours");
        return {};
    }
    switch (frame.code) {
        case kWritePageAt:
            return WritePageAt(frame);
        case kChecksum:
            return Checksum(frame);
        case kReadPage:
            return ReadPage(frame);
        case kLineRate:
            return SwitchRate(frame);
        default:
            return SetBoardAddress(frame);
    }
}

Answer Bootloader::DataReply(uint8_t code, std::vector<uint8_t> data) {
    Answer answer = Reply(code, std::move(data));
    ForgetLastReply();
    return answer;
}

// Refused like our firmware refuses it: a NAK, and a violation only where a host that read
// the tag could not have meant it.
Answer Bootloader::WritePageAt(const ReceivedFrame& frame) {
    const size_t length = kPageAtHeader + m_flash.PageSize() + kPageAtCrc;
    if (!LengthIs(frame, length)) {
        return Reply(REPLY_NAK);
    }
    const unsigned page = WordAt(frame.data, 0);
    const std::string name = "write page " + std::to_string(page);
    const uint16_t crc = tag::Crc16(frame.data.data(), length - kPageAtCrc);
    if (crc != WordAt(frame.data, length - kPageAtCrc)) {
        Malformed("'W' frame for page " + std::to_string(page) + " whose CRC-16 does not match");
        m_log.Event(name + " nak");
        return Reply(REPLY_NAK);
    }
    if (!m_identified || m_encrypted) {
        m_log.Violation(std::string("'W' frame ") + (m_identified
                                                         ? "in a session for an encrypted image"
                                                         : "before any 'I' since the wake-up"));
        m_log.Event(name + " nak");
        return Reply(REPLY_NAK);
    }
    if (page >= ApplicationPages() || m_faults.NakNextPage() || m_faults.BadPage(page)) {
        m_log.Event(name + " nak");
        return Reply(REPLY_NAK);
    }
    const uint8_t flags = frame.data[2];
    if ((flags & ~kEraseNextPage) != 0 ||
        ((flags & kEraseNextPage) != 0 && (m_options.capabilities & tag::kCanEraseAhead) == 0)) {
        // Ours ignores such bits; a host that read the tag would not have set them.
        Malformed("'W' frame for page " + std::to_string(page) + " with flags " +
                  DescribeCode(flags) + ", which the tag does not offer");
    }
    HoldFirstPage();
    const std::vector<uint8_t> data(
        frame.data.begin() + kPageAtHeader,
        frame.data.begin() + static_cast<std::ptrdiff_t>(kPageAtHeader + m_flash.PageSize()));
    if (m_faults.ForgetsPage(page)) {
        // What it held stays: page 0 as it was taken out of the flash.
    } else if (page == 0) {
        m_heldFirstPage = data;
    } else {
        m_flash.WritePage(page, data);
    }
    ++m_pagesWritten;
    m_pagesSinceEntry = true;
    m_log.Event(name + " ack");
    if ((flags & kEraseNextPage) != 0 && (m_options.capabilities & tag::kCanEraseAhead) != 0) {
        EraseAhead(page + 1);
    }
    std::vector<uint8_t> number;
    AddWord(number, page);
    Answer answer = DataReply(kPageWritten, std::move(number));
    answer.afterPageWrite = true;
    m_lastWasAckedPage = true;
    return answer;
}

Answer Bootloader::Checksum(const ReceivedFrame& frame) {
    if (!LengthIs(frame, 4)) {
        return Reply(REPLY_NAK);
    }
    const unsigned first = WordAt(frame.data, 0);
    const unsigned count = WordAt(frame.data, 2);
    if (count == 0 || first >= ApplicationPages() || count > ApplicationPages() - first) {
        Malformed("'C' frame for pages " + std::to_string(first) + "+" + std::to_string(count) +
                  " outside the application section");
        return Reply(REPLY_NAK);
    }
    m_log.Event("checksum " + std::to_string(first) + "+" + std::to_string(count));
    uint32_t crc = tag::kCrc32Start;
    for (size_t at = first * m_flash.PageSize(); at < (first + count) * m_flash.PageSize(); ++at) {
        const uint8_t byte = FlashByte(at);
        crc = tag::Crc32(&byte, 1, crc);
    }
    std::vector<uint8_t> data = frame.data;
    AddWord(data, crc & 0xFFFF);
    AddWord(data, crc >> 16);
    Answer answer = DataReply(kChecksumReply, std::move(data));
    m_lastWasAckedPage = true;
    return answer;
}

Answer Bootloader::ReadPage(const ReceivedFrame& frame) {
    if (!LengthIs(frame, 2)) {
        return Reply(REPLY_NAK);
    }
    const unsigned page = WordAt(frame.data, 0);
    if (page >= ApplicationPages()) {
        Malformed("'R' frame for page " + std::to_string(page) +
                  " outside the application section");
        return Reply(REPLY_NAK);
    }
    m_log.Event("read page " + std::to_string(page));
    std::vector<uint8_t> data = frame.data;
    for (size_t i = 0; i < m_flash.PageSize(); ++i) {
        data.push_back(FlashByte(page * m_flash.PageSize() + i));
    }
    return DataReply(kPageReply, std::move(data));
}

// The check (no data) is answered at any rate; the line's state is the server's.
Answer Bootloader::SwitchRate(const ReceivedFrame& frame) {
    if (m_faults.NakRate()) {
        return Reply(REPLY_NAK);
    }
    if (frame.data.empty()) {
        return Reply(REPLY_ACK);
    }
    if (!LengthIs(frame, 1)) {
        return Reply(REPLY_NAK);
    }
    Answer answer = Reply(REPLY_ACK);
    ForgetLastReply();
    answer.switchTo = m_options.fastestRate / (frame.data[0] + 1u);
    m_log.Event("rate " + std::to_string(answer.switchTo));
    return answer;
}

Answer Bootloader::SetBoardAddress(const ReceivedFrame& frame) {
    if (!LengthIs(frame, 1)) {
        return Reply(REPLY_NAK);
    }
    if (!m_identified || m_encrypted) {
        m_log.Violation("'A' frame without a session for a plain image");
        return Reply(REPLY_NAK);
    }
    m_boardAddress = frame.data[0];
    m_log.Event("board address " + std::to_string(m_boardAddress));
    return Reply(REPLY_ACK);
}
