// SPDX-License-Identifier: MIT
#pragma once
// Pages by number with the next one always on its way while the bootloader programs the one
// before, for a bootloader that reads the line meanwhile: behind an adapter that holds each
// reply, the wait for a reply then overlaps the next frame. Never more than two in flight.

#include <deque>
#include <vector>

#include "ops/page_writer.h"

class OperationUi;

// A page whose `w` did not come (a NAK, a reply lost or damaged, another number) is sent again
// by number once the one behind it has answered too, one at a time as WritePageAt does; the
// checksum that follows decides in any case. A stop is asked for before each reply is
// waited for.
class InFlightWriter : public ByNumberWriter {
public:
    InFlightWriter(const std::vector<uint8_t>& image, unsigned pageSize, CBootloaderLink& link,
                   bool eraseAhead, OperationUi& ui)
        : ByNumberWriter(image, pageSize, link, eraseAhead), m_ui(ui) {}
    WriteStep Put(unsigned index, bool nextFollows) override;
    WriteStep Finish() override;

private:
    WriteStep TakeReply();
    // After the latest reply (`replyHeard`: it brought a byte) left none in flight.
    WriteStep SendMissed(bool replyHeard);

    OperationUi& m_ui;
    std::deque<unsigned> m_inFlight;
    std::vector<unsigned> m_missed;
};
