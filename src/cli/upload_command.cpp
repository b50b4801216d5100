// SPDX-License-Identifier: MIT
#include <memory>

#include "cli/options.h"
#include "cli/session.h"
#include "cli/standard_stream.h"
#include "image/elf_image.h"
#include "image/hex_image.h"
#include "ops/device_check.h"
#include "ops/firmware_upload.h"
#include "ops/image_type.h"
#include "ops/messages.h"
#include "ops/operation_ui.h"
#include "ops/upload_image.h"

namespace {

// As much as a file may hold: the image itself is checked against the device later.
constexpr size_t kMaxImageBytes = 16 * 1024 * 1024;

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

// An ELF file is told by its content and always converted: its flag is a converted image's.
SendChoice ElfChoice(const UploadOptions& options) {
    return {{.convertHex = true, .encrypted = options.encrypted},
            options.encrypted ? "--encrypted"
            : options.plain   ? "--plain"
                              : "converted"};
}

// Refused before anything is woken: --raw asks for what an ELF file never gets, and an ELF
// file built for a chip other than the --expect device can go to no target at all.
bool RefuseElfAsAsked(const UploadOptions& options, const UploadImage& image, OperationUi& ui) {
    if (options.raw) {
        ShowBox(ui, messages::kFileOpenError,
                options.path +
                    ": an ELF file is converted from its flash segments, never sent "
                    "raw: leave out --raw");
        return true;
    }
    const std::string mismatch =
        ExpectationMismatch(options.path, image.Elf().device, options.expect);
    if (!mismatch.empty()) {
        ShowBox(ui, messages::kWrongDevice, mismatch);
        return true;
    }
    return false;
}

std::string ImageKindText(const UploadImage& image) {
    if (image.FromElf()) {
        const std::string& device = image.Elf().device;
        return (device.empty() ? std::string("ELF naming no device")
                               : "ELF built for the " + device) +
               ", converted to whole pages for the device";
    }
    if (image.FromHex()) {
        return "Intel HEX, converted to whole pages for the device";
    }
    return std::to_string(image.RawLength()) + " bytes raw";
}

// A HEX file sent as raw bytes bricks the board with text: only an explicit --raw may do it.
// `contents` is the image read from standard input, null for a file.
bool RefuseHexSentRaw(const UploadOptions& options, const SendChoice& choice,
                      const std::string* contents, RunReporter& reporter) {
    if (choice.image.convertHex || options.raw) {
        return false;
    }
    auto flash = std::make_unique<FlashImage>();
    if (contents != nullptr ? !ParseHexText(options.path, *contents, *flash, nullptr)
                            : !LoadHexFile(options.path, *flash, nullptr)) {
        return false;
    }
    reporter.RunRefused(options.path +
                        " looks like Intel HEX: use --hex to convert it or --raw to send it as it "
                        "is");
    return true;
}

// What is about to go out, said before the target is woken.
void PrintPlan(const UploadOptions& options, const SendChoice& choice, const UploadImage& image) {
    std::string plan = "image: " + options.path + ", ";
    plan += ImageKindText(image);
    if (choice.image.encrypted) {
        plan += ", flagged encrypted (" + choice.why +
                (choice.why == "--encrypted" ? ")" : "; --plain to clear)");
    } else {
        plan += ", plain (" + choice.why + ")";
    }
    if (!options.expect.empty()) {
        plan += ", for the " + options.expect + " only (--expect)";
    }
    if (image.FromElf() && !image.Elf().skipped.empty()) {
        plan += "; left out: " + DescribeSkipped(image.Elf().skipped) +
                ", which the bootloader does not write";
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

// One target; the image is the one read for the whole run.
TargetEnd UploadTo(TargetSession& session, const UploadImage& image, const SendChoice& choice,
                   const UploadOptions& options) {
    UploadRequest request;
    if (!session.ResolveLink(&request.link)) {
        return {};
    }
    request.link.encrypted = choice.image.encrypted;
    request.path = options.path;
    request.convertHex = choice.image.convertHex;
    request.expectDevice = options.expect;
    request.frameBaud = options.run.frameBaud;
    request.changedOnly = options.changedOnly;
    const UploadOutcome outcome =
        UploadFirmware(image, request, session.Port(), session.Link(), session.Ui());
    if (outcome.verified) {
        session.Reporter().Verified(session.Index(), outcome.pageCount);
    }
    return {OutcomeOf(outcome.result), outcome.woken && !outcome.jumpAcknowledged,
            outcome.awakeOnTheLine};
}

// Before anything is woken: the image read once for every target of the run, refused when it
// cannot be sent as asked, and what will go out said.
bool PrepareImage(const UploadOptions& options, RunReporter& reporter, UploadImage& image,
                  SendChoice& choice) {
    RunUi runUi(reporter);
    std::string contents;
    if (options.fromStandardInput) {
        std::string reason;
        if (!ReadStandardInput(kMaxImageBytes, &contents, &reason)) {
            ShowBox(runUi, messages::kFileOpenError, options.path + ": " + reason);
            return false;
        }
    }
    const std::string* read = options.fromStandardInput ? &contents : nullptr;
    choice = ChooseHowToSend(options);
    if (RefuseHexSentRaw(options, choice, read, reporter)) {
        return false;
    }
    if (read != nullptr) {
        std::string reason;
        if (!image.LoadContents(options.path, std::move(contents), choice.image.convertHex,
                                reason)) {
            ShowBox(runUi, messages::kFileOpenError, reason);
            return false;
        }
    } else if (!LoadUploadImage(options.path, choice.image.convertHex, image, runUi)) {
        return false;
    }
    if (image.FromElf()) {
        if (RefuseElfAsAsked(options, image, runUi)) {
            return false;
        }
        choice = ElfChoice(options);
    }
    // The flash holds what the bootloader made of an encrypted image, never its bytes.
    if (options.changedOnly && choice.image.encrypted) {
        reporter.RunRefused(options.path +
                            " goes flagged encrypted, and --changed-only compares the flash with "
                            "a plain image: leave out one of them (--plain if it is plain)");
        return false;
    }
    if (!options.run.quiet) {
        PrintPlan(options, choice, image);
    }
    return true;
}

}  // namespace

int RunUpload(const UploadOptions& given) {
    UploadOptions options = given;
    // The messages name standard input as they would name a file.
    if (options.path == kStandardStream) {
        options.fromStandardInput = true;
        options.path = kStandardInputName;
    }
    UploadImage image;
    SendChoice choice;
    return RunOnTargets(
        Operation::Upload, options.run,
        [&](RunReporter& reporter) { return PrepareImage(options, reporter, image, choice); },
        [&](TargetSession& session) { return UploadTo(session, image, choice, options); });
}
