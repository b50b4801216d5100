#include <memory>

#include "cli/commands.h"
#include "cli/port_argument.h"
#include "cli/run_options.h"
#include "cli/run_reporter.h"
#include "cli/target_runner.h"
#include "cli/target_ui.h"
#include "image/hex_image.h"
#include "ops/firmware_upload.h"
#include "ops/image_type.h"
#include "ops/upload_image.h"

namespace {

constexpr int kUsageError = 2;

struct UploadOptions {
    RunInputs run;
    std::string path;
    bool hex = false;
    bool raw = false;
    bool encrypted = false;
    bool plain = false;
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
    std::FILE* info = InfoStream(options.run);
    std::fprintf(info, "%s\n", plan.c_str());
    std::fflush(info);
}

TargetOutcome OutcomeOf(UploadResult result) {
    switch (result) {
        case UploadResult::Ok:
            return TargetOutcome::Ok;
        case UploadResult::Uncertain:
            return TargetOutcome::Uncertain;
        case UploadResult::Interrupted:
            return TargetOutcome::Interrupted;
        case UploadResult::Failed:
            break;
    }
    return TargetOutcome::Failed;
}

// One target: its own port, link and texts; the image is the one read for the whole run.
TargetOutcome UploadTo(const Target& target, const UploadImage& image, const SendChoice& choice,
                       const UploadOptions& options, RunReporter& reporter, size_t index) {
    std::string device;
    std::string version;
    const std::unique_ptr<CSerialPort> port = MakePort(
        options.run, [&reporter, index](const std::string& line) { reporter.Trace(index, line); },
        [&reporter] { return reporter.SecondsSinceStart(); });
    CBootloaderLink link(*port, device, version);
    TargetUi ui(reporter, index);
    ui.Bind(*port, link, device, version);
    link.OnQueryEncryption = [encrypted = choice.image.encrypted] { return encrypted; };

    UploadRequest request;
    request.link = LinkInputs{target.port, options.run.wakeBaudText, target.address};
    if (!ResolvePortArgument(&request.link, ui)) {
        return TargetOutcome::Failed;
    }
    request.path = options.path;
    request.convertHex = choice.image.convertHex;
    return OutcomeOf(UploadFirmware(image, request, *port, link, ui).result);
}

int RunUpload(const UploadOptions& options) {
    std::vector<Target> targets;
    if (!TargetsOf(options.run, &targets)) {
        return kUsageError;
    }
    const SendChoice choice = ChooseHowToSend(options);
    if (RefuseHexSentRaw(options, choice)) {
        return 1;
    }
    RunReporter reporter(targets, RunOutputs(options.run, targets, "upload"));
    // Read once, before anything is woken, for every target of the run.
    UploadImage image;
    RunUi runUi(reporter);
    if (!LoadUploadImage(options.path, choice.image.convertHex, image, runUi)) {
        return reporter.Summary();
    }
    if (!options.run.quiet) {
        PrintPlan(options, choice, image);
    }
    RunTargets(targets, options.run.failFast, reporter, [&](size_t index) {
        return UploadTo(targets[index], image, choice, options, reporter, index);
    });
    return reporter.Summary();
}

}  // namespace

Command AddUploadCommand(CLI::App& app) {
    auto options = std::make_shared<UploadOptions>();
    CLI::App* command = app.add_subcommand(
        "upload", "Send a firmware image (Intel HEX or raw) page by page and start it");
    command->add_option("FILE", options->path, "the image: .hex is converted, others go raw")
        ->required();
    AddRunOptions(*command, options->run);
    CLI::Option* hex =
        command->add_flag("--hex", options->hex, "convert FILE from Intel HEX, whatever its name");
    CLI::Option* raw = command->add_flag("--raw", options->raw, "send FILE unchanged");
    hex->excludes(raw);
    CLI::Option* encrypted = command->add_flag("--encrypted", options->encrypted,
                                               "tell the bootloader the image is encrypted");
    CLI::Option* plain =
        command->add_flag("--plain", options->plain, "tell the bootloader the image is plain");
    encrypted->excludes(plain);

    return {command, [options] { return RunUpload(*options); }};
}
