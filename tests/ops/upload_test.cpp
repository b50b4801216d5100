#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/hex_image.h"
#include "ops/firmware_upload.h"
#include "support/file_contents.h"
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
    const size_t end = RoundUpToPage(image.size(), pageSize);
    ASSERT_GE(flash.size(), end);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin())) << "image bytes differ";
    for (size_t i = image.size(); i < end; ++i) {
        ASSERT_EQ(flash[i], 0xFF) << "tail byte " << i;
    }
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
        EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kUploadOk});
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

TEST(Upload, EmptyFileShowsFullProgressAndStillStartsTheApplication) {
    ScratchDir dir;
    const std::string path = dir.Write("empty.bin", Bytes{});
    VirtualTarget target({"--device", kMega8});
    UploadRun run;
    EXPECT_TRUE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kUploadOk});
    EXPECT_EQ(run.ui.ProgressSteps(), (std::vector<unsigned>{0, 100, 0}));
    EXPECT_TRUE(HasLine(run.ui.events, "percent 100 %"));
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(PageLines(target.LogLines()).empty());
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
}

TEST(Upload, JumpNotAcknowledgedAfterEveryPageWentOut) {
    ScratchDir dir;
    const Bytes image = PatternBytes(200);
    const std::string path = dir.Write("app.bin", image);
    VirtualTarget target({"--device", kMega8, "--nak-jump"});
    UploadRun run;
    EXPECT_FALSE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kJumpRefused});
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
    const std::string refusedHex = dir.Write("bad.hex", std::string(":10000000zz\n"));
    const std::string fifo = dir.Path("fifo.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        bool portMissing;
        std::string path;
        bool convertHex;
        std::string box;
    } cases[] = {
        {"A: port missing", {}, true, image, false, boxes::kPortError},
        {"B: silent bootloader", {"--silent"}, false, image, false, boxes::kNoBootloader},
        {"C: no such file", {}, false, dir.Path("missing.bin"), false, boxes::kFileOpenError},
        {"C: a folder", {}, false, dir.Path(), false, boxes::kFileOpenError},
        {"C: a FIFO, refused without waiting for a writer",
         {},
         false,
         fifo,
         false,
         boxes::kFileOpenError},
        {"C: HEX file missing", {}, false, dir.Path("missing.hex"), true, boxes::kFileOpenError},
        {"C: HEX file refused", {}, false, refusedHex, true, boxes::kFileOpenError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        UploadRun run;
        UploadRequest request =
            RawRequest(c.portMissing ? "/dev/zentrik-no-such-port" : target.Device(), c.path);
        request.convertHex = c.convertHex;
        request.imagePath = dir.Path("image.bin");

        EXPECT_FALSE(run.Run(request));
        EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(run.ui.events.back(), c.portMissing ? "box " + c.box : "close port");
        EXPECT_EQ(run.ui.ProgressSteps(), std::vector<unsigned>{0});
        EXPECT_FALSE(run.port.IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(PageLines(target.LogLines()).empty());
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
    EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kFileOpenError});
    EXPECT_FALSE(run.hexError.reason.empty());
    EXPECT_EQ(run.hexError.line, 2);
    EXPECT_EQ(ReadText(imagePath), "earlier image");
}

TEST(Upload, ImageLockedByAnotherProgramIsNotSent) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(100));
    for (const int lock : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(lock == LOCK_SH ? "shared lock" : "exclusive lock");
        const int holder = open(path.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, lock | LOCK_NB), 0);
        VirtualTarget target;
        UploadRun run;
        EXPECT_FALSE(run.Run(RawRequest(target.Device(), path)));
        close(holder);
        EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kFileOpenError});
        EXPECT_FALSE(run.port.IsOpen());
    }
}

TEST(Upload, ImageIsHeldAgainstOthersOnlyWhileItIsSent) {
    ScratchDir dir;
    const std::string path = dir.Write("app.bin", PatternBytes(64));
    VirtualTarget target({"--device", kMega8});
    UploadRun run;
    bool lockedDuringUpload = false;
    run.link.OnRxActivity = [&] {
        const int other = open(path.c_str(), O_RDONLY);
        if (flock(other, LOCK_SH | LOCK_NB) != 0) {
            lockedDuringUpload = true;
        }
        close(other);
    };
    ASSERT_TRUE(run.Run(RawRequest(target.Device(), path)));
    EXPECT_TRUE(lockedDuringUpload);
    const int after = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(flock(after, LOCK_EX | LOCK_NB), 0) << "the file is closed at the end";
    close(after);
}

// Failures while the pages go out: the box, then the file and the port closed, then the reset.
TEST(Upload, FailuresDuringThePagesResetTheProgressAfterClosingThePort) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", PatternBytes(1000));
    // A regular file whose every read fails: the process's own memory at address 0.
    const std::string unreadable = "/proc/self/mem";
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::string path;
        std::string box;
    } cases[] = {
        {"D: NAK storm", {"--nak", "100"}, image, boxes::kFlashError},
        {"read error after opening", {}, unreadable, boxes::kFileReadError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        UploadRun run;
        EXPECT_FALSE(run.Run(RawRequest(target.Device(), c.path)));
        EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{c.box});
        const std::vector<std::string> tail = {"box " + c.box, "close port", "progress 0",
                                               "percent ", "show"};
        ASSERT_GE(run.ui.events.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(run.ui.events.end() - 5, run.ui.events.end()), tail);
        EXPECT_FALSE(run.port.IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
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
        EXPECT_EQ(run.ui.Boxes(), std::vector<std::string>{boxes::kUploadOk});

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
