// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "image/hex_image.h"
#include "link/frame.h"
#include "link/scripted_port.h"
#include "ops/firmware_upload.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/hex_records.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "upload_test_support.h"

namespace {

constexpr const char* kMega8 = "0x62";   // 64-byte pages
constexpr const char* kMega32 = "0x91";  // 128-byte pages

size_t RoundUpToPage(size_t length, size_t pageSize) {
    return (length + pageSize - 1) / pageSize * pageSize;
}

// The image at the start of flash, and erased flash from its end to the end of its last page.
void ExpectFlashHolds(const Bytes& flash, const Bytes& image, size_t pageSize) {
    Bytes pages = image;
    pages.resize(RoundUpToPage(image.size(), pageSize), 0xFF);
    EXPECT_TRUE(FlashStartsWith(flash, pages, pageSize));
}

std::vector<std::string> AckedPages(size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        lines.push_back("page " + std::to_string(i) + " ack");
    }
    return lines;
}

TEST(Upload, RawAndEncryptedImagesLandInFlash) {
    const struct {
        const char* name;
        const char* device;
        size_t pageSize;
        size_t length;
        bool encrypted;
    } cases[] = {
        {"1000 bytes, 64-byte pages", kMega8, 64, 1000, false},
        {"1000 bytes, 128-byte pages", kMega32, 128, 1000, false},
        {"exact multiple, 64-byte pages", kMega8, 64, 512, false},
        {"exact multiple, 128-byte pages", kMega32, 128, 1024, false},
        {"shorter than a page", kMega32, 128, 5, false},
        {"encrypted, 64-byte pages", kMega8, 64, 300, true},
        {"encrypted, 128-byte pages", kMega32, 128, 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes image = PatternBytes(c.length);
        const std::string path = dir.Write(c.encrypted ? "app.enc" : "app.bin", image);
        VirtualTarget target({"--device", c.device});
        UploadRun run(c.encrypted);

        EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
        EXPECT_EQ(run.ui.boxes, std::vector<std::string>{boxes::kUploadOk});
        EXPECT_FALSE(run.port.IsOpen());
        const size_t pages = RoundUpToPage(c.length, c.pageSize) / c.pageSize;
        EXPECT_EQ(run.ui.latest.pagesSent, pages);
        EXPECT_EQ(run.ui.latest.pageCount, pages);

        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_TRUE(HasLine(log, c.encrypted ? "identify flag=1" : "identify flag=0"));
        EXPECT_EQ(PageLines(log), AckedPages(pages));
        EXPECT_TRUE(HasLine(log, "jump ack"));
        ExpectFlashHolds(target.Flash(), image, c.pageSize);
    }
}

TEST(Upload, ProgressFollowsEveryPageAndEndsReset) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(1000));
    VirtualTarget target({"--device", kMega32});
    UploadRun run;
    ASSERT_TRUE(run.Run(RawRequest(target.Device(), path)));

    const std::vector<unsigned> steps = {0, 12, 25, 38, 51, 64, 76, 89, 100, 100, 0};
    EXPECT_EQ(run.ui.ProgressSteps(), steps);
    // Each page: bar, label, show point; the empty read repeats 100; the box comes up while
    // the bar shows 100, and the reset is shown before the port closes.
    const std::vector<std::string> tail = {
        "progress 89", "percent 89 %", "show",          "progress 100", "percent 100 %",
        "show",        "progress 100", "percent 100 %", "show",         "box " + boxes::kUploadOk,
        "progress 0",  "percent ",     "show",          "close port"};
    ASSERT_GE(run.ui.events.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(run.ui.events.end() - static_cast<long>(tail.size()),
                                       run.ui.events.end()),
              tail);
    EXPECT_EQ(run.ui.events.front(), "progress 0");
}

TEST(Upload, JumpNotAcknowledgedAfterEveryPageWentOut) {
    ScratchDir dir;
    const Bytes image = PatternBytes(200);
    const std::string path = dir.Write("app.bin", image);
    VirtualTarget target({"--device", kMega8, "--nak-jump"});
    UploadRun run;
    EXPECT_FALSE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_EQ(run.ui.boxes, std::vector<std::string>{boxes::kJumpRefused});
    const std::vector<std::string> tail = {"box " + boxes::kJumpRefused, "progress 0", "percent ",
                                           "show", "close port"};
    EXPECT_EQ(std::vector<std::string>(run.ui.events.end() - 5, run.ui.events.end()), tail);
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(PageLines(target.LogLines()), AckedPages(4));
    ExpectFlashHolds(target.Flash(), image, 64);
}

// The failures before any page goes out: one box, then the port closed, nothing else shown.
TEST(Upload, FailuresBeforeThePagesCloseThePortAfterTheirBox) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(100));
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        bool portMissing;
        std::string box;
    } cases[] = {
        {"A: port missing",
         {},
         true,
         boxes::kPortError.substr(0, boxes::kPortError.find(" |")) +
             "\n/dev/zentrik-no-such-port: No such file or directory | Com Port Error | error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        UploadRun run;
        EXPECT_FALSE(run.Run(
            RawRequest(c.portMissing ? "/dev/zentrik-no-such-port" : target.Device(), image)));
        EXPECT_EQ(run.ui.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(run.ui.events.back(), c.portMissing ? "box " + c.box : "close port");
        EXPECT_EQ(run.ui.ProgressSteps(), std::vector<unsigned>{0});
        EXPECT_FALSE(run.port.IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(PageLines(target.LogLines()).empty());
    }
}

// B: a silent line on the scripted port, whose reads fail at once: three 'I' frames, one box,
// no page and no jump, the port closed.
TEST(Upload, SilentBootloaderEndsAfterTheIdentifyWithItsBox) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(100));
    ScriptedPort port;
    CBootloaderLink link(port);
    RecordingUi ui;
    const UploadOutcome outcome = UploadFirmware(RawRequest("scripted", image), port, link, ui);
    EXPECT_EQ(outcome.result, UploadResult::Failed);
    EXPECT_TRUE(outcome.woken);
    const std::string box =
        "No response from bootloader!\nnothing answered: check the wake-up rate (9600 baud), the "
        "address (0, the plain wake-up), the cable and the target's power\nthe application on "
        "the target must take the wake-up; otherwise press the target's reset and try again at "
        "once | Bootloader Error | warning";
    EXPECT_EQ(ui.boxes, std::vector<std::string>{box});
    EXPECT_EQ(ui.events.back(), "box " + box);
    EXPECT_EQ(ui.ProgressSteps(), std::vector<unsigned>{0});
    EXPECT_EQ(port.Codes(), "III");
    EXPECT_FALSE(port.IsOpen());
}

// A file that cannot be sent is refused before the port is even opened: the application on
// the target keeps running, and the box says which file and why.
TEST(Upload, FilesThatCannotBeSentAreRefusedBeforeAnythingIsWoken) {
    ScratchDir dir;
    const std::string fifo = dir.Path("fifo.hex");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = dir.Write("unreadable.bin", PatternBytes(100));
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    const bool root = geteuid() == 0;  // root reads it all the same
    const struct {
        const char* name;
        std::string path;
        bool convertHex;
        std::string reason;
    } cases[] = {
        {"missing", dir.Path("missing.bin"), false, ": No such file or directory"},
        {"missing HEX file", dir.Path("missing.hex"), true, ": No such file or directory"},
        {"a folder", dir.Path(), false, ": is a folder, not a file"},
        {"a FIFO, refused without waiting for a writer", fifo, true, ": not a regular file"},
        {"a device", "/dev/null", false, ": not a regular file"},
        {"unreadable", unreadable, false, root ? "" : ": Permission denied"},
        {"a read error after opening", "/proc/self/mem", false, ": cannot read: "},
        {"malformed HEX file", dir.Write("bad.hex", std::string(":10000000zz\n")), true, ":1:10: "},
        {"HEX file with nothing but its end", dir.Write("end.hex", std::string(":00000001FF\n")),
         true, ": the HEX file holds no data"},
        {"empty image", dir.Write("empty.bin", Bytes{}), false, ": the file is empty: there is nothing to send"},
    };
    for (const auto& c : cases) {
        if (c.reason.empty()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        VirtualTarget target;
        UploadRun run;
        UploadRequest request = RawRequest(target.Device(), c.path);
        request.convertHex = c.convertHex;
        request.imagePath = dir.Path("image.bin");

        EXPECT_FALSE(run.Run(request));
        ASSERT_EQ(run.ui.boxes.size(), 1u);
        const std::string box = run.ui.boxes.front();
        EXPECT_EQ(box.rfind("Error opening file!\n" + c.path + c.reason, 0), 0u) << box;
        EXPECT_NE(box.find("| File Error | error"), std::string::npos) << box;
        EXPECT_FALSE(HasLine(run.ui.events, "close port")) << "the port was never opened";
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        for (const std::string& line : target.LogLines()) {
            EXPECT_EQ(line.rfind("wake", 0), std::string::npos) << line;
        }
    }
}

TEST(Upload, RefusedHexFileSaysWhereAndKeepsTheOldImage) {
    ScratchDir dir;
    const std::string hex = dir.Write("bad.hex", std::string(":020000000102FB\n:0200020003\n"));
    const std::string imagePath = dir.Write("image.bin", std::string("earlier image"));
    VirtualTarget target;
    UploadRun run;
    UploadRequest request = RawRequest(target.Device(), hex);
    request.convertHex = true;
    request.imagePath = imagePath;

    EXPECT_FALSE(run.Run(request));
    ASSERT_EQ(run.ui.boxes.size(), 1u);
    EXPECT_EQ(run.ui.boxes.front().rfind("Error opening file!\n" + hex + ":2:", 0), 0u);
    EXPECT_EQ(ReadText(imagePath), "earlier image");
}

// Another program writing the file holds it exclusively: its half-written image is not sent.
// Readers share it, so one file can go to many boards at once.
TEST(Upload, ImageLockedForWritingIsNotSentWhileReadersShareIt) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(100));
    for (const int lock : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(lock == LOCK_SH ? "shared lock" : "exclusive lock");
        const int holder = open(path.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, lock | LOCK_NB), 0);
        VirtualTarget target;
        UploadRun run;
        const bool sent = run.Run(RawRequest(target.Device(), path));
        close(holder);
        if (lock == LOCK_SH) {
            EXPECT_TRUE(sent);
            continue;
        }
        EXPECT_FALSE(sent);
        EXPECT_EQ(run.ui.boxes,
                  std::vector<std::string>{"Error opening file!\n" + path +
                                           ": held by another program | File Error | error"});
        EXPECT_FALSE(run.port.IsOpen());
    }
}

// What goes out is the file as it was read at the start, not what it becomes meanwhile.
TEST(Upload, TheImageIsASnapshotTakenBeforeTheWakeUp) {
    ScratchDir dir;
    const Bytes original = PatternBytes(640);
    const std::string path = dir.Write("app.bin", original);
    VirtualTarget target({"--device", kMega8});
    UploadRun run;
    bool lockedDuringUpload = false;
    bool rewritten = false;
    run.link.OnRxActivity = [&] {
        const int other = open(path.c_str(), O_RDONLY);
        lockedDuringUpload |= flock(other, LOCK_EX | LOCK_NB) != 0;
        close(other);
        if (!rewritten) {
            WriteBytes(path, Bytes(640, 0x00));
            rewritten = true;
        }
    };
    ASSERT_TRUE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_FALSE(lockedDuringUpload) << "the file is let go once it has been read";
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    ExpectFlashHolds(target.Flash(), original, 64);
}

// After the device has answered, a refusal starts the application again instead of leaving
// the target waiting in its bootloader.
TEST(Upload, AnImageLargerThanTheFlashIsRefusedAndTheApplicationRestarted) {
    const struct {
        const char* device;
        size_t length;
        std::string detail;
    } cases[] = {
        {kMega8, 8 * 1024 + 1, " is 8193 bytes; the mega8 has 8192 bytes of flash"},
        {kMega32, 32 * 1024 + 128, " is 32896 bytes; the mega32 has 32768 bytes of flash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        ScratchDir dir;
        const std::string path = dir.Write("big.bin", PatternBytes(c.length));
        VirtualTarget target({"--device", c.device});
        UploadRun run;
        EXPECT_FALSE(run.Run(RawRequest(target.Device(), path)));
        EXPECT_EQ(run.ui.boxes,
                  std::vector<std::string>{"Image too large for the device!\n" + path + c.detail +
                                           " | File Error | error"});
        EXPECT_FALSE(run.port.IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(PageLines(target.LogLines()).empty());
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
    }
    // Exactly the flash's size fits.
    ScratchDir dir;
    const std::string path = dir.Write("full.bin", PatternBytes(8 * 1024));
    VirtualTarget target({"--device", kMega8});
    UploadRun run;
    EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
}

// To a bootloader without the tag the host sends what hosts always sent, byte for byte: the
// wake-up, one 'I', a 'P' frame a page (the last one's tail erased) and the 'J'.
TEST(Upload, ABootloaderWithoutTheTagGetsThePlainFramesByteForByte) {
    class WireRecorder : public CSerialPort {
    public:
        PortResult Write(std::span<const uint8_t> bytes) override {
            wire.insert(wire.end(), bytes.begin(), bytes.end());
            return CSerialPort::Write(bytes);
        }
        Bytes wire;
    };
    const auto frame = [](uint8_t code, const Bytes& data) {
        Bytes bytes = {0x01, code, static_cast<uint8_t>(data.size())};
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.push_back(frame::Checksum(code, static_cast<uint8_t>(data.size()), data.data()));
        return bytes;
    };
    const Bytes image = PatternBytes(200);
    Bytes expected = {0x1B, 'u', 'p', 'd', '_', 'n', 'e', 'w', '_', 's', 'w'};
    const auto append = [&expected](const Bytes& bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    append(frame('I', {0x00}));
    for (size_t at = 0; at < image.size(); at += 64) {
        Bytes page(64, 0xFF);
        std::copy(image.begin() + static_cast<long>(at),
                  image.begin() + static_cast<long>(std::min(at + 64, image.size())), page.begin());
        append(frame('P', page));
    }
    append(frame('J', {}));

    ScratchDir dir;
    const std::string path = dir.Write("app.bin", image);
    VirtualTarget target({"--device", kMega8});
    RecordingUi ui;
    WireRecorder port;
    CBootloaderLink link(port);
    const UploadOutcome outcome = UploadFirmware(RawRequest(target.Device(), path), port, link, ui);
    EXPECT_EQ(outcome.result, UploadResult::Ok);
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(port.wire, expected);
}

// To our bootloader the pages go by number and the whole image is checked before its 'J': a
// lost or damaged reply costs a page sent again, never an uncertain or shifted image.
TEST(Upload, PagesByNumberAreVerifiedBeforeTheJump) {
    const struct {
        const char* what;
        std::vector<std::string> faults;
    } cases[] = {
        {"a clean line", {}},
        {"a lost reply to a page", {"--lose-reply", "3"}},
        {"a damaged reply to a page", {"--corrupt", "4"}},
        {"a page refused twice", {"--nak", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes image = PatternBytes(1000);
        const std::string path = dir.Write("app.bin", image);
        std::vector<std::string> args = {"--protocol", "2", "--device", kMega8};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        VirtualTarget target(args);
        UploadRun run;
        EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
        EXPECT_TRUE(run.outcome.verified);
        EXPECT_TRUE(run.outcome.uncertainPages.empty());
        EXPECT_EQ(run.ui.boxes.back(), boxes::kUploadOk);
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        ExpectFlashHolds(target.Flash(), image, 64);
    }
}

// After a verified image only the jump is in doubt: a refusal says the target stayed in its
// bootloader; a reply that never came, that the image is right and has most likely started.
// Frames at 9600: the 'I' that asks who is awake, the session's 'I', five pages, 'C', then the
// 'J' as the ninth.
TEST(Upload, AJumpThatFailsAfterAVerifiedImageSaysWhatIsKnown) {
    const std::string kVerified =
        "Jump not acknowledged!\nthe image was verified (the bootloader's checksum of the 5 "
        "pages matches it), but ";
    const struct {
        const char* what;
        std::vector<std::string> faults;
        std::string says;
    } cases[] = {
        {"refused",
         {"--nak-jump"},
         "the bootloader refused the jump (NAK): the target stays in its bootloader; upload "
         "again"},
        {"its reply lost",
         {"--freeze-after", "9"},
         "the reply to the jump was lost: the application has probably started; check the "
         "target to be sure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.Write("app.bin", PatternBytes(300));
        std::vector<std::string> args = {"--protocol", "2", "--device", kMega8};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        VirtualTarget target(args);
        UploadRun run;
        UploadRequest request = RawRequest(target.Device(), path);
        request.frameBaud = 9600;
        EXPECT_FALSE(run.Run(request));
        EXPECT_TRUE(run.outcome.verified);
        ASSERT_EQ(run.ui.boxes.size(), 1u);
        EXPECT_EQ(run.ui.boxes[0].rfind(kVerified + c.says, 0), 0u) << run.ui.boxes[0];
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

// A bootloader that sends the tag says how far its application section reaches: an image
// past it is refused before the first page, with both sizes. To one without the tag the
// same image goes out as ever.
TEST(Upload, AnImagePastTheApplicationSectionIsRefusedWhenTheTagGivesIt) {
    const struct {
        const char* what;
        std::vector<std::string> targetArgs;
        size_t length;
        bool refused;
    } cases[] = {
        {"one byte past", {"--protocol", "2", "--device", kMega8}, 6 * 1024 + 1, true},
        {"the whole section", {"--protocol", "2", "--device", kMega8}, 6 * 1024, false},
        {"no tag", {"--device", kMega8}, 6 * 1024 + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.Write("app.bin", PatternBytes(c.length));
        VirtualTarget target(c.targetArgs);
        UploadRun run;
        EXPECT_EQ(run.Run(RawRequest(target.Device(), path)), !c.refused);
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        if (c.refused) {
            EXPECT_EQ(run.ui.boxes, std::vector<std::string>{
                                        "Image too large for the device!\n" + path +
                                        " is 6145 bytes; the mega8's application section holds "
                                        "6144 bytes (where the bootloader starts) | File Error "
                                        "| error"});
            EXPECT_TRUE(PageLines(target.LogLines()).empty());
            EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
        } else {
            ExpectFlashHolds(target.Flash(), PatternBytes(c.length), 64);
        }
    }
}

// A page whose frame drew no clean reply, acknowledged only after a '4', may not be in flash:
// the upload sends the rest but says so, is no success, and leaves the application unstarted.
TEST(Upload, APageAcknowledgedOnlyAfterARepeatRequestIsNeitherSuccessNorStarted) {
    ScratchDir dir;
    const Bytes image = PatternBytes(300);
    const std::string path = dir.Write("app.bin", image);
    // Frame 1 is 'I'; frame 3 is the second page.
    VirtualTarget target({"--device", kMega8, "--lose-reply", "3"});
    UploadRun run;
    EXPECT_FALSE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_EQ(run.outcome.result, UploadResult::Uncertain);
    EXPECT_EQ(run.outcome.uncertainPages, std::vector<unsigned>{1});
    EXPECT_EQ(run.ui.boxes,
              std::vector<std::string>{
                  "File upload not confirmed!\npage 1 (0x0040) of pages 0-4 was acknowledged only "
                  "after a "
                  "repeat request and may not have been written, so the application was not "
                  "started: the target stays in its bootloader; upload again | Bootloader "
                  "Warning | warning"});
    EXPECT_FALSE(run.outcome.jumpAcknowledged);
    EXPECT_FALSE(run.port.IsOpen());
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(PageLines(target.LogLines()), AckedPages(5));
    EXPECT_FALSE(HasLine(target.LogLines(), "jump ack")) << "a doubtful image was started";

    // A damaged reply cannot be told from stray bytes in place of a lost frame: the ACK that
    // the repeat request fetches may be the page before's.
    ScratchDir again;
    VirtualTarget corrupting({"--device", kMega8, "--corrupt", "3"});
    UploadRun damaged;
    EXPECT_FALSE(damaged.Run(RawRequest(corrupting.Device(), again.Write("app.bin", image))));
    EXPECT_EQ(damaged.outcome.result, UploadResult::Uncertain);
    EXPECT_EQ(damaged.outcome.uncertainPages, std::vector<unsigned>{1});
    ASSERT_EQ(corrupting.Stop(), 0) << corrupting.Stderr();
    EXPECT_FALSE(HasLine(corrupting.LogLines(), "jump ack")) << "a doubtful image was started";
}

// Failures while the pages go out: the box says which page failed and how, and that the
// target stays in its bootloader (no 'J'); then the file and the port closed, then the reset.
TEST(Upload, FailuresDuringThePagesResetTheProgressAfterClosingThePort) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(1000));
    const std::string kStays = ": the target stays in its bootloader; upload again";
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::string detail;
        std::string cause;  // the port's, on the line after
    } cases[] = {
        {"D: NAK storm",
         {"--nak", "100"},
         "page 0 (0x0000) of pages 0-15 was refused by the bootloader" + kStays,
         ""},
        // Frame 1 is 'I'; the line goes with the fourth page.
        {"D: hang-up at page 4",
         {"--hangup-after", "5"},
         "page 3 (0x00C0) of pages 0-15 was not acknowledged by the bootloader" + kStays,
         ": the line hung up: the port was lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        UploadRun run;
        EXPECT_FALSE(run.Run(RawRequest(target.Device(), image)));
        const std::string box = "Error writing Flash!\n" + c.detail +
                                (c.cause.empty() ? "" : "\n" + target.Device() + c.cause);
        ASSERT_EQ(run.ui.boxes.size(), 1u);
        EXPECT_EQ(run.ui.boxes[0].rfind(box, 0), 0u) << run.ui.boxes[0];
        EXPECT_FALSE(run.outcome.jumpAcknowledged);
        const std::vector<std::string> tail = {"box " + run.ui.boxes[0], "close port", "progress 0",
                                               "percent ", "show"};
        ASSERT_GE(run.ui.events.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(run.ui.events.end() - 5, run.ui.events.end()), tail);
        EXPECT_FALSE(run.port.IsOpen());
        target.Stop();
        EXPECT_FALSE(HasLine(target.LogLines(), "jump ack"));
    }
}

TEST(Upload, NakStormSendsTheFirstPageFourTimesThenGivesUp) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(1000));
    VirtualTarget target({"--nak", "100"});
    UploadRun run;
    EXPECT_FALSE(run.Run(RawRequest(target.Device(), image)));
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(PageLines(target.LogLines()), std::vector<std::string>(4, "page 0 nak"));
}

TEST(Upload, HexFileIsConvertedAfterIdentifyAtTheDevicesPageSize) {
    const Bytes program = PatternBytes(300);
    const std::string hexText = HexText(program);
    for (const auto& [device, pageSize] : {std::pair{kMega8, 64u}, std::pair{kMega32, 128u}}) {
        SCOPED_TRACE(device);
        ScratchDir dir;
        const std::string hex = dir.Write("MAIN.HEX", hexText);
        VirtualTarget target({"--device", device});
        UploadRun run;
        UploadRequest request = RawRequest(target.Device(), hex);
        request.convertHex = true;
        request.imagePath = dir.Path("$temp.bin");
        EXPECT_TRUE(run.Run(request));
        EXPECT_EQ(run.outcome.pagesSent, run.outcome.pageCount);
        EXPECT_EQ(run.ui.boxes, std::vector<std::string>{boxes::kUploadOk});

        // The image stays on disk for the next run, as the conversion made it.
        const std::string reference = dir.Path("reference.bin");
        ASSERT_TRUE(ConvertHexToImage(hex, pageSize, reference, nullptr));
        const Bytes image = ReadBytes(request.imagePath);
        EXPECT_EQ(image, ReadBytes(reference));

        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "identify flag=0"));
        EXPECT_EQ(PageLines(target.LogLines()), AckedPages(image.size() / pageSize));
        ExpectFlashHolds(target.Flash(), program, pageSize);
        ExpectFlashHolds(target.Flash(), image, pageSize);
    }
}

}  // namespace
