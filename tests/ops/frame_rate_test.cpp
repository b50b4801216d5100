// SPDX-License-Identifier: MIT
// The rate our bootloader's frames go at after the identify: the fastest one that the port and
// the bootloader both take and whose check holds, against the virtual target pacing its line
// at that rate.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/frame.h"
#include "link/tag.h"
#include "ops/firmware_upload.h"
#include "support/flash_compare.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "upload_test_support.h"

namespace {

constexpr const char* kMega8 = "0x62";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A port whose driver takes no rate above `fastest`, as many USB adapters do.
class CappedPort : public CSerialPort {
public:
    explicit CappedPort(uint32_t fastest) : m_fastest(fastest) {}
    PortResult Configure(const LineSettings& settings) override {
        if (settings.baud > m_fastest) {
            PortResult refused;
            refused.error = PortError::Refused;
            refused.why = std::to_string(settings.baud) + " baud is not supported";
            return refused;
        }
        return CSerialPort::Configure(settings);
    }

private:
    uint32_t m_fastest;
};

struct RateCase {
    const char* what;
    std::vector<std::string> targetArgs;  // besides --protocol 2 --device --real-time
    uint32_t frameBaud;                   // the request's cap
    uint32_t portFastest;                 // 0: the pty takes every rate
    uint32_t expectedBaud;
    // Parts of the fallback text, in order; none: no fallback.
    std::vector<std::string> fallback;
};

TEST(FrameRate, TheFramesGoAtTheFastestRateThatHolds) {
    const RateCase cases[] = {
        {"the bootloader's fastest", {}, 0, 0, 921600, {}},
        {"a slower crystal's fastest", {"--fastest-rate", "115200"}, 0, 0, 115200, {}},
        {"capped", {}, 230400, 0, 230400, {}},
        {"a port that takes no more than 460800",
         {},
         0,
         460800,
         460800,
         {"the port refused 921600 baud (921600 baud is not supported)"}},
        // Frames count from the plain 'I': ours is the second, 'B' the third, its check the
        // fourth.
        {"the check's ACK lost",
         {"--lose-reply", "4"},
         0,
         0,
         460800,
         {"the check at 921600 baud drew no ACK"}},
        {"the check damaged on its way",
         {"--garble", "4"},
         0,
         0,
         460800,
         {"the check at 921600 baud drew no ACK"}},
        {"the switch's ACK lost",
         {"--lose-reply", "3"},
         0,
         0,
         460800,
         {"the bootloader did not acknowledge the switch to 921600 baud"}},
        // At the switched rate a lost reply is given up soon enough for the page sent again
        // to find the bootloader still there (it falls back after 500 ms without a frame);
        // one page at a time, so that nothing behind it tells of the loss.
        {"a page's reply lost at the switched rate",
         {"--capabilities", "63", "--lose-reply", "8"},
         0,
         0,
         921600,
         {}},
        // After each failed check a 'B' check at 9600 (the fifth, then the eighth frame).
        {"both tries fail",
         {"--lose-reply", "4", "--garble", "7"},
         0,
         0,
         9600,
         {"the check at 921600 baud drew no ACK", "the check at 460800 baud drew no ACK"}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes image = PatternBytes(700);
        const std::string path = dir.Write("app.bin", image);
        std::vector<std::string> args = {"--protocol", "2", "--device", kMega8, "--real-time"};
        args.insert(args.end(), c.targetArgs.begin(), c.targetArgs.end());
        VirtualTarget target(args);
        RecordingUi ui;
        CappedPort port(c.portFastest == 0 ? 0xFFFFFFFFu : c.portFastest);
        CBootloaderLink link(port);
        UploadRequest request = RawRequest(target.Device(), path);
        request.frameBaud = c.frameBaud;
        const UploadOutcome outcome = UploadFirmware(request, port, link, ui);
        EXPECT_EQ(outcome.result, UploadResult::Ok);
        EXPECT_TRUE(outcome.verified);
        EXPECT_EQ(outcome.frameRate.baud, c.expectedBaud);
        EXPECT_EQ(outcome.frameRate.switched, c.expectedBaud != 9600);
        size_t at = 0;
        for (const std::string& part : c.fallback) {
            at = outcome.frameRate.fallback.find(part, at);
            ASSERT_NE(at, std::string::npos) << outcome.frameRate.fallback;
        }
        EXPECT_EQ(outcome.frameRate.fallback.empty(), c.fallback.empty())
            << outcome.frameRate.fallback;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        if (c.expectedBaud != 9600) {
            EXPECT_EQ(log.end(),
                      std::find(std::find(log.begin(), log.end(),
                                          "rate " + std::to_string(c.expectedBaud) + " confirmed"),
                                log.end(), "rate 9600 again"))
                << "the bootloader stays at the switched rate until its 'J'";
            EXPECT_TRUE(HasLine(log, "rate " + std::to_string(c.expectedBaud) + " confirmed"));
        }
        EXPECT_EQ(CountLines(log, "rate 9600 again"), c.fallback.size() - (c.portFastest ? 1 : 0));
        EXPECT_TRUE(HasLine(log, "jump ack"));
        const Bytes flash = target.Flash();
        EXPECT_TRUE(FlashStartsWith(flash, image, 64));
    }
}

// A page frame lost at the switched rate and the reply to the same page sent again lost too:
// the bootloader never went 500 ms without a frame, so it still reads at the switched rate
// and the host goes on there (a run-out before each page sent again, a rate check once no good
// reply has come for a while): the image is verified with no fall back to 9600.
// Frames count from the 'I': the page frames start at the fourth, one at a time.
TEST(FrameRate, AfterFramesLostAtTheSwitchedRateTheHostGoesOnAtThatRate) {
    ScratchDir dir;
    const Bytes image = PatternBytes(700);
    const std::string path = dir.Write("app.bin", image);
    VirtualTarget target({"--protocol", "2", "--device", kMega8, "--real-time", "--capabilities",
                          "63", "--lose-frame", "8", "--lose-reply", "9"});
    RecordingUi ui;
    CSerialPort port;
    CBootloaderLink link(port);
    const UploadOutcome outcome = UploadFirmware(RawRequest(target.Device(), path), port, link, ui);
    EXPECT_EQ(outcome.result, UploadResult::Ok);
    EXPECT_TRUE(outcome.verified);
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    const auto confirmed = std::find(log.begin(), log.end(), "rate 921600 confirmed");
    ASSERT_NE(confirmed, log.end());
    EXPECT_EQ(std::find(confirmed, log.end(), "rate 9600 again"), log.end());
    EXPECT_TRUE(HasLine(log, "line frame lost"));
    EXPECT_TRUE(HasLine(log, "jump ack"));
    const Bytes flash = target.Flash();
    EXPECT_TRUE(FlashStartsWith(flash, image, 64));
}

// A rate whose short check frames get through but whose long frames do not (here 1 % of the
// bytes damaged above 400 kbaud, none below): the pages that fail there step the line down,
// back to 9600 and switched again lower, and the upload goes on to a verified end at 230400.
TEST(FrameRate, PagesThatFailAtASwitchedRateStepTheLineDownAndGoOn) {
    for (const char* seed : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        ScratchDir dir;
        const Bytes image = PatternBytes(4000);
        const std::string path = dir.Write("app.bin", image);
        VirtualTarget target({"--protocol", "2", "--device", "0x91", "--real-time", "--line-errors",
                              "0.01", "--line-errors-above", "400000", "--line-seed", seed});
        UploadRun run;
        EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
        EXPECT_TRUE(run.outcome.verified);
        EXPECT_EQ(run.outcome.frameRate.baud, 230400u) << run.outcome.frameRate.fallback;
        EXPECT_TRUE(run.outcome.frameRate.switched);
        EXPECT_GT(run.outcome.frameRate.failedBaud, 400000u);
        EXPECT_TRUE(Contains(run.outcome.frameRate.fallback, " at 921600 baud"))
            << run.outcome.frameRate.fallback;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "rate 230400 confirmed"));
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
        const Bytes flash = target.Flash();
        EXPECT_TRUE(FlashStartsWith(flash, image, 128));
    }
}

// 9600 asks for no switch at all, and a bootloader without the switch gets none; a rate the
// bootloader cannot reach exactly is refused after the identify, naming those it can, and its
// application is started again untouched.
TEST(FrameRate, NineThousandSixHundredOrNoSwitchSendsNoRateFrame) {
    const struct {
        const char* what;
        std::vector<std::string> targetArgs;
        uint32_t frameBaud;
    } cases[] = {
        {"--frame-baud 9600", {"--protocol", "2"}, 9600},
        {"a bootloader without the tag", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.Write("app.bin", PatternBytes(300));
        std::vector<std::string> args = {"--device", kMega8};
        args.insert(args.end(), c.targetArgs.begin(), c.targetArgs.end());
        VirtualTarget target(args);
        UploadRun run;
        UploadRequest request = RawRequest(target.Device(), path);
        request.frameBaud = c.frameBaud;
        EXPECT_TRUE(run.Run(request));
        EXPECT_EQ(run.outcome.frameRate.baud, 9600u);
        EXPECT_FALSE(run.outcome.frameRate.switched);
        EXPECT_EQ(run.outcome.frameRate.fallback, "");
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        for (const std::string& line : target.LogLines()) {
            EXPECT_FALSE(Contains(line, "rate")) << line;
        }
    }
}

TEST(FrameRate, ARateTheBootloaderCannotReachIsRefusedNamingThoseItCan) {
    const struct {
        const char* fastest;
        const char* takes;
    } cases[] = {
        {"115200", "115200, 57600, 38400, 19200, or 9600"},
        {"10000", "only 9600"},  // a crystal no standard rate divides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fastest);
        ScratchDir dir;
        const std::string path = dir.Write("app.bin", PatternBytes(300));
        VirtualTarget target({"--protocol", "2", "--device", kMega8, "--fastest-rate", c.fastest});
        UploadRun run;
        UploadRequest request = RawRequest(target.Device(), path);
        request.frameBaud = 230400;
        EXPECT_FALSE(run.Run(request));
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(run.ui.boxes,
                  std::vector<std::string>{"Frame rate not available!\n--frame-baud 230400: the "
                                           "bootloader cannot switch to that rate exactly; it "
                                           "takes " +
                                           std::string(c.takes) + " | Bootloader Error | error"});
        for (const std::string& line : target.LogLines()) {
            EXPECT_FALSE(Contains(line, "page") || Contains(line, "rate")) << line;
        }
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
    }
}

// A bootloader that refuses the switch has answered at 9600, so it is there still: no wait for
// its fall-back, and the pages go at 9600 with the refusals named, not a bootloader lost.
TEST(FrameRate, ARefusedSwitchLeavesTheFramesAt9600) {
    ScratchDir dir;
    const Bytes image = PatternBytes(700);
    const std::string path = dir.Write("app.bin", image);
    VirtualTarget target({"--protocol", "2", "--device", kMega8, "--nak-rate"});
    UploadRun run;
    EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_TRUE(run.outcome.verified);
    EXPECT_EQ(run.outcome.frameRate.baud, 9600u);
    EXPECT_FALSE(run.outcome.frameRate.switched);
    EXPECT_FALSE(run.outcome.frameRate.lost);
    EXPECT_EQ(run.outcome.frameRate.fallback,
              "the bootloader refused the switch to 921600 baud (NAK); the bootloader refused "
              "the switch to 460800 baud (NAK)");
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
    const Bytes flash = target.Flash();
    EXPECT_TRUE(FlashStartsWith(flash, image, 64));
}

}  // namespace
