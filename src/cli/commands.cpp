// SPDX-License-Identifier: MIT
// The commands with little of their own: check (a session on each target), convert and ports.

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/port_listing.h"
#include "cli/session.h"
#include "cli/standard_stream.h"
#include "image/flash_image.h"
#include "image/hex_image.h"
#include "ops/target_check.h"
#include "platform/output_file.h"
#include "ports/port_list.h"

namespace {

// As much as a HEX file may hold.
constexpr size_t kMaxHexBytes = 16 * 1024 * 1024;

TargetEnd CheckOne(TargetSession& session) {
    LinkInputs inputs;
    if (!session.ResolveLink(&inputs)) {
        return {};
    }
    const CheckOutcome outcome = CheckTarget(inputs, session.Port(), session.Link(), session.Ui());
    const TargetOutcome result = outcome.Ok()                   ? TargetOutcome::Ok
                                 : session.Ui().StopRequested() ? TargetOutcome::Interrupted
                                                                : TargetOutcome::Failed;
    return {result, outcome.woken && !outcome.jumpAcknowledged, outcome.awakeOnTheLine};
}

// A conversion from or to "-": the HEX text from standard input, the image to standard output.
bool ConvertThroughStreams(const ConvertOptions& options, uintmax_t* bytes, HexError* error) {
    const bool fromInput = options.hexPath == kStandardStream;
    const std::string name = fromInput ? kStandardInputName : options.hexPath;
    auto image = std::make_unique<FlashImage>();  // 64 KiB: off the stack
    if (fromInput) {
        std::string text;
        std::string reason;
        if (!ReadStandardInput(kMaxHexBytes, &text, &reason)) {
            *error = {reason, 0, 0, name};
            return false;
        }
        if (!ParseHexText(name, text, *image, error)) {
            return false;
        }
    } else if (!LoadHexFile(name, *image, error)) {
        return false;
    }
    const size_t length = image->ImageLength(options.pageSize);
    std::string reason;
    const bool written = options.imagePath == kStandardStream
                             ? WriteStandardOutput(image->Bytes(), length, &reason)
                             : ReplaceFile(options.imagePath, image->Bytes(), length, reason);
    if (!written) {
        const std::string output =
            options.imagePath == kStandardStream ? "stdout" : options.imagePath;
        *error = {"cannot write the page image: " + reason, 0, 0, output};
        return false;
    }
    *bytes = length;
    return true;
}

}  // namespace

int RunCheck(const RunOptions& options) {
    return RunOnTargets(Operation::Check, options, nullptr, CheckOne);
}

int RunConvert(const ConvertOptions& options) {
    HexError error;
    uintmax_t bytes = 0;
    const bool streams = options.hexPath == kStandardStream || options.imagePath == kStandardStream;
    if (streams
            ? !ConvertThroughStreams(options, &bytes, &error)
            : !ConvertHexToImage(options.hexPath, options.pageSize, options.imagePath, &error)) {
        std::fprintf(stderr, "%s\n", DescribeHexError(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet) {
        if (!streams) {
            std::error_code sizeError;
            bytes = std::filesystem::file_size(options.imagePath, sizeError);
        }
        const uintmax_t pages = bytes / options.pageSize;
        // Beside an image on stdout, on stderr.
        std::FILE* out = options.imagePath == kStandardStream ? stderr : stdout;
        const std::string name =
            options.imagePath == kStandardStream ? "stdout" : options.imagePath;
        std::fprintf(out, "%s: %ju %s, %ju bytes\n", name.c_str(), pages,
                     pages == 1 ? "page" : "pages", bytes);
    }
    return kExitOk;
}

int RunPorts(const PortsOptions& options) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    std::vector<PortDiagnosis> diagnoses;
    if (options.verbose) {
        const UserIdentity user = CurrentUser();
        for (const SerialPortInfo& port : ports) {
            diagnoses.push_back(DiagnosePort(port, user));
        }
    }
    const std::string listing =
        options.json ? PortListingJson(ports) : PortListingText(ports, diagnoses);
    std::fputs(listing.c_str(), stdout);
    if (ports.empty()) {
        std::fprintf(stderr, "no serial devices found\n");
    }
    return kExitOk;
}
