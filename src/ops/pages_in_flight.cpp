// SPDX-License-Identifier: MIT
#include "ops/pages_in_flight.h"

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
    if (!m_link.SendPageAt(static_cast<uint16_t>(index), Page(index).data(),
                           EraseNext(nextFollows))) {
        return Failed(index, LinkResult{.unsent = true});
    }
    m_inFlight.push_back(index);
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

WriteStep InFlightWriter::TakeReply() {
    if (m_ui.StopRequested()) {
        return WriteStep::Stopped;
    }
    const PageWritten answer = m_link.ReceivePageWritten();
    const std::optional<uint16_t>& reply = answer.number;
    if (reply && *reply == m_inFlight.front()) {
        Written(m_inFlight.front());
        m_inFlight.pop_front();
    } else if (reply && m_inFlight.size() == kInFlight && *reply == m_inFlight.back()) {
        // The first one's reply never came: the second answered in its place.
        m_missed.push_back(m_inFlight.front());
        Written(m_inFlight.back());
        m_inFlight.clear();
    } else {
        m_missed.push_back(m_inFlight.front());
        m_inFlight.pop_front();
    }
    return m_inFlight.empty() && !m_missed.empty() ? SendMissed(answer.heard) : WriteStep::Done;
}

WriteStep InFlightWriter::SendMissed(bool replyHeard) {
    m_link.LineAstray(replyHeard);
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
