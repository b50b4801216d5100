// SPDX-License-Identifier: MIT
#pragma once
// Pages by number with the next one always on its way while the bootloader programs the one
// before, for a bootloader that reads the line meanwhile: behind an adapter that holds each
// reply, the wait for a reply then overlaps the next frame. Never more than two in flight.

#include <chrono>
#include <deque>
#include <vector>

#include "ops/page_writer.h"
#include "ops/reply_wait.h"

class OperationUi;

// A page whose `w` did not come (a NAK, a reply lost or damaged, another number) is sent again
// by number once the one behind it has answered too, one at a time as WritePageAt does; the
// checksum that follows decides in any case. When the one behind answered, the bootloader
// reads in step and the page goes again at once; when neither answered, both go again in
// flight once a frame the bootloader may still be reading has run out. Each reply is waited
// for as long as the replies so far took (ReplyWait). A stop is asked for before each reply
// is waited for.
class InFlightWriter : public ByNumberWriter {
public:
    InFlightWriter(const std::vector<uint8_t>& image, unsigned pageSize, CBootloaderLink& link,
                   bool eraseAhead, OperationUi& ui)
        : ByNumberWriter(image, pageSize, link, eraseAhead), m_ui(ui) {}
    WriteStep Put(unsigned index, bool nextFollows) override;
    WriteStep Finish() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Sent {
        unsigned index;
        bool eraseNext;
        Clock::time_point at;
    };

    bool Send(unsigned index, bool eraseNext);
    WriteStep TakeReply();
    // The pages in flight, none answered, all again.
    WriteStep SendAgainInFlight();
    // After the latest reply (`replyHeard`: it brought a byte) left none in flight.
    WriteStep SendMissed(bool replyHeard);

    OperationUi& m_ui;
    std::deque<Sent> m_inFlight;
    std::vector<unsigned> m_missed;
    // A later page's reply came whole after a missed one: the bootloader reads in step.
    bool m_inStep = false;
    int m_silences = 0;  // in a row, every page in flight unanswered
    ReplyWait m_wait;
};
