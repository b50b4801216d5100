// SPDX-License-Identifier: MIT
// The commands only our own bootloader serves: read (the flash into a file), verify (the flash
// against an image, nothing written) and set-address (the board address in its EEPROM).

#include <string>

#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/session.h"
#include "cli/standard_stream.h"
#include "image/hex_writer.h"
#include "ops/board_address.h"
#include "ops/firmware_upload.h"
#include "ops/flash_read.h"
#include "ops/flash_verify.h"
#include "ops/image_type.h"
#include "ops/messages.h"
#include "ops/upload_image.h"
#include "platform/output_file.h"

namespace {

// As much as an image on standard input may hold, as for an upload.
constexpr size_t kMaxVerifyImageBytes = 16 * 1024 * 1024;

TargetOutcome OutcomeOf(const ReadbackOutcome& outcome) {
    return outcome.Ok()          ? TargetOutcome::Ok
           : outcome.interrupted ? TargetOutcome::Interrupted
                                 : TargetOutcome::Failed;
}

TargetEnd EndOf(const ReadbackOutcome& outcome) {
    return {OutcomeOf(outcome), outcome.woken && !outcome.jumpAcknowledged, outcome.awakeOnTheLine};
}

// What was read, in the file: Intel HEX at its flash addresses for a name ending in .hex,
// otherwise the bytes of the pages as they are. "" once stored, otherwise why not.
std::string SaveFlash(const FlashContents& contents, const std::string& file) {
    std::string hex;
    const uint8_t* data = contents.bytes.data();
    size_t size = contents.bytes.size();
    if (GetFileExtension(file) == "hex") {
        hex = FlashAsHexText(data, size,
                             static_cast<uint16_t>(contents.pages.first * contents.pageSize));
        data = reinterpret_cast<const uint8_t*>(hex.data());
        size = hex.size();
    }
    std::string reason;
    if (file == kStandardStream) {
        return WriteStandardOutput(data, size, &reason) ? "" : "stdout: " + reason;
    }
    return ReplaceFile(file, data, size, reason) ? "" : file + ": " + reason;
}

TargetEnd ReadOne(TargetSession& session, const ReadOptions& options) {
    FlashReadRequest request;
    if (!session.ResolveLink(&request.link)) {
        return {};
    }
    if (options.pagesGiven) {
        request.pages = PageSpan{options.firstPage, options.lastPage - options.firstPage + 1};
    }
    request.frameBaud = options.run.frameBaud;
    request.savedAs = options.file == kStandardStream ? "stdout" : options.file;
    uint64_t stored = 0;
    request.save = [&](const FlashContents& contents) {
        const std::string error = SaveFlash(contents, options.file);
        stored = error.empty() ? contents.bytes.size() : 0;
        return error;
    };
    const FlashReadOutcome outcome =
        ReadFlash(request, session.Port(), session.Link(), session.Ui());
    ReadbackState state;
    state.firstPage = outcome.pages.first;
    state.pageCount = outcome.pages.count;
    state.pagesRead = outcome.pagesRead;
    state.bytes = stored;
    state.file = request.savedAs;
    session.Reporter().Readback(session.Index(), state);
    return EndOf(outcome);
}

TargetEnd VerifyOne(TargetSession& session, const UploadImage& image, const std::string& path,
                    uint32_t frameBaud) {
    FlashVerifyRequest request;
    if (!session.ResolveLink(&request.link)) {
        return {};
    }
    request.path = path;
    request.frameBaud = frameBaud;
    request.image = [&image](unsigned pageSize) { return image.Bytes(pageSize); };
    const FlashVerifyOutcome outcome =
        VerifyFlash(request, session.Port(), session.Link(), session.Ui());
    ReadbackState state;
    state.pageCount = outcome.pageCount;
    state.compared = outcome.compared;
    state.differing = outcome.differing;
    session.Reporter().Readback(session.Index(), state);
    return EndOf(outcome);
}

TargetEnd SetAddressOne(TargetSession& session, uint8_t address) {
    LinkInputs inputs;
    if (!session.ResolveLink(&inputs)) {
        return {};
    }
    const SetAddressOutcome outcome =
        SetBoardAddress(inputs, address, session.Port(), session.Link(), session.Ui());
    ReadbackState state;
    state.address = outcome.done ? address : -1;
    session.Reporter().Readback(session.Index(), state);
    return EndOf(outcome);
}

}  // namespace

int RunRead(const ReadOptions& given) {
    ReadOptions options = given;
    if (options.file == kStandardStream) {
        if (options.run.json) {
            return ReportUsageError("-o - and --json both write to stdout: give one of them", true);
        }
        options.run.dataOnStdout = true;
    }
    if (options.pagesGiven && options.lastPage < options.firstPage) {
        return ReportUsageError("--pages " + std::to_string(options.firstPage) + "-" +
                                    std::to_string(options.lastPage) +
                                    ": the first page comes first",
                                options.run.json);
    }
    return RunOnTargets(Operation::Read, options.run, nullptr,
                        [&](TargetSession& session) { return ReadOne(session, options); });
}

int RunVerify(const VerifyOptions& options) {
    const bool fromInput = options.path == kStandardStream;
    const std::string path = fromInput ? kStandardInputName : options.path;
    ImageOverrides overrides;
    if (options.hex || options.raw) {
        overrides.convertHex = options.hex;
    }
    const bool convertHex = ImageChoiceForPath(path, overrides).convertHex;
    UploadImage image;
    const auto load = [&](RunReporter& reporter) {
        RunUi runUi(reporter);
        if (!fromInput) {
            return LoadUploadImage(path, convertHex, image, runUi);
        }
        std::string contents;
        std::string reason;
        if (!ReadStandardInput(kMaxVerifyImageBytes, &contents, &reason)) {
            reason = path + ": " + reason;
        } else if (image.LoadContents(path, std::move(contents), convertHex, reason)) {
            return true;
        }
        ShowBox(runUi, messages::kFileOpenError, reason);
        return false;
    };
    return RunOnTargets(Operation::Verify, options.run, load, [&](TargetSession& session) {
        return VerifyOne(session, image, path, options.run.frameBaud);
    });
}

int RunSetAddress(const SetAddressOptions& options) {
    return RunOnTargets(Operation::SetAddress, options.run, nullptr, [&](TargetSession& session) {
        return SetAddressOne(session, static_cast<uint8_t>(options.newAddress));
    });
}
