#include <unistd.h>

#include <memory>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/hex_error_output.h"
#include "cli/link_options.h"
#include "cli/progress_bar.h"
#include "ops/firmware_upload.h"
#include "ops/image_type.h"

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
    void ShowTexts() override {
        m_cli.ShowTexts();
        if (m_pagesGoingOut && !m_percentText.empty() && !m_cli.Quiet()) {
            m_bar.Update(m_progress, m_percentText);
        }
    }
    void SetProgress(unsigned) override {}
    void SetPercentText(const std::string& text) override { m_percentText = text; }
    void SetUploadProgress(const UploadProgress& progress) override {
        m_progress = progress;
        if (!m_pagesGoingOut && !m_cli.Quiet()) {
            m_bar.Start(progress);
        }
        m_pagesGoingOut = true;
    }

private:
    CliUi& m_cli;
    ProgressBar m_bar;
    UploadProgress m_progress;
    std::string m_percentText;
    bool m_pagesGoingOut = false;
};

int RunUpload(const UploadOptions& options) {
    // The extension decides, as in the dialog; the flags override it one question each.
    ImageChoice choice = ImageChoiceForPath(options.path);
    if (options.hex || options.raw) {
        choice.convertHex = options.hex;
    }
    if (choice.convertHex) {
        choice.encrypted = false;  // a converted image is never flagged, as in the dialog
    }
    if (options.encrypted || options.plain) {
        choice.encrypted = options.encrypted;
    }

    std::string device;
    std::string version;
    CSerialPort port;
    CBootloaderLink link(port, device, version);
    CliUi cli(options.quiet);
    cli.WatchTexts(&device, &version);
    cli.WatchPort(&port);
    port.SetMessageSink(cli.PortSink());
    CliUploadUi ui(cli, isatty(STDOUT_FILENO) != 0);
    link.OnTextsChanged = [&ui] { ui.ShowTexts(); };
    link.OnQueryEncryption = [encrypted = choice.encrypted] { return encrypted; };

    UploadRequest request;
    request.link = options.link;
    request.path = options.path;
    request.convertHex = choice.convertHex;
    HexError hexError;
    UploadFirmware(request, port, link, ui, &hexError);
    PrintHexError(hexError);
    return cli.Failed() ? 1 : 0;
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
