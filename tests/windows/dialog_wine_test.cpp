// SPDX-License-Identifier: MIT
// zentrik.exe, the Win32 dialog, under wine on a display of the test's own (Xvfb): driven by
// the keyboard from a second Windows program (dialog_driver.exe) as a user would, against the
// virtual target on a pseudo-terminal mapped to Com 1. The lamp control draws over a pattern
// in lamp_window.exe, read back from the screen.
//
// The Windows build's CTest runs this host program with ZENTRIK_WINDOWS_DIALOG (the exe),
// ZENTRIK_DIALOG_DRIVER, ZENTRIK_LAMP_WINDOW, ZENTRIK_WINE_RUN and ZENTRIK_WINE_PREFIX (a prefix
// for this program alone) set. Screenshots go to the artefact folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "expected_lamp_art.h"
#include "lamp_pattern.h"
#include "link/network/network_address.h"
#include "support/bytes.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/find_on_path.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"
#include "support/virtual_target.h"
#include "wine_programs.h"

namespace {

constexpr double kDriverLimitSeconds = 90;
constexpr double kPrefixLimitSeconds = 180;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kStartLimit = std::chrono::seconds(20);

// The control ids of template 102 the tests look at.
constexpr int kAddressEdit = 1018;
constexpr int kAddressUpDown = 1023;
constexpr int kPortCombo = 1000;
constexpr int kBaudCombo = 1003;
constexpr int kStartUpload = 3;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::vector<std::string> WineRun(const std::string& program, std::vector<std::string> args) {
    std::vector<std::string> argv = {Setting("ZENTRIK_WINE_RUN"), "--prefix",
                                     Setting("ZENTRIK_WINE_PREFIX"), program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// An X server for wine's windows, on a display number it chooses itself so that parallel runs
// never meet, and a wine prefix of the program's own, booted on that display: wine's desktop
// process starts with the boot, and programs draw through the display it found.
class WineDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string xvfb = FindOnPath("Xvfb");
        ASSERT_FALSE(xvfb.empty()) << "Xvfb is missing (script/install-deps installs it)";
        ASSERT_EQ(SpawnProcess(
                      {xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                      m_dir.Path("display"), m_dir.Path("xvfb.log"), &m_pid),
                  0);
        std::string number;
        ASSERT_TRUE(WaitFor(
            [&] {
                number = ReadText(m_dir.Path("display"));
                return !number.empty() && number.back() == '\n';
            },
            kStartLimit))
            << ReadText(m_dir.Path("xvfb.log"));
        number.pop_back();
        // wine-run gives the programs the caller's display.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        const ProcessResult started =
            RunProcess(WineRun("--start", {"--windows"}), kPrefixLimitSeconds);
        ASSERT_EQ(started.exitCode, 0) << started.err;
    }

    void TearDown() override {
        RunProcess(WineRun("--stop", {}), kPrefixLimitSeconds);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    ScratchDir m_dir;
    pid_t m_pid = -1;
};

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new WineDisplay);

// zentrik.exe running from a folder of its own ("$temp.bin" lands there) with Com 1 mapped to
// `device` (a path, or a network port's name); ended at the latest when the test is over.
class RunningDialog {
public:
    RunningDialog(const ScratchDir& dir, const std::string& device) : m_dir(dir) {
        setenv("ZENTRIK_COM1", (IsNetworkPortName(device) ? device : WinePath(device)).c_str(), 1);
        for (const char* unmapped : {"ZENTRIK_COM2", "ZENTRIK_COM3", "ZENTRIK_COM4"}) {
            unsetenv(unmapped);
        }
        const std::vector<std::string> argv = WineRun(Setting("ZENTRIK_WINDOWS_DIALOG"), {});
        std::vector<std::string> inDir = {"/usr/bin/env", "-C", dir.Path()};
        inDir.insert(inDir.end(), argv.begin(), argv.end());
        EXPECT_EQ(SpawnProcess(inDir, dir.Path("zentrik.out"), dir.Path("zentrik.err"), &m_pid), 0);
    }
    ~RunningDialog() {
        if (!Ended()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    // True once the program has ended; its exit code in *exitCode.
    bool Ended(int* exitCode = nullptr) {
        if (m_ended) {
            return true;
        }
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return false;
        }
        m_ended = true;
        m_exitCode = ExitCodeOf(status);
        if (exitCode != nullptr) {
            *exitCode = m_exitCode;
        }
        return true;
    }
    std::string Stderr() const { return ReadText(m_dir.Path("zentrik.err")); }

private:
    const ScratchDir& m_dir;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
};

// One run of the driver: what it saw, a line a fact.
struct Driven {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string err;

    // The rest of the first line that starts with `key` and a blank; "" when none does.
    std::string Value(const std::string& key) const {
        const std::vector<std::string> all = Values(key);
        return all.empty() ? "" : all.front();
    }
    // The rest of every such line, in order.
    std::vector<std::string> Values(const std::string& key) const {
        std::vector<std::string> values;
        for (const std::string& line : lines) {
            if (line.rfind(key + " ", 0) == 0) {
                values.push_back(line.substr(key.size() + 1));
            }
        }
        return values;
    }
};

// The "inset ID LEFT RIGHT" facts: how far each field's text stands from its frame.
void ExpectTextsClearOfTheirFrames(const Driven& run) {
    const std::vector<std::string> insets = run.Values("inset");
    ASSERT_EQ(insets.size(), 2u);
    for (const std::string& inset : insets) {
        std::istringstream in(inset);
        int id = 0;
        int left = 0;
        int right = 0;
        ASSERT_TRUE(in >> id >> left >> right) << inset;
        EXPECT_GE(left, 2) << "control " << id;
        EXPECT_GE(right, 2) << "control " << id;
    }
}

Driven Drive(std::vector<std::string> args) {
    const ProcessResult run =
        RunProcess(WineRun(Setting("ZENTRIK_DIALOG_DRIVER"), std::move(args)), kDriverLimitSeconds);
    return {run.exitCode, Lines(run.out), run.err};
}

std::string Screenshot(const std::string& name) {
    const std::string path = test_paths::ArtefactDir() + "/" + name;
    std::filesystem::remove(path);
    return path;
}

void ExpectSaved(const std::string& path) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    std::cout << "saved " << path << "\n";
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// "rect ID x y w h template x y w h" lines: each control's place on screen and the template's.
std::map<int, std::pair<Rect, Rect>> Rectangles(const Driven& run) {
    std::map<int, std::pair<Rect, Rect>> rects;
    for (const std::string& line : run.lines) {
        std::istringstream in(line);
        std::string word;
        std::string templateWord;
        int id = 0;
        Rect shown;
        Rect expected;
        if (in >> word >> id >> shown.x >> shown.y >> shown.width >> shown.height >> templateWord >>
                expected.x >> expected.y >> expected.width >> expected.height &&
            word == "rect") {
            rects[id] = {shown, expected};
        }
    }
    return rects;
}

// The 32-bit BMP the Windows programs write, as 0x00RRGGBB pixels from the top row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Picture ReadBmp32(const std::string& path) {
    const Bytes file = ReadBytes(path);
    Picture picture;
    if (file.size() < 54) {
        return picture;
    }
    const auto u32 = [&file](size_t at) {
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                     file[at + 3] << 24);
    };
    const uint32_t offset = u32(10);
    picture.width = static_cast<int>(u32(18));
    picture.height = static_cast<int>(u32(22));
    if (file.size() < offset + static_cast<size_t>(picture.width * picture.height) * 4) {
        return {};
    }
    picture.pixels.resize(static_cast<size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const size_t row =
            offset + static_cast<size_t>((picture.height - 1 - y) * picture.width) * 4;
        for (int x = 0; x < picture.width; ++x) {
            picture.pixels[static_cast<size_t>(y * picture.width + x)] =
                u32(row + static_cast<size_t>(x) * 4) & 0x00FFFFFFu;
        }
    }
    return picture;
}

class DialogUnderWine : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(DialogUnderWine, OpensTitledZentrikWithEveryControlWhereTheTemplatePutsIt) {
    VirtualTarget target;
    RunningDialog dialog(dir, target.Device());
    const std::string shot = Screenshot("zentrik_dialog_win32.bmp");

    const Driven run = Drive({"layout", WinePath(shot)});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err;
    EXPECT_EQ(run.Value("title"), "Zentrik");
    ExpectSaved(shot);
    const auto rects = Rectangles(run);
    ASSERT_EQ(rects.size(), 25u) << "every numbered control of template 102";
    for (const auto& [id, pair] : rects) {
        const auto& [shown, expected] = pair;
        if (id == kAddressEdit || id == kAddressUpDown) {
            continue;
        }
        if (id == kPortCombo || id == kBaudCombo) {
            // The template's height includes the open list; closed, the font decides.
            EXPECT_EQ((Rect{shown.x, shown.y, shown.width, 0}),
                      (Rect{expected.x, expected.y, expected.width, 0}))
                << id;
            EXPECT_LT(shown.height, expected.height) << id;
            continue;
        }
        EXPECT_EQ(shown, expected) << "control " << id;
    }
    // The up-down sits at its buddy's right edge, as high as the buddy, which makes room for it.
    const Rect edit = rects.at(kAddressEdit).first;
    const Rect editTemplate = rects.at(kAddressEdit).second;
    const Rect upDown = rects.at(kAddressUpDown).first;
    EXPECT_EQ(edit.x, editTemplate.x);
    EXPECT_LT(edit.width, editTemplate.width);
    EXPECT_EQ(upDown.y, edit.y);
    EXPECT_EQ(upDown.height, edit.height);
    EXPECT_LE(upDown.x, edit.x + edit.width);
    EXPECT_NEAR(upDown.x + upDown.width, editTemplate.x + editTemplate.width, 2);

    EXPECT_EQ(Drive({"escape"}).exitCode, 0);
}

TEST_F(DialogUnderWine, CheckTargetByTheKeyboardShowsTheDeviceTheVersionAndTheBox) {
    VirtualTarget target({"--device", "0x62", "--loader-version", "102"});
    RunningDialog dialog(dir, target.Device());

    const Driven run = Drive({"check-target"});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err;
    EXPECT_EQ(run.Value("box"), "Info | Target check OK!");
    EXPECT_EQ(run.Value("device"), "Device: mega8");
    EXPECT_EQ(run.Value("version"), "Bootloader version: 1.02");
    ExpectTextsClearOfTheirFrames(run);
    EXPECT_EQ(Drive({"escape"}).exitCode, 0);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "wake keyword 9600"));
    EXPECT_TRUE(HasLine(log, "identify flag=0"));
    EXPECT_TRUE(HasLine(log, "jump ack"));
}

// Com 1 mapped to a port on another machine: Winsock to a ser2net on this one.
TEST_F(DialogUnderWine, CheckTargetOnAComPortMappedToRfc2217) {
    VirtualTarget target({"--device", "0x62", "--loader-version", "102"});
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    RunningDialog dialog(dir, server.Name());

    const Driven run = Drive({"check-target"});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err;
    EXPECT_EQ(run.Value("box"), "Info | Target check OK!");
    EXPECT_EQ(run.Value("device"), "Device: mega8");
    EXPECT_EQ(Drive({"escape"}).exitCode, 0);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
}

// An adapter plugged in while the dialog is open, recorded in the registry as Windows does: the
// port list shows it when it next drops down, as wide as its entry, and choosing it makes it
// the port Check Target opens (mapped to the virtual target, as COM57 is nothing here).
TEST_F(DialogUnderWine, AnAdapterPluggedInLaterIsInThePortListAndTheChosenEntryIsOpened) {
    VirtualTarget target({"--device", "0x62"});
    setenv("ZENTRIK_COM57", WinePath(target.Device()).c_str(), 1);
    RunningDialog dialog(dir, dir.Path("no-port"));
    const std::string entry = "COM57 (USB Serial Port)";
    const auto Entries = [](const Driven& run) {
        std::vector<std::string> entries;
        for (const std::string& line : run.lines) {
            if (line.rfind("entry ", 0) == 0) {
                entries.push_back(line.substr(6));
            }
        }
        return entries;
    };

    const std::string before = Screenshot("zentrik_port_list_before_win32.bmp");
    const Driven first = Drive({"ports", WinePath(before)});
    ASSERT_EQ(first.exitCode, 0) << first.Value("error") << first.err << dialog.Stderr();
    const std::vector<std::string> firstEntries = Entries(first);
    ASSERT_GE(firstEntries.size(), 4u);
    // A mapped entry names what it is mapped to.
    EXPECT_EQ(std::vector<std::string>(firstEntries.begin(), firstEntries.begin() + 4),
              (std::vector<std::string>{"Com 1 (" + WinePath(dir.Path("no-port")) + ")", "Com 2",
                                        "Com 3", "Com 4"}));
    EXPECT_EQ(std::count(firstEntries.begin(), firstEntries.end(), entry), 0);
    ExpectSaved(before);

    ASSERT_EQ(Drive({"add-adapter", "COM57", "USB Serial Port"}).exitCode, 0);
    const std::string after = Screenshot("zentrik_port_list_adapter_added_win32.bmp");
    const Driven second = Drive({"ports", WinePath(after), "last"});
    Drive({"remove-adapter", "COM57"});
    ASSERT_EQ(second.exitCode, 0) << second.Value("error") << second.err;
    const std::vector<std::string> secondEntries = Entries(second);
    ASSERT_FALSE(secondEntries.empty());
    EXPECT_EQ(secondEntries.back(), entry);
    for (const std::string& shown : secondEntries) {
        std::cout << "entry " << shown << "\n";
    }
    EXPECT_EQ(second.Value("chosen"), entry);
    EXPECT_GT(std::stoi(second.Value("list-width")), std::stoi(second.Value("box-width")));
    ExpectSaved(after);

    const Driven check = Drive({"check-target"});
    ASSERT_EQ(check.exitCode, 0) << check.Value("error") << check.err;
    EXPECT_EQ(check.Value("box"), "Info | Target check OK!");
    EXPECT_EQ(check.Value("device"), "Device: mega8");
    EXPECT_EQ(Drive({"escape"}).exitCode, 0);
    unsetenv("ZENTRIK_COM57");
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

TEST_F(DialogUnderWine, AHexFileTypedIntoTheOpenDialogReachesTheFlashAndEscDeletesThePageImage) {
    VirtualTarget target({"--device", "0x62"});
    const std::filesystem::path examples =
        std::filesystem::path(test_paths::SourceDir()) / "res/examples";
    std::filesystem::copy_file(examples / "blink_atmega8.hex", dir.Path("BLINK.HEX"));
    RunningDialog dialog(dir, target.Device());
    const std::string shot = Screenshot("zentrik_upload_win32.bmp");

    const Driven run = Drive({"upload", WinePath(dir.Path("BLINK.HEX")), WinePath(shot)});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err;
    EXPECT_EQ(run.Value("path"), WinePath(dir.Path("BLINK.HEX")));
    EXPECT_EQ(run.Value("box"), "Info | File upload OK!");
    const std::vector<std::string> more = run.Values("box-line");
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0], "Not verified: this bootloader cannot check what it wrote.");
    EXPECT_EQ(more[1].rfind("128 bytes in ", 0), 0u) << more[1];
    EXPECT_EQ(run.Value("percent"), "100 %");
    EXPECT_EQ(run.Value("progress"), "100");
    ExpectSaved(shot);
    const Bytes pageImage = ReadBytes(dir.Path("$temp.bin"));
    const Bytes program = ReadBytes(examples / "blink_atmega8.bin");
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(pageImage.size() % 64, 0u);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), pageImage.begin()));

    const Driven escape = Drive({"escape"});
    EXPECT_EQ(escape.exitCode, 0) << escape.Value("error");
    int exitCode = -1;
    EXPECT_TRUE(WaitFor([&] { return dialog.Ended(&exitCode); }, kStartLimit));
    EXPECT_EQ(exitCode, 0) << dialog.Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("$temp.bin")));

    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(FlashStartsWith(target.Flash(), pageImage, 64));
}

// At the line's own pace an image of 64 pages takes seconds: Esc while it goes out stops it at
// the next page, with the board in its bootloader, and the dialog stays open.
TEST_F(DialogUnderWine, EscWhileThePagesGoOutStopsTheUploadAndTheControlsComeBack) {
    VirtualTarget target({"--device", "0x62", "--real-time"});
    Bytes image(64 * 64);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    WriteBytes(dir.Path("IMAGE.BIN"), image);
    RunningDialog dialog(dir, target.Device());

    const Driven run = Drive({"upload-cancel", WinePath(dir.Path("IMAGE.BIN"))});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err << dialog.Stderr();
    const std::vector<std::string> enabled = run.Values("enabled");
    const std::vector<std::string> buttons = run.Values("button");
    ASSERT_EQ(enabled.size(), 12u);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0], "Cancel");
    EXPECT_EQ(buttons[1], "Start Upload");
    for (size_t i = 0; i < 6; ++i) {
        const bool isButton = enabled[i].rfind(std::to_string(kStartUpload) + " ", 0) == 0;
        EXPECT_EQ(enabled[i].back(), isButton ? '1' : '0') << "while it ran: " << enabled[i];
        EXPECT_EQ(enabled[i + 6].back(), '1') << "afterwards: " << enabled[i + 6];
    }
    EXPECT_EQ(run.Value("box"), "Bootloader Warning | Interrupted!");
    const std::string stopped = run.Value("box-line");
    EXPECT_EQ(stopped.rfind("interrupted after ", 0), 0u) << stopped;
    EXPECT_NE(stopped.find(" of 64 pages: the target stays in its bootloader"), std::string::npos)
        << stopped;
    EXPECT_FALSE(dialog.Ended()) << "Esc stopped the upload, not the dialog";
    EXPECT_EQ(Drive({"escape"}).exitCode, 0);

    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_FALSE(HasLine(log, "jump ack")) << "the application was not started";
    const size_t pages =
        static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("page ", 0) == 0;
        }));
    EXPECT_LT(pages, 64u);
}

TEST_F(DialogUnderWine, TheSystemMenusAboutEntryOpensTheAboutBox) {
    VirtualTarget target;
    RunningDialog dialog(dir, target.Device());
    const std::string shot = Screenshot("about_box_win32.bmp");

    const Driven run = Drive({"about", WinePath(shot)});

    ASSERT_EQ(run.exitCode, 0) << run.Value("error") << run.err;
    const std::string texts = run.Value("about");
    EXPECT_NE(texts.find("Zentrik version 6.13 - [0x4F]"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Designed for: ATmega8/16/32 family"), std::string::npos) << texts;
    EXPECT_EQ(run.Value("about-owner"), "main");
    ExpectSaved(shot);
    EXPECT_EQ(Drive({"escape"}).exitCode, 0);
}

// Every cell of the strip, each drawn at (2, 2) of a 20 x 20 lamp: magenta shows the pattern,
// every other pixel the cell's own; nothing outside the cells changes.
TEST(LampUnderWine, TheTwentyFourCellsOnScreenAreTheStripOverThePattern) {
    using namespace lamp_pattern;
    const std::string shot = Screenshot("lamps_win32.bmp");

    const ProcessResult run =
        RunProcess(WineRun(Setting("ZENTRIK_LAMP_WINDOW"), {WinePath(shot)}), kDriverLimitSeconds);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture screen = ReadBmp32(shot);
    ASSERT_EQ(screen.width, kWidth);
    ASSERT_EQ(screen.height, kHeight);
    std::vector<uint32_t> expected(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            expected[static_cast<size_t>(y * kWidth + x)] = PatternAt(x, y);
        }
    }
    const int centring = (kLampSize - 16) / 2;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const LampLook look = LookOf(i);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const expected_lamp_art::Rgb pixel =
                    expected_lamp_art::CellPixel(look.row, look.state, look.offset, x, y);
                if (pixel == expected_lamp_art::kKey) {
                    continue;
                }
                const int sx = LampLeft(i) + centring + x;
                const int sy = LampTop(i) + centring + y;
                expected[static_cast<size_t>(sy * kWidth + sx)] =
                    static_cast<uint32_t>(pixel.red << 16 | pixel.green << 8 | pixel.blue);
            }
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y * kWidth + x);
            ASSERT_EQ(screen.pixels[at], expected[at])
                << std::hex << "pixel (" << std::dec << x << ", " << y << ")";
        }
    }
}

}  // namespace
