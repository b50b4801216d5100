// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "link/scripted_port.h"
#include "ops/target_check.h"
#include "recording_ui.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

struct CheckRun {
    CSerialPort port;
    CBootloaderLink link{port};
    RecordingUi ui;
    const std::string& device = ui.device;
    const std::string& version = ui.version;

    CheckRun() {
        ui.device = "stale device";
        ui.version = "stale version";
    }
    void Run(const LinkInputs& inputs) { CheckTarget(inputs, port, link, ui); }
};

const std::string kOk = "Target check OK! | Info | information";
const std::string kCheckFailed = "Error checking target! | Bootloader Warning | warning";
const std::string kJumpFailed = "Jump not acknowledged! | Bootloader Warning | warning";
const std::string kJumpRefused =
    "Jump not acknowledged!\nthe bootloader answers, but it did not start the application: "
    "there is none, or an upload did not finish (the board then stays in its bootloader); "
    "upload the image again | Bootloader Warning | warning";

TEST(TargetCheck, AgainstTheVirtualTarget) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        uint32_t wakeBaud;
        uint8_t address;
        std::vector<std::string> boxes;
        std::string device;
        std::string version;
        std::string wakeLog;
    } cases[] = {
        {"answers",
         {},
         9600,
         0,
         {kOk},
         "Device: mega8",
         "Bootloader version: 1.02",
         "wake keyword 9600"},
        {"mega32 at an address",
         {"--device", "0x91", "--loader-version", "215", "--address", "12"},
         9600,
         12,
         {kOk},
         "Device: mega32",
         "Bootloader version: 2.15",
         "wake address 12 9600"},
        {"unknown device code",
         {"--device", "0x65"},
         9600,
         0,
         {kOk},
         "",
         "Bootloader version: 1.02",
         "wake keyword 9600"},
        {"wake-up at 115200, frames at 9600",
         {"--app-baud", "115200"},
         115200,
         0,
         {kOk},
         "Device: mega8",
         "Bootloader version: 1.02",
         "wake keyword 115200"},
        {"jump refused",
         {"--nak-jump"},
         9600,
         0,
         {kOk, kJumpRefused},
         "Device: mega8",
         "Bootloader version: 1.02",
         "wake keyword 9600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        CheckRun run;
        run.Run({target.Device(), c.wakeBaud, c.address});

        EXPECT_EQ(run.ui.boxes, c.boxes);
        EXPECT_EQ(run.device, c.device);
        EXPECT_EQ(run.version, c.version);
        ASSERT_FALSE(run.ui.shown.empty());
        EXPECT_EQ(run.ui.shown.front(), " / ") << "texts are emptied and shown first";
        EXPECT_EQ(run.ui.shown.back(), c.device + " / " + c.version);
        EXPECT_FALSE(run.port.IsOpen());

        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_TRUE(HasLine(log, c.wakeLog));
        EXPECT_TRUE(HasLine(log, "identify flag=0"));
    }
}

std::string NoAnswerHint(const std::string& baud, const std::string& address) {
    return "nothing answered: check the wake-up rate (" + baud + " baud), the address (" + address +
           "), the cable and the target's power\nthe application on the target must take the "
           "wake-up; otherwise press the target's reset and try again at once";
}

std::string CheckFailedWith(const std::string& detail) {
    return kCheckFailed.substr(0, kCheckFailed.find(" |")) + "\n" + detail +
           kCheckFailed.substr(kCheckFailed.find(" |"));
}

// A silent line on the scripted port, whose reads fail at once: the same course as a second
// of silence for every reply, without the wait.
TEST(TargetCheck, SilentBootloaderGivesBothWarningsInOrder) {
    ScriptedPort port;
    CBootloaderLink link(port);
    RecordingUi ui;
    const CheckOutcome outcome = CheckTarget({"scripted", 9600, 0}, port, link, ui);
    EXPECT_EQ(ui.boxes,
              (std::vector<std::string>{
                  CheckFailedWith(NoAnswerHint("9600", "0, the plain wake-up")), kJumpFailed}));
    EXPECT_EQ(ui.shown,
              (std::vector<std::string>{" / ", "Device: unknown / Bootloader version: ?.??"}));
    EXPECT_EQ(port.Codes(), "IIIJJJ");
    EXPECT_TRUE(outcome.woken);
    EXPECT_FALSE(outcome.identified);
    EXPECT_FALSE(outcome.jumpAcknowledged);
    EXPECT_FALSE(port.IsOpen());
}

// Heard once, as on the command line, a check's result waits for the jump: a bootloader that
// refuses it is one warning, not a success taken back, and a silent target gets its hint
// alone. The line carries the same frames as in the dialog.
TEST(TargetCheck, SaidOnceTheResultWaitsForTheJump) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::vector<std::string> boxes;
    } cases[] = {
        {"answers", {}, {kOk}},
        {"jump refused", {"--nak-jump"}, {kJumpRefused}},
        {"no application", {"--no-application"}, {kJumpRefused}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.targetArgs);
        CheckRun run;
        run.ui.resultOnce = true;
        run.Run({target.Device(), 9600, 0});
        EXPECT_EQ(run.ui.boxes, c.boxes);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }

    ScriptedPort port;
    CBootloaderLink link(port);
    RecordingUi ui;
    ui.resultOnce = true;
    CheckTarget({"scripted", 9600, 0}, port, link, ui);
    EXPECT_EQ(ui.boxes, std::vector<std::string>{
                            CheckFailedWith(NoAnswerHint("9600", "0, the plain wake-up"))});
    EXPECT_EQ(port.Codes(), "IIIJJJ");
}

// What the first box says when nothing identified itself, and whether the target was left
// awake: a refusal is an answer, silence gets what to check.
TEST(TargetCheck, ABootloaderThatRefusesTheIdentifyFrameIsNoSilentOne) {
    const Bytes ack = Reply('3');
    const Bytes nak = Reply('4');
    const struct {
        const char* name;
        std::vector<Bytes> replies;
        uint8_t address;
        std::vector<std::string> boxes;
        bool jumpAcknowledged;
    } cases[] = {
        {"every 'I' refused",
         {nak, nak, nak, ack},
         0,
         {CheckFailedWith("the bootloader answered but refused the identify frame (NAK)")},
         true},
        {"one 'I' refused, the others unanswered",
         {Bytes{}, nak, Bytes{}},
         0,
         {CheckFailedWith("the bootloader answered but refused the identify frame (NAK)"),
          kJumpFailed},
         false},
        {"silence at an address",
         {},
         7,
         {CheckFailedWith(NoAnswerHint("38400", "7")), kJumpFailed},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(c.replies);
        CBootloaderLink link(port);
        RecordingUi ui;
        const CheckOutcome outcome = CheckTarget({"scripted", 38400, c.address}, port, link, ui);
        EXPECT_EQ(ui.boxes, c.boxes);
        EXPECT_FALSE(outcome.identified);
        EXPECT_TRUE(outcome.woken);
        EXPECT_EQ(outcome.jumpAcknowledged, c.jumpAcknowledged);
    }
}

// A line that takes no data ends the check at its first byte: no identify or jump is tried,
// each of whose bytes would wait out the write limit.
TEST(TargetCheck, ALineThatTakesNoDataEndsTheCheckAtOnce) {
    ScriptedPort port;
    port.writableBytes = 0;
    CBootloaderLink link(port);
    RecordingUi ui;
    const CheckOutcome outcome = CheckTarget({"scripted", 9600, 0}, port, link, ui);
    EXPECT_FALSE(outcome.woken);
    EXPECT_FALSE(outcome.jumpAcknowledged);
    EXPECT_EQ(port.refusedWrites, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].rfind("Error checking target!\n", 0), 0u) << ui.boxes[0];
}

TEST(TargetCheck, PortThatDoesNotOpenShowsOneBoxAndSendsNothing) {
    CheckRun run;
    run.Run({"/dev/zentrik-no-such-port", 9600, 0});
    EXPECT_EQ(run.ui.boxes, std::vector<std::string>{"Error accessing com port!\n/dev/zentrik-no-"
                                                     "such-port: No such file or directory | Com "
                                                     "Port Error | error"});
    EXPECT_EQ(run.device, "");
    EXPECT_EQ(run.version, "");
    EXPECT_FALSE(run.port.IsOpen());
}

// The port's own box says why and ends the check there: nothing is sent after it.
TEST(TargetCheck, RefusedWakeUpRateStopsAtThePortsBox) {
    VirtualTarget target;
    CheckRun run;
    run.Run({target.Device(), 12345, 0});
    EXPECT_EQ(run.ui.boxes,
              std::vector<std::string>{"SetCommState Error\n" + target.Device() +
                                       ": 12345 baud is not supported | Error | error"});
    EXPECT_EQ(run.device, "");
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(target.LogLines().empty());
}

TEST(TargetCheck, SecondCheckStartsFromEmptyTexts) {
    VirtualTarget target;
    CheckRun run;
    run.Run({target.Device(), 9600, 0});
    run.ui.shown.clear();
    run.Run({target.Device(), 9600, 0});
    ASSERT_GE(run.ui.shown.size(), 2u);
    EXPECT_EQ(run.ui.shown.front(), " / ");
    EXPECT_EQ(run.ui.shown.back(), "Device: mega8 / Bootloader version: 1.02");
}

}  // namespace
