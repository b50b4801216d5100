// SPDX-License-Identifier: MIT
// The host side of the protocol against a target that answers with the fuzzer's bytes.
//
// Input: one byte that chooses the run, then the line's bytes.
//   run & 1 == 0: the bytes are one stream that ReceiveReply takes frame by frame to its end.
//   run & 1 == 1: Identify, (run >> 1 & 3) + 1 pages with WritePage, then JumpToApplication.
//                 The bytes are the target's replies, one per frame the host sends, each as a
//                 length byte and that many bytes (0: a silent line); once they run out the
//                 line stays silent. run & 8 flags the image as encrypted; run >> 4, when not
//                 0, is the number of frames after which the host is asked to stop.
// The scripted port times out at once on an empty input, so no run waits in real time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/frame.h"
#include "link/scripted_port.h"

namespace {

// At most this many bytes reach ReceiveReply's hands for one reply: the skipped ones, then a
// whole frame of the longest length a length byte can give.
constexpr size_t kMaxReplyBytes = kMaxSkippedBytes - 1 + frame::kOverhead + 255;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ReadStream(const uint8_t* data, size_t size) {
    ScriptedPort port;
    CBootloaderLink link(port);
    port.Feed(Bytes(data, data + size));
    for (;;) {
        const int before = port.bytesRead;
        link.ReceiveReply();
        const auto taken = static_cast<size_t>(port.bytesRead - before);
        Require(taken <= kMaxReplyBytes);
        if (taken == 0) {
            return;
        }
    }
}

std::vector<Bytes> SplitReplies(const uint8_t* data, size_t size) {
    std::vector<Bytes> replies;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        const size_t end = at + length < size ? at + length : size;
        replies.emplace_back(data + at, data + end);
        at = end;
    }
    return replies;
}

// The target's answer to the host's frame number `sent`.
Bytes AnswerTo(const std::vector<Bytes>& replies, size_t sent) {
    return sent < replies.size() ? replies[sent] : Bytes{};
}

// Whether the answer to the host's frame number `sent` held the start of a frame with `code`:
// a success must come from the answer to the frame it was asked with, never from bytes left
// over from an earlier answer.
bool AnswerHolds(const std::vector<Bytes>& replies, size_t sent, uint8_t code) {
    const Bytes answer = AnswerTo(replies, sent);
    const uint8_t start[] = {frame::kStart, code};
    return std::search(answer.begin(), answer.end(), start, start + 2) != answer.end();
}

bool WellFormed(const Bytes& sent) {
    return sent.size() >= frame::kOverhead && sent[0] == frame::kStart &&
           sent.size() == sent[2] + frame::kOverhead &&
           sent.back() == frame::Checksum(sent[1], sent[2], sent.data() + 3);
}

// Every page frame from `firstFrame` on carries the page untouched, also after follow-ups.
void CheckPageFrames(const ScriptedPort& port, size_t firstFrame, const uint8_t* page,
                     uint8_t pageSize) {
    for (size_t i = firstFrame; i < port.frames.size(); ++i) {
        const Bytes& sent = port.frames[i];
        if (sent[1] == frame::kWritePage) {
            Require(sent[2] == pageSize && std::equal(page, page + pageSize, sent.data() + 3));
        }
    }
}

// The frame number of the latest page frame from `firstFrame` on.
size_t LatestPageFrame(const ScriptedPort& port, size_t firstFrame) {
    size_t latest = firstFrame;
    for (size_t i = firstFrame; i < port.frames.size(); ++i) {
        if (port.frames[i][1] == frame::kWritePage) {
            latest = i;
        }
    }
    return latest;
}

struct Session {
    Session(uint8_t run, const uint8_t* data, size_t size)
        : replies(SplitReplies(data, size)),
          port(replies),
          stopAfter(run >> 4),
          encrypted((run & 8) != 0) {
        link.OnQueryStop = [this] { return Stopped(); };
    }

    bool Stopped() const { return stopAfter != 0 && port.frames.size() >= stopAfter; }

    // A sequence that failed sent all its tries, or was stopped.
    void CheckResult(bool succeeded, size_t firstFrame, size_t tries) const {
        const size_t sent = port.frames.size() - firstFrame;
        Require(sent <= tries);
        if (succeeded) {
            Require(sent >= 1);
        } else {
            Require(sent == tries || Stopped());
        }
    }

    const std::vector<Bytes> replies;
    ScriptedPort port;
    const size_t stopAfter;
    const bool encrypted;
    CBootloaderLink link{port};
};

void RunSession(uint8_t run, const uint8_t* data, size_t size) {
    Session session(run, data, size);
    const ScriptedPort& port = session.port;
    CBootloaderLink& link = session.link;

    const bool identified = link.Identify({.encrypted = session.encrypted}).ok;
    session.CheckResult(identified, 0, kIdentifyTries);
    Require(!identified || AnswerHolds(session.replies, port.frames.size() - 1, REPLY_INFO));
    Require(link.PageSize() == 64 || link.PageSize() == 128);

    uint8_t page[128];
    const int pages = (run >> 1 & 3) + 1;
    for (int n = 0; n < pages; ++n) {
        for (size_t i = 0; i < sizeof page; ++i) {
            page[i] = static_cast<uint8_t>(n * 37 + i);
        }
        const size_t firstFrame = port.frames.size();
        const PageResult result = link.WritePage(page);
        const bool written = result.ok;
        session.CheckResult(written, firstFrame, kMaxPageFrames);
        CheckPageFrames(port, firstFrame, page, link.PageSize());
        if (!written) {
            break;
        }
        Require(AnswerHolds(session.replies, port.frames.size() - 1, REPLY_ACK));
        // A page is certain only when its own latest page frame drew some answer: after
        // silence, the ACK to a follow-up may be the previous page's.
        const bool certain = !result.uncertain;
        Require(!certain || !AnswerTo(session.replies, LatestPageFrame(port, firstFrame)).empty());
    }

    const size_t firstJump = port.frames.size();
    const bool jumped = link.JumpToApplication().ok;
    session.CheckResult(jumped, firstJump, kJumpTries);
    Require(!jumped || AnswerHolds(session.replies, port.frames.size() - 1, REPLY_ACK));
    Require(std::all_of(port.frames.begin(), port.frames.end(), WellFormed));
    // Nothing goes out once the host was asked to stop.
    Require(session.stopAfter == 0 || port.frames.size() <= session.stopAfter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t run = data[0];
    if ((run & 1) == 0) {
        ReadStream(data + 1, size - 1);
    } else {
        RunSession(run, data + 1, size - 1);
    }
    return 0;
}
