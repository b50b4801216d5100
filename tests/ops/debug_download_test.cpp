// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

#include "link/frame.h"
#include "ops/debug_download.h"
#include "ops/messages.h"
#include "recording_ui.h"
#include "support/file_contents.h"
#include "support/pty_pair.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

namespace fs = std::filesystem;

// The download dialog as a record of what it was shown, in order.
class RecordingDownloadUi : public DebugDownloadUi {
public:
    void ShowStatus(DebugStatus status) override { statuses.push_back(DebugStatusText(status)); }
    void SetProgress(unsigned position) override { positions.push_back(position); }
    void Beep() override { ++beeps; }
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        boxes.push_back(BoxLine(text, caption, icon));
    }

    std::vector<std::string> statuses;
    std::vector<unsigned> positions;
    int beeps = 0;
    std::vector<std::string> boxes;
};

// The download's own port, noting for each byte it sends whether the debug file exists yet.
class WatchingPort : public CSerialPort {
public:
    void Watch(fs::path path) { m_watched = std::move(path); }

    PortResult Write(std::span<const uint8_t> bytes) override {
        written.insert(written.end(), bytes.begin(), bytes.end());
        writtenWhileFileExisted += fs::exists(m_watched) ? static_cast<int>(bytes.size()) : 0;
        return CSerialPort::Write(bytes);
    }

    Bytes written;
    int writtenWhileFileExisted = 0;

private:
    fs::path m_watched;
};

// A block nobody could mistake for another: every size gets its own bytes.
Bytes DebugBlock(size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    Bytes block(size);
    std::generate(block.begin(), block.end(), [&] { return static_cast<uint8_t>(random()); });
    return block;
}

const Bytes kRequest(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest));

// The bar as a full download moves it: every position once, then full again at the end.
std::vector<unsigned> EveryPositionThenFull() {
    std::vector<unsigned> positions(kDebugProgressFull + 1);
    std::iota(positions.begin(), positions.end(), 0u);
    positions.push_back(kDebugProgressFull);
    return positions;
}

const std::string kJumpFailed = "Jump not acknowledged! | Bootloader Warning | warning";

// One run of the hidden command against a virtual target: the main port and link for the two
// halves, and the download session on a port of its own between them.
struct DumpRun {
    // A target whose debug block is `block`, plus any more of its options.
    explicit DumpRun(const Bytes& block, std::vector<std::string> more = {})
        : target(WithBlockFile(block, std::move(more))) {}
    // A target with only the options given.
    explicit DumpRun(std::vector<std::string> targetArgs) : target(std::move(targetArgs)) {}

    // The first half and the session's Open, as the dialog runs them.
    void Open(const fs::path& outputPath) {
        ASSERT_TRUE(WakeForDebugDownload(inputs, mainPort, link, mainUi));
        downloadPort.Watch(outputPath);
        session.emplace(downloadPort, ui, outputPath.string());
        session->Open(inputs.portName);
    }
    void Open() { Open(output); }

    // The session ends (destroyed, which must release its port whatever else happened), the
    // second half jumps, the target stops; its log is readable from then on.
    bool EndAndJump() {
        session.reset();
        const bool jumped = JumpAfterDebugDownload(inputs.portName, mainPort, link, mainUi);
        target.Stop();
        return jumped;
    }

    std::vector<std::string> Log() const { return target.LogLines(); }

    ScratchDir dir;
    fs::path output = dir.Path(kDebugFileName);
    VirtualTarget target;
    LinkInputs inputs{.portName = target.Device()};
    CSerialPort mainPort;
    CBootloaderLink link{mainPort};
    RecordingUi mainUi;
    WatchingPort downloadPort;
    RecordingDownloadUi ui;
    std::optional<DebugDownloadSession> session;

private:
    std::vector<std::string> WithBlockFile(const Bytes& block, std::vector<std::string> more) {
        const std::string blockFile = dir.Write("block.bin", block);
        std::vector<std::string> args = {"--debug-file", blockFile};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

const std::vector<std::string> kCreatedStatuses = {
    messages::kDebugPressStart, messages::kDebugDownloading, messages::kDebugFileCreated};

TEST(DebugDownload, StoresTheBlockAsTheTargetSentIt) {
    const struct {
        const char* name;
        size_t size;
        std::vector<unsigned> positions;
    } cases[] = {
        {"exactly the block the bar counts on", kDebugBlockBytes, EveryPositionThenFull()},
        {"a short block: the bar reaches 2, then jumps to full", 100, {0, 1, 2, 100}},
        {"a longer block: all stored, the bar stays full", 5000, EveryPositionThenFull()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = DebugBlock(c.size);
        DumpRun run(block);
        run.Open();

        EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
        EXPECT_EQ(ReadBytes(run.output), block);
        EXPECT_EQ(run.session->BytesStored(), c.size);
        EXPECT_EQ(run.ui.positions, c.positions);
        EXPECT_EQ(run.ui.statuses, kCreatedStatuses);
        EXPECT_EQ(run.ui.beeps, 1);
        EXPECT_TRUE(run.ui.boxes.empty());
        // The request, exactly, and all of it before the file existed.
        EXPECT_EQ(run.downloadPort.written, kRequest);
        EXPECT_EQ(run.downloadPort.writtenWhileFileExisted, 0);

        EXPECT_TRUE(run.EndAndJump());
        EXPECT_TRUE(run.mainUi.boxes.empty());  // an acknowledged jump shows nothing
    }
}

// A silent target: an empty file says so where there was none; an older download is never
// given up for nothing.
TEST(DebugDownload, SilentTargetLeavesAnEmptyFileOnlyWhereThereWasNone) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older file" : "no file yet");
        DumpRun run({"--silent"});
        const Bytes olderBlock = DebugBlock(300);
        if (older) {
            WriteBytes(run.output, olderBlock);
        }
        run.Open();

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run.session->Start(), DebugDownloadResult::NothingReceived);
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(ReadBytes(run.output), older ? olderBlock : Bytes{});
        EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{kDebugFileName}));
        EXPECT_EQ(run.ui.statuses.back(), messages::kDebugNothingReceived);
        EXPECT_EQ(run.ui.positions, std::vector<unsigned>{0});
        EXPECT_EQ(run.ui.beeps, 1);
        EXPECT_TRUE(run.ui.boxes.empty());
        // One gap of 500 ms ends it: not at once, and not a wait without end.
        EXPECT_GT(waited.count(), 0.4);
        EXPECT_LT(waited.count(), 5.0);

        // Only a jump that is not acknowledged shows a box.
        EXPECT_FALSE(run.EndAndJump());
        EXPECT_EQ(run.mainUi.boxes, std::vector<std::string>{kJumpFailed});
    }
}

// A pseudo-terminal queues about 4 KiB for its reader; a block that fits is wholly waiting in
// the input once the target has sent it, so a drain finds all of it.
constexpr size_t kFitsInThePtyQueue = 2000;

// Lets the target finish sending what the download left unread.
constexpr int kRestOfTheBlockMs = 200;

TEST(DebugDownload, EachStartBeginsAfreshWithAnEmptyInputAndANewFile) {
    const Bytes block = DebugBlock(kFitsInThePtyQueue);
    DumpRun run(block);
    WriteBytes(run.output, Bytes(3 * kFitsInThePtyQueue, 0xEE));
    run.Open();
    // A whole block is already waiting when Start is pressed: it must not reach the file.
    run.downloadPort.Write(kRequest);
    platform::Sleep(kRestOfTheBlockMs);
    run.downloadPort.written.clear();
    run.downloadPort.writtenWhileFileExisted = 0;

    EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
    EXPECT_EQ(ReadBytes(run.output), block);
    EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
    EXPECT_EQ(ReadBytes(run.output), block);

    EXPECT_EQ(run.ui.beeps, 2);
    EXPECT_EQ(run.ui.positions.front(), 0u);
    EXPECT_EQ(std::count(run.ui.positions.begin(), run.ui.positions.end(), 0u), 2);
    EXPECT_TRUE(run.EndAndJump());
}

TEST(DebugDownload, APauseOfHalfASecondEndsTheBlock) {
    const struct {
        const char* name;
        int pauseMs;
        size_t stored;
    } cases[] = {
        {"a long pause: what came before it is the block", 1200, 1000},
        {"a short pause is no gap", 150, kDebugBlockBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = DebugBlock(kDebugBlockBytes);
        DumpRun run(block,
                    {"--debug-pause-at", "1000", "--debug-pause-ms", std::to_string(c.pauseMs)});
        run.Open();

        EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
        EXPECT_EQ(ReadBytes(run.output),
                  Bytes(block.begin(), block.begin() + static_cast<long>(c.stored)));
        EXPECT_EQ(run.ui.positions.back(), kDebugProgressFull);
        EXPECT_EQ(run.ui.statuses, kCreatedStatuses);
        EXPECT_TRUE(run.EndAndJump());
    }
}

TEST(DebugDownload, AFileThatCannotBeCreatedStillSendsTheRequestFirst) {
    const Bytes older = DebugBlock(300);
    const struct {
        const char* name;
        std::string path;  // inside the run's folder
        bool heldByAnotherProgram;
    } cases[] = {
        {"a folder that does not exist", "no/such/folder/debug.bin", false},
        {"a path that is a folder", ".", false},
        {"an older file that another program holds: it keeps its contents", "held.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DumpRun run(DebugBlock(kFitsInThePtyQueue));
        const fs::path path = run.dir.Path(c.path);
        int holder = -1;
        if (c.heldByAnotherProgram) {
            WriteBytes(path, older);
            holder = open(path.c_str(), O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const fs::file_type typeBefore = fs::status(path).type();
        run.Open(path);

        EXPECT_EQ(run.session->Start(), DebugDownloadResult::FileNotCreated);
        EXPECT_EQ(run.downloadPort.written, kRequest);
        EXPECT_EQ(run.ui.statuses.back(), messages::kDebugFileNotOpened);
        EXPECT_EQ(run.ui.beeps, 1);
        EXPECT_TRUE(run.ui.boxes.empty());
        EXPECT_NE(run.session->FileError().find(path.string()), std::string::npos)
            << run.session->FileError();
        EXPECT_EQ(fs::status(path).type(), typeBefore);
        if (c.heldByAnotherProgram) {
            EXPECT_EQ(ReadBytes(path), older);
            close(holder);
        }

        // The unread reply does not stand in the jump's way.
        platform::Sleep(kRestOfTheBlockMs);
        EXPECT_TRUE(run.EndAndJump());
        EXPECT_TRUE(run.mainUi.boxes.empty());
        const std::vector<std::string> log = run.Log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("debug ", 0) == 0;
        })) << "the target saw no debug request";
    }
}

// Refuses writes to regular files past `bytes` for as long as it lives, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_savedHandler;
};

TEST(DebugDownload, AFailedWriteStopsAtOnceAndLeavesAnOlderFileAsItWas) {
    const struct {
        const char* name;
        std::string path;  // "" for the run's own debug.bin, which holds an older block
        rlim_t sizeLimit;
        size_t stored;
        std::string reason;
        std::string fate;
    } cases[] = {
        {"a device that is always full", "/dev/full", RLIM_INFINITY, 0, "No space left on device",
         "The file keeps the 0 bytes received before the failure."},
        {"a file that may not grow past 100 bytes", "", 100, 100, "File too large",
         "The 100 bytes received were not saved; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = DebugBlock(kFitsInThePtyQueue);
        const Bytes older = DebugBlock(300);
        DumpRun run(block);
        const fs::path path = c.path.empty() ? run.output : fs::path(c.path);
        if (c.path.empty()) {
            WriteBytes(path, older);
        }
        run.Open(path);

        DebugDownloadResult result{};
        {
            const FileSizeLimit limit(c.sizeLimit);
            result = run.session->Start();
        }
        EXPECT_EQ(result, DebugDownloadResult::WriteFailed);
        EXPECT_EQ(run.session->BytesStored(), c.stored);
        if (c.path.empty()) {
            EXPECT_EQ(ReadBytes(path), older);
            EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"block.bin", kDebugFileName}));
        }
        ASSERT_EQ(run.ui.boxes.size(), 1u);
        const std::string& box = run.ui.boxes.front();
        EXPECT_EQ(box.rfind(messages::kDebugWriteError.text, 0), 0u) << box;
        EXPECT_NE(box.find(path.string() + ": " + c.reason + "\n" + c.fate), std::string::npos)
            << box;
        EXPECT_NE(box.find("| File Error | error"), std::string::npos) << box;
        // No beep, and the status line stays where the download stopped.
        EXPECT_EQ(run.ui.beeps, 0);
        EXPECT_EQ(run.ui.statuses.back(), messages::kDebugDownloading);

        // The session goes on: the next Start, free of the limit, gets the whole block.
        platform::Sleep(kRestOfTheBlockMs);
        if (c.path.empty()) {
            EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
            EXPECT_EQ(ReadBytes(path), block);
        }
        EXPECT_TRUE(run.EndAndJump());
        EXPECT_TRUE(run.mainUi.boxes.empty());
    }
}

TEST(DebugDownload, EveryWayOfEndingReleasesThePortAndTheJumpFollows) {
    const struct {
        const char* name;
        bool start;
        bool closeFirst;
    } cases[] = {
        {"Start, then Exit", true, true},
        {"Start, then the session is simply destroyed", true, false},
        {"never started, Exit", false, true},
        {"never started, destroyed", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DumpRun run(DebugBlock(kDebugBlockBytes));
        run.Open();
        if (c.start) {
            EXPECT_EQ(run.session->Start(), DebugDownloadResult::Created);
        }
        if (c.closeFirst) {
            run.session->Close();
        }
        EXPECT_TRUE(run.EndAndJump());
        EXPECT_TRUE(run.mainUi.boxes.empty());

        const std::vector<std::string> log = run.Log();
        EXPECT_TRUE(HasLine(log, "jump ack"));
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("debug ", 0) == 0; }),
            c.start ? 1 : 0);
    }
}

TEST(DebugDownload, TheWholeCommandWakesDownloadsAndJumpsInThatOrder) {
    const Bytes block = DebugBlock(kDebugBlockBytes);
    DumpRun run(block);
    std::string downloadPortName;
    DebugDownloadResult result{};
    const bool jumped = DumpDebugInfo(
        run.inputs, run.mainPort, run.link, run.mainUi, [&](const std::string& portName) {
            downloadPortName = portName;
            // The main port is let go before the download.
            EXPECT_FALSE(run.mainPort.IsOpen());
            DebugDownloadSession session(run.downloadPort, run.ui, run.output.string());
            session.Open(portName);
            result = session.Start();
        });
    EXPECT_TRUE(jumped);
    EXPECT_FALSE(run.mainPort.IsOpen());
    EXPECT_FALSE(run.downloadPort.IsOpen());
    EXPECT_EQ(downloadPortName, run.inputs.portName);
    EXPECT_EQ(result, DebugDownloadResult::Created);
    EXPECT_EQ(ReadBytes(run.output), block);
    EXPECT_TRUE(run.mainUi.boxes.empty());

    run.target.Stop();
    std::vector<std::string> events;
    for (const std::string& line : run.Log()) {
        for (const char* event : {"wake ", "debug ", "jump "}) {
            if (line.rfind(event, 0) == 0) {
                events.push_back(event);
            }
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"wake ", "debug ", "jump "}));
}

TEST(DebugDownload, PortsThatCannotBeOpened) {
    ScratchDir dir;
    const std::string missing = dir.Path("no-such-port");
    RecordingUi mainUi;
    CSerialPort mainPort;
    CBootloaderLink link(mainPort);

    // The main port: one box, and neither the download nor the jump follows.
    bool downloaded = false;
    EXPECT_FALSE(DumpDebugInfo({.portName = missing}, mainPort, link, mainUi,
                               [&](const std::string&) { downloaded = true; }));
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(mainUi.boxes, std::vector<std::string>{"Error accessing com port!\n" + missing +
                                                     ": No such file or directory | Com Port "
                                                     "Error | error"});

    // The download's port: the port's own box, then a Start sends nothing and stores nothing.
    RecordingDownloadUi ui;
    CSerialPort downloadPort;
    const fs::path output = dir.Path(kDebugFileName);
    DebugDownloadSession session(downloadPort, ui, output.string());
    session.Open(missing);
    const std::string portBox =
        "GetCommState Error\n" + missing + ": No such file or directory | Error | error";
    EXPECT_EQ(ui.boxes, std::vector<std::string>{portBox});
    EXPECT_EQ(session.Start(), DebugDownloadResult::NothingReceived);
    EXPECT_EQ(fs::file_size(output), 0u);
    EXPECT_EQ(ui.statuses.back(), messages::kDebugNothingReceived);

    // The reopened main port: the port's box, then the jump's.
    mainUi.boxes.clear();
    EXPECT_FALSE(JumpAfterDebugDownload(missing, mainPort, link, mainUi));
    EXPECT_EQ(mainUi.boxes,
              (std::vector<std::string>{portBox, "Jump not acknowledged!\n" + missing +
                                                     ": No such file or directory | Bootloader "
                                                     "Warning | warning"}));
}

TEST(DebugDownload, ATargetThatNeverStopsSendingIsCutOffWithAWarning) {
    const Bytes block = DebugBlock(kMaxDebugBytes + kFitsInThePtyQueue);
    DumpRun run(block);
    run.Open();

    EXPECT_EQ(run.session->Start(), DebugDownloadResult::TooLong);
    EXPECT_EQ(ReadBytes(run.output), Bytes(block.begin(), block.begin() + kMaxDebugBytes));
    EXPECT_EQ(run.ui.statuses, kCreatedStatuses);
    ASSERT_EQ(run.ui.boxes.size(), 1u);
    EXPECT_EQ(run.ui.boxes.front().rfind(messages::kDebugTooLong.text, 0), 0u);
    EXPECT_NE(run.ui.boxes.front().find("| Bootloader Warning | warning"), std::string::npos);
    // What is left of the block is drained by the jump's first frame.
    platform::Sleep(kRestOfTheBlockMs);
    EXPECT_TRUE(run.EndAndJump());
}

// Our bootloader's block: the header (its length, the device, ..., the EEPROM size at 7-8),
// then the EEPROM.
Bytes OurDebugBlock(uint8_t device, uint16_t eepromBytes) {
    Bytes block = DebugBlock(kOurDebugHeaderBytes + size_t{eepromBytes});
    block[0] = kOurDebugHeaderBytes;
    block[1] = device;
    block[kOurDebugEepromSizeAt] = static_cast<uint8_t>(eepromBytes & 0xFF);
    block[kOurDebugEepromSizeAt + 1] = static_cast<uint8_t>(eepromBytes >> 8);
    return block;
}

TEST(DebugDownload, OurBootloadersHeaderTellsTheBlocksLength) {
    const Bytes mega8 = OurDebugBlock(0x62, 512);
    const Bytes mega32 = OurDebugBlock(0x91, 1024);
    Bytes otherDevice = mega8;
    otherDevice[1] = 0x55;
    Bytes otherHeader = mega8;
    otherHeader[0] = 17;
    const struct {
        const char* name;
        Bytes head;
        std::optional<uint64_t> length;
        bool exact;
    } cases[] = {
        {"a mega8: 512 bytes of EEPROM", Bytes(mega8.begin(), mega8.begin() + 9), 528, true},
        {"a mega32: 1 KiB of EEPROM", Bytes(mega32.begin(), mega32.begin() + 9), 1040, true},
        {"ended before the size: the header at least", Bytes(mega8.begin(), mega8.begin() + 5), 16,
         false},
        {"one byte tells nothing", {kOurDebugHeaderBytes}, std::nullopt, false},
        {"a device code outside the table", otherDevice, std::nullopt, false},
        {"a header of another length", otherHeader, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AnnouncedLength> announced =
            AnnouncedDebugLength(c.head.data(), std::min<size_t>(c.head.size(), 9));
        ASSERT_EQ(announced.has_value(), c.length.has_value());
        if (announced) {
            EXPECT_EQ(announced->bytes, *c.length);
            EXPECT_EQ(announced->exact, c.exact);
        }
    }
}

// A pause on the line in the middle of our bootloader's block looks like its end; the header
// says it is not, so nothing short is saved as if it were the block.
TEST(DebugDownload, OurBlockCutShortByAPauseIsAFailureThatNamesBothLengths) {
    const Bytes block = OurDebugBlock(0x62, 512);
    const Bytes older = DebugBlock(300);
    DumpRun run(block, {"--debug-pause-at", "200", "--debug-pause-ms", "1200"});
    WriteBytes(run.output, older);
    run.Open();

    EXPECT_EQ(run.session->Start(), DebugDownloadResult::CutShort);
    EXPECT_EQ(run.session->BytesStored(), 200u);
    EXPECT_EQ(ReadBytes(run.output), older);
    EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"block.bin", kDebugFileName}));
    EXPECT_EQ(run.ui.statuses.back(), messages::kDebugNothingReceived);
    EXPECT_EQ(run.ui.beeps, 1);
    EXPECT_EQ(run.ui.boxes,
              std::vector<std::string>{
                  "Debug info incomplete!\nthe block ended after 200 bytes; its header gives 528 "
                  "(a pause of 500 ms on the line ends it)\n" +
                  run.output.string() + " was not written | Bootloader Warning | warning"});

    // The same block without the pause is whole, and only it takes the older file's place.
    platform::Sleep(2 * kRestOfTheBlockMs + 1200);
    DumpRun whole(block);
    whole.Open(run.output);
    EXPECT_EQ(whole.session->Start(), DebugDownloadResult::Created);
    EXPECT_EQ(ReadBytes(run.output), block);
    EXPECT_TRUE(run.EndAndJump());
    EXPECT_TRUE(whole.EndAndJump());
}

// An adapter unplugged in the middle of the block: its end is no pause, so the bytes that came
// are no block, and the box says why.
TEST(DebugDownload, APortLostMidBlockIsAFailureWithItsCause) {
    ScratchDir dir;
    const Bytes older = DebugBlock(300);
    const fs::path output = dir.Path(kDebugFileName);
    WriteBytes(output, older);
    PtyPair line;
    CSerialPort port;
    RecordingDownloadUi ui;
    DebugDownloadSession session(port, ui, output.string());
    session.Open(line.SlavePath());
    std::thread far([&line] {
        uint8_t request[sizeof frame::kDebugRequest];
        size_t got = 0;
        while (got < sizeof request) {
            const ssize_t n = read(line.Master(), request + got, sizeof request - got);
            if (n <= 0) {
                return;
            }
            got += static_cast<size_t>(n);
        }
        const Bytes part = DebugBlock(100);
        EXPECT_EQ(write(line.Master(), part.data(), part.size()), 100);
        platform::Sleep(100);
        line.CloseMaster();
    });

    EXPECT_EQ(session.Start(), DebugDownloadResult::PortFailed);
    far.join();
    session.Close();
    EXPECT_EQ(session.BytesStored(), 100u);
    EXPECT_EQ(ReadBytes(output), older);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kDebugFileName});
    EXPECT_EQ(ui.statuses.back(), messages::kDebugNothingReceived);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].rfind("Debug info incomplete!\nthe port failed after 100 bytes: " +
                                    line.SlavePath() + ": ",
                                0),
              0u)
        << ui.boxes[0];
    EXPECT_NE(ui.boxes[0].find("the port was lost"), std::string::npos) << ui.boxes[0];
    EXPECT_NE(ui.boxes[0].find(output.string() + " was not written | Bootloader Warning"),
              std::string::npos)
        << ui.boxes[0];
}

// A port that takes the first bytes of the request and then refuses one.
class RefusingPort : public CSerialPort {
public:
    explicit RefusingPort(size_t accepted) : m_accepted(accepted) {}
    PortResult Open(const std::string&) override {
        m_open = true;
        return {};
    }
    PortResult Configure(const LineSettings&) override { return {}; }
    PortResult SetReadWait(ReadWait) override { return {}; }
    PortResult Write(std::span<const uint8_t> bytes) override {
        const size_t taken = std::min(bytes.size(), m_accepted - written.size());
        written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
        return Result(taken == bytes.size() ? PortError::None : PortError::TimedOut);
    }
    PortResult ReadByte(uint8_t* byte) override {
        *byte = 0;
        return Result(PortError::TimedOut);
    }
    void Close() override { m_open = false; }

    Bytes written;

private:
    static PortResult Result(PortError error) {
        PortResult result;
        result.error = error;
        return result;
    }

    size_t m_accepted;
    bool m_open = false;
};

TEST(DebugDownload, ARequestThatDoesNotGoOutEndsTheDownloadAtOnce) {
    ScratchDir dir;
    const Bytes older = DebugBlock(300);
    const fs::path output = dir.Path(kDebugFileName);
    WriteBytes(output, older);
    RefusingPort port(2);
    RecordingDownloadUi ui;
    DebugDownloadSession session(port, ui, output.string());
    session.Open("scripted");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Start(), DebugDownloadResult::RequestFailed);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited.count(), 0.4) << "no wait for a reply to a request never sent";
    EXPECT_EQ(port.written, Bytes(kRequest.begin(), kRequest.begin() + 2));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.front().rfind("Error sending debug request!", 0), 0u) << ui.boxes.front();
    EXPECT_NE(ui.boxes.front().find("| Com Port Error | error"), std::string::npos);
    EXPECT_EQ(ReadBytes(output), older);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kDebugFileName});
}

// The command line asks between two bytes; what came so far is dropped, an older file kept.
class StoppingDownloadUi : public RecordingDownloadUi {
public:
    bool StopRequested() override { return ++asked > 100; }
    int asked = 0;
};

TEST(DebugDownload, AStopInTheMiddleLeavesAnOlderFileAsItWas) {
    DumpRun run(DebugBlock(kDebugBlockBytes));
    const Bytes older = DebugBlock(300);
    WriteBytes(run.output, older);
    StoppingDownloadUi ui;
    run.Open();
    DebugDownloadSession session(run.downloadPort, ui, run.output.string());
    run.session.reset();
    session.Open(run.inputs.portName);

    EXPECT_EQ(session.Start(), DebugDownloadResult::Interrupted);
    EXPECT_EQ(session.BytesStored(), 100u);
    EXPECT_EQ(ReadBytes(run.output), older);
    EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"block.bin", kDebugFileName}));
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_TRUE(ui.boxes.empty());
    session.Close();
    platform::Sleep(kRestOfTheBlockMs);
    EXPECT_TRUE(run.EndAndJump());
}

}  // namespace
