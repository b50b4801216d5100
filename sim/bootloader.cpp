// SPDX-License-Identifier: MIT
#include "bootloader.h"

#include <cctype>
#include <cstdio>

#include "link/device_table.h"
#include "link/frame.h"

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
      m_flash(FlashSizeForCode(options.deviceCode), PageSizeForCode(options.deviceCode)) {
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
    ForgetLastReply();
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
                              frame.code == frame::kFollowUp || frame.code == frame::kJump;
    if (!knownCommand) {
        Malformed("unknown command " + DescribeCode(frame.code));
        return {};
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
        default:
            break;
    }
    if (!LengthIs(frame, 0)) {
        return {};
    }
    m_log.Event("followup");
    return Answer{Answer::Kind::Reply, m_lastReply};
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
    if (!LengthIs(frame, 1)) {
        return {};
    }
    const unsigned flag = frame.data[0];
    if (flag > 1) {
        Malformed("identify flag " + std::to_string(flag) + " is neither 0 nor 1");
    }
    m_identifyFlags.insert(flag);
    m_log.Event("identify flag=" + std::to_string(flag));
    m_identified = true;
    m_nextPage = 0;
    m_heldFirstPage.reset();
    return Reply(REPLY_INFO, {m_options.deviceCode, static_cast<uint8_t>(m_options.version),
                              static_cast<uint8_t>(m_options.version >> 8)});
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
    } else {
        m_flash.WritePage(m_nextPage, frame.data);
    }
    ++m_nextPage;
    ++m_pagesWritten;
    m_pagesSinceEntry = true;
    m_lastWasAckedPage = true;
    m_log.Event(page + " ack");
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
