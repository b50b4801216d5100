// SPDX-License-Identifier: MIT
#include "ops/pages_in_flight.h"

#include <utility>

#include "link/tag.h"
#include "ops/operation_ui.h"

namespace {

constexpr size_t kInFlight = 2;

}  // namespace

WriteStep InFlightWriter::Put(unsigned index, bool nextFollows) {
    // A page waits for room, and for the pages that missed their reply to go again first.
    while (m_inFlight.size() == kInFlight || !m_missed.empty()) {
        if (const WriteStep step = TakeReply(); step != WriteStep::Done) {
            return step;
        }
    }
    if (m_inFlight.empty()) {
        m_link.FlushInput();
    }
    if (!Send(index, EraseNext(nextFollows))) {
        return Failed(index, LinkResult{.unsent = true});
    }
    return WriteStep::Done;
}

WriteStep InFlightWriter::Finish() {
    while (!m_inFlight.empty()) {
        if (const WriteStep step = TakeReply(); step != WriteStep::Done) {
            return step;
        }
    }
    return WriteStep::Done;
}

bool InFlightWriter::Send(unsigned index, bool eraseNext) {
    if (!m_link.SendPageAt(static_cast<uint16_t>(index), Page(index).data(), eraseNext)) {
        return false;
    }
    m_inFlight.push_back({index, eraseNext, Clock::now()});
    return true;
}

WriteStep InFlightWriter::TakeReply() {
    if (m_ui.StopRequested()) {
        return WriteStep::Stopped;
    }
    const uint32_t baud = m_link.LineBaud();
    const auto frameBytes = static_cast<uint32_t>(frame::kOverhead + tag::kPageAtHeader +
                                                  PageSize() + tag::kPageAtCrc);
    m_wait.ForLine(baud, static_cast<uint32_t>(m_link.ReplyWait().count()),
                   FirstReplyWaitMs(baud, frameBytes));
    m_link.SetPageReplyWait(m_wait.Ms());
    const PageWritten answer = m_link.ReceivePageWritten();
    const std::optional<uint16_t>& reply = answer.number;
    const auto came = [this](const Sent& sent) {
        m_wait.Came(std::chrono::duration<double, std::milli>(Clock::now() - sent.at).count());
        m_silences = 0;
        Written(sent.index);
    };
    if (reply && *reply == m_inFlight.front().index) {
        came(m_inFlight.front());
        m_inFlight.pop_front();
    } else if (reply && m_inFlight.size() == kInFlight && *reply == m_inFlight.back().index) {
        // The first one's reply never came: the second answered in its place.
        m_missed.push_back(m_inFlight.front().index);
        came(m_inFlight.back());
        m_inFlight.clear();
        m_inStep = true;
    } else if (!reply && !answer.heard && m_missed.empty() && ++m_silences < kPageAtTries) {
        // Silence for as long as a reply takes: the one behind, which answers after it, has
        // not come either. Silences in a row leave the pages to WritePageAt's tries.
        m_wait.Missed();
        return SendAgainInFlight();
    } else if (!reply && !answer.heard) {
        for (const Sent& sent : m_inFlight) {
            m_missed.push_back(sent.index);
        }
        m_inFlight.clear();
    } else {
        m_missed.push_back(m_inFlight.front().index);
        m_inFlight.pop_front();
    }
    return m_inFlight.empty() && !m_missed.empty() ? SendMissed(answer.heard) : WriteStep::Done;
}

WriteStep InFlightWriter::SendAgainInFlight() {
    const std::deque<Sent> again = std::exchange(m_inFlight, {});
    m_link.LineAstray(false);
    for (const Sent& sent : again) {
        if (!Send(sent.index, sent.eraseNext)) {
            return Failed(sent.index, LinkResult{.unsent = true});
        }
    }
    return WriteStep::Done;
}

WriteStep InFlightWriter::SendMissed(bool replyHeard) {
    if (!m_inStep) {
        m_link.LineAstray(replyHeard);
    }
    m_inStep = false;
    for (const unsigned index : m_missed) {
        const LinkResult again =
            m_link.WritePageAt(static_cast<uint16_t>(index), Page(index).data());
        if (!again) {
            return Failed(index, again);
        }
        Written(index);
    }
    m_missed.clear();
    return WriteStep::Done;
}
