#include <gtest/gtest.h>

#include "ops/target_check.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

// Records what the operation shows, in order: boxes and the texts at every show point.
class RecordingUi : public OperationUi {
public:
    RecordingUi(const std::string& device, const std::string& version)
        : m_device(device), m_version(version) {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        boxes.push_back(BoxLine(text, caption, icon));
    }
    void ShowTexts() override { shown.push_back(m_device + " / " + m_version); }

    std::vector<std::string> boxes;
    std::vector<std::string> shown;

private:
    const std::string& m_device;
    const std::string& m_version;
};

struct CheckRun {
    std::string device = "stale device";
    std::string version = "stale version";
    CSerialPort port;
    CBootloaderLink link{port, device, version};
    RecordingUi ui{device, version};

    CheckRun() {
        port.SetMessageSink([this](const std::string& text, const std::string& caption,
                                   MessageIcon) { ui.boxes.push_back(text + " | " + caption); });
        link.OnTextsChanged = [this] { ui.ShowTexts(); };
    }
    void Run(const LinkInputs& inputs) { CheckTarget(inputs, port, link, device, version, ui); }
};

const std::string kOk = "Target check OK! | Info | information";
const std::string kCheckFailed = "Error checking target! | Bootloader Warning | warning";
const std::string kJumpFailed = "Jump not acknowledged! | Bootloader Warning | warning";

TEST(TargetCheck, AgainstTheVirtualTarget) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::string wakeBaud;
        uint8_t address;
        std::vector<std::string> boxes;
        std::string device;
        std::string version;
        std::string wakeLog;
    } cases[] = {
        {"answers",
         {},
         "9600",
         0,
         {kOk},
         "Device: mega8",
         "Bootloader version: 1.02",
         "wake keyword 9600"},
        {"mega32 at an address",
         {"--device", "0x91", "--loader-version", "215", "--address", "12"},
         "9600",
         12,
         {kOk},
         "Device: mega32",
         "Bootloader version: 2.15",
         "wake address 12 9600"},
        {"unknown device code",
         {"--device", "0x65"},
         "9600",
         0,
         {kOk},
         "",
         "Bootloader version: 1.02",
         "wake keyword 9600"},
        {"wake-up at 115200, frames at 9600",
         {"--app-baud", "115200"},
         "115200",
         0,
         {kOk},
         "Device: mega8",
         "Bootloader version: 1.02",
         "wake keyword 115200"},
        {"jump refused",
         {"--nak-jump"},
         "9600",
         0,
         {kOk, kJumpFailed},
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

TEST(TargetCheck, SilentBootloaderGivesBothWarningsInOrder) {
    VirtualTarget target({"--silent"});
    CheckRun run;
    run.Run({target.Device(), "9600", 0});
    EXPECT_EQ(run.ui.boxes, (std::vector<std::string>{kCheckFailed, kJumpFailed}));
    EXPECT_EQ(run.device, "Device: unknown");
    EXPECT_EQ(run.version, "Bootloader version: ?.??");
    EXPECT_FALSE(run.port.IsOpen());
}

TEST(TargetCheck, PortThatDoesNotOpenShowsOneBoxAndSendsNothing) {
    CheckRun run;
    run.Run({"/dev/zentrik-no-such-port", "9600", 0});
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
    run.Run({target.Device(), "12345", 0});
    EXPECT_EQ(run.ui.boxes, std::vector<std::string>{"SetCommState Error\n" + target.Device() +
                                                     ": 12345 baud is not supported | Error"});
    EXPECT_EQ(run.device, "");
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(target.LogLines().empty());
}

TEST(TargetCheck, SecondCheckStartsFromEmptyTexts) {
    VirtualTarget target;
    CheckRun run;
    run.Run({target.Device(), "9600", 0});
    run.ui.shown.clear();
    run.Run({target.Device(), "9600", 0});
    ASSERT_GE(run.ui.shown.size(), 2u);
    EXPECT_EQ(run.ui.shown.front(), " / ");
    EXPECT_EQ(run.ui.shown.back(), "Device: mega8 / Bootloader version: 1.02");
}

TEST(TargetCheck, PortNameFromTheComboIndex) {
    EXPECT_EQ(PortNameFromIndex(0), "com1");
    EXPECT_EQ(PortNameFromIndex(2), "com3");
    EXPECT_EQ(PortNameFromIndex(-1), "com256");
}

}  // namespace
