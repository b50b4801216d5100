#include <unistd.h>

#include <memory>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/link_options.h"
#include "cli/port_argument.h"
#include "cli/progress_bar.h"
#include "image/hex_image.h"
#include "ops/firmware_upload.h"
#include "ops/image_type.h"
#include "ops/upload_image.h"

namespace {

struct UploadOptions {
    LinkInputs link;
    std::string path;
    bool hex = false;
    bool raw = false;
    bool encrypted = false;
    bool plain = false;
    bool quiet = false;
};

// The dialog's progress bar and percent label, as the command line shows them.
class CliUploadUi : public UploadUi {
public:
    CliUploadUi(CliUi& cli, bool terminal) : m_cli(cli), m_bar(stdout, terminal) {}

    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_bar.Finish();
        m_cli.ShowMessage(text, caption, icon);
    }
    void ShowTexts() override { m_cli.ShowTexts(); }
    bool StopRequested() override { return m_cli.StopRequested(); }
    void ShowProgress(const UploadProgress& progress) override {
        if (m_cli.Quiet()) {
            return;
        }
        if (progress.stage == UploadStage::Ready) {
            m_bar.Start(progress);
        } else if (progress.stage == UploadStage::Sending) {
            m_bar.Update(progress, PercentText(progress.percent));
        }
    }

private:
    CliUi& m_cli;
    ProgressBar m_bar;
};

struct SendChoice {
    ImageChoice image;
    std::string why;  // where the encryption flag came from, for the plan line
};

// The extension decides, as in the dialog; the flags override it one question each.
SendChoice ChooseHowToSend(const UploadOptions& options) {
    ImageOverrides overrides;
    if (options.hex || options.raw) {
        overrides.convertHex = options.hex;
    }
    if (options.encrypted || options.plain) {
        overrides.encrypted = options.encrypted;
    }
    SendChoice choice{ImageChoiceForPath(options.path, overrides), ""};
    const std::string extension = GetFileExtension(options.path);
    choice.why = options.encrypted   ? "--encrypted"
                 : options.plain     ? "--plain"
                 : extension.empty() ? "no extension"
                                     : "extension ." + extension;
    return choice;
}

// A HEX file sent as raw bytes bricks the board with text: only an explicit --raw may do it.
bool RefuseHexSentRaw(const UploadOptions& options, const SendChoice& choice) {
    if (choice.image.convertHex || options.raw) {
        return false;
    }
    auto flash = std::make_unique<FlashImage>();
    if (!LoadHexFile(options.path, *flash, nullptr)) {
        return false;
    }
    std::fprintf(stderr,
                 "%s looks like Intel HEX: use --hex to convert it or --raw to send it as it is\n",
                 options.path.c_str());
    return true;
}

// What is about to go out, said before the target is woken.
void PrintPlan(const UploadOptions& options, const SendChoice& choice, const UploadImage& image) {
    std::string plan = "image: " + options.path + ", ";
    plan += image.FromHex() ? "Intel HEX, converted to whole pages for the device"
                            : std::to_string(image.RawLength()) + " bytes raw";
    if (choice.image.encrypted) {
        plan += ", flagged encrypted (" + choice.why +
                (choice.why == "--encrypted" ? ")" : "; --plain to clear)");
    } else {
        plan += ", plain (" + choice.why + ")";
    }
    std::printf("%s\n", plan.c_str());
    std::fflush(stdout);
}

int RunUpload(const UploadOptions& options) {
    const SendChoice choice = ChooseHowToSend(options);
    if (RefuseHexSentRaw(options, choice)) {
        return 1;
    }

    std::string device;
    std::string version;
    CSerialPort port;
    CBootloaderLink link(port, device, version);
    CliUi cli(options.quiet);
    cli.WatchTexts(&device, &version);
    cli.Bind(port, link);
    CliUploadUi ui(cli, isatty(STDOUT_FILENO) != 0);
    link.OnTextsChanged = [&ui] { ui.ShowTexts(); };
    link.OnQueryEncryption = [encrypted = choice.image.encrypted] { return encrypted; };

    UploadImage image;
    if (!LoadUploadImage(options.path, choice.image.convertHex, image, ui)) {
        return 1;
    }
    if (!options.quiet) {
        PrintPlan(options, choice, image);
    }
    UploadRequest request;
    request.link = options.link;
    if (!ResolvePortArgument(&request.link, cli)) {
        return 1;
    }
    request.path = options.path;
    request.convertHex = choice.image.convertHex;
    UploadFirmware(image, request, port, link, ui);
    return cli.ExitCode();
}

}  // namespace

Command AddUploadCommand(CLI::App& app) {
    auto options = std::make_shared<UploadOptions>();
    CLI::App* command = app.add_subcommand(
        "upload", "Send a firmware image (Intel HEX or raw) page by page and start it");
    command->add_option("FILE", options->path, "the image: .hex is converted, others go raw")
        ->required();
    AddLinkOptions(*command, options->link);
    CLI::Option* hex =
        command->add_flag("--hex", options->hex, "convert FILE from Intel HEX, whatever its name");
    CLI::Option* raw = command->add_flag("--raw", options->raw, "send FILE unchanged");
    hex->excludes(raw);
    CLI::Option* encrypted = command->add_flag("--encrypted", options->encrypted,
                                               "tell the bootloader the image is encrypted");
    CLI::Option* plain =
        command->add_flag("--plain", options->plain, "tell the bootloader the image is plain");
    encrypted->excludes(plain);
    command->add_flag("-q,--quiet", options->quiet, "print errors only");

    return {command, [options] { return RunUpload(*options); }};
}
