// SPDX-License-Identifier: MIT
// A second page in flight, for a bootloader whose tag offers it: the next 'W' goes out before
// the reply to the one before, never a third, and a page whose `w` did not come is sent again
// by number, alone, once the one behind it has answered.
#include <gtest/gtest.h>

#include "link/scripted_port.h"
#include "link/tag.h"
#include "ops/firmware_upload.h"
#include "support/flash_compare.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "upload_test_support.h"

namespace {

constexpr unsigned kPageBytes = 64;
constexpr unsigned kPages = 4;
// Pages by number, checksum, erase ahead, read, address and two frames in flight; no rate
// switch, which a scripted line could not follow.
constexpr uint8_t kCapabilities =
    (tag::kEveryCapability & ~tag::kCanSwitchRate) | tag::kCanOverlapFrames;

Bytes TaggedIdentity() {
    return Reply('i',
                 {0x62, 0xC9, 0x00, 0x5A, 0x6B, 0x02, kCapabilities, 0x00, 0x18, 0x00, 0x10, 0x0E});
}

Bytes PageWritten(unsigned page) {
    return Reply(tag::kPageWritten, {static_cast<uint8_t>(page), 0});
}

// Records, as each frame is complete, how many bytes of the replies have been read.
class InFlightPort : public ScriptedPort {
public:
    using ScriptedPort::ScriptedPort;
    PortResult Write(std::span<const uint8_t> bytes) override {
        const size_t before = frames.size();
        PortResult taken = ScriptedPort::Write(bytes);
        if (frames.size() != before) {
            readAtFrame.push_back(bytesRead);
        }
        return taken;
    }
    std::vector<int> readAtFrame;
};

TEST(PagesInFlight, TheNextPageGoesBeforeTheReplyAndAMissedOneGoesAgainAlone) {
    ScratchDir dir;
    const Bytes image = PatternBytes(kPages * kPageBytes);
    const std::string path = dir.Write("app.bin", image);
    const Bytes checksum = [&] {
        const uint32_t crc = tag::Crc32(image.data(), image.size());
        return Reply(tag::kChecksumReply,
                     {0, 0, kPages, 0, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                      static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)});
    }();
    const Bytes nak = Reply(REPLY_NAK);
    const struct {
        const char* what;
        std::vector<Bytes> pageReplies;  // in the order the 'W' frames go out
        std::vector<unsigned> pagesSent;
        std::vector<bool> eraseNext;
    } cases[] = {
        {"every reply comes",
         {PageWritten(0), PageWritten(1), PageWritten(2), PageWritten(3)},
         {0, 1, 2, 3},
         {true, true, true, false}},
        // The reply to page 1 is lost: page 2's comes in its place, then page 1 goes again.
        {"a reply lost",
         {PageWritten(0), {}, PageWritten(2), PageWritten(1), PageWritten(3)},
         {0, 1, 2, 1, 3},
         {true, true, true, false, false}},
        {"a page refused",
         {nak, PageWritten(1), PageWritten(0), PageWritten(2), PageWritten(3)},
         {0, 1, 0, 2, 3},
         {true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> replies = {TaggedIdentity()};
        replies.insert(replies.end(), c.pageReplies.begin(), c.pageReplies.end());
        replies.push_back(checksum);
        replies.push_back(Reply(REPLY_ACK));
        InFlightPort port(replies);
        CBootloaderLink link(port);
        RecordingUi ui;
        const UploadOutcome outcome = UploadFirmware(RawRequest("scripted", path), port, link, ui);
        EXPECT_EQ(outcome.result, UploadResult::Ok);
        EXPECT_TRUE(outcome.verified);
        EXPECT_EQ(port.Codes(), "I" + std::string(c.pagesSent.size(), 'W') + "CJ");

        std::vector<unsigned> sent;
        std::vector<bool> erase;
        size_t mostInFlight = 0;
        for (size_t i = 1; i <= c.pagesSent.size(); ++i) {
            sent.push_back(port.frames[i][3] | port.frames[i][4] << 8);
            erase.push_back((port.frames[i][5] & tag::kEraseNextPage) != 0);
            // Frames sent so far, less the replies read whole by then.
            int read = port.readAtFrame[i];
            size_t answered = 0;
            for (const Bytes& reply : replies) {
                if (read < static_cast<int>(reply.size())) {
                    break;
                }
                read -= static_cast<int>(reply.size());
                ++answered;
            }
            mostInFlight = std::max(mostInFlight, i + 1 - answered);
        }
        EXPECT_EQ(sent, c.pagesSent);
        EXPECT_EQ(erase, c.eraseNext);
        EXPECT_EQ(mostInFlight, 2u);
    }
}

// Against the virtual target, which reads the next frame while it programs a page and holds
// every reply as a USB adapter's latency timer does: each fault of the line costs pages sent
// again, never a wrong or unverified flash, and never a third frame in flight (a violation
// would end the target with exit code 3).
TEST(PagesInFlight, BehindAnAdaptersLatencyEveryFaultEndsVerified) {
    const struct {
        const char* what;
        std::vector<std::string> faults;
    } cases[] = {
        {"a clean line", {}},
        // Frames count from the 'I': then 'B', its check, and the pages from the fourth.
        {"a page's reply lost", {"--lose-reply", "6"}},
        {"a page damaged on its way", {"--garble", "7"}},
        {"a reply damaged", {"--corrupt", "5"}},
        {"the first two pages refused", {"--nak", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes image = PatternBytes(1500);
        const std::string path = dir.Write("app.bin", image);
        std::vector<std::string> args = {"--protocol",      "2",  "--device",   "0x62",
                                         "--reply-latency", "16", "--real-time"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        VirtualTarget target(args);
        UploadRun run;
        EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
        EXPECT_TRUE(run.outcome.verified);
        EXPECT_EQ(run.outcome.frameRate.baud, 921600u);
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const Bytes flash = target.Flash();
        EXPECT_TRUE(FlashStartsWith(flash, image, 64));
    }
}

// The erase ahead asks for the page sent next, never past the last: the flash behind a shorter
// image keeps what it held, with one page in flight as with two.
TEST(PagesInFlight, TheEraseAheadStopsAtTheLastPage) {
    for (const char* capabilities : {"63", "127"}) {
        SCOPED_TRACE(capabilities);
        ScratchDir dir;
        const Bytes old = Bytes(2048, 0x5A);
        const Bytes image = PatternBytes(1000);  // 16 pages of 64, the last one short
        const std::string path = dir.Write("app.bin", image);
        VirtualTarget target({"--protocol", "2", "--device", "0x62", "--capabilities", capabilities,
                              "--flash-in", dir.Write("old.bin", old)});
        UploadRun run;
        EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const Bytes flash = target.Flash();
        ASSERT_GE(flash.size(), old.size());
        EXPECT_TRUE(FlashStartsWith(flash, image, 64));
        EXPECT_TRUE(std::equal(old.begin() + 1024, old.end(), flash.begin() + 1024))
            << "the page after the image was erased";
    }
}

}  // namespace
