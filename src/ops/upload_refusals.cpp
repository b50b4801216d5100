// SPDX-License-Identifier: MIT
#include "ops/upload_refusals.h"

#include "image/whole_file.h"
#include "ops/device_check.h"
#include "ops/labels.h"
#include "ops/link_session.h"
#include "ops/offered_commands.h"
#include "ops/upload_image.h"

namespace {

std::string TagDoesNotFit(const UploadFacts& facts) {
    return TagMismatchText(facts.identity);
}

// The page image the dialog keeps for others to read, written once the page size is known.
std::string PageImageNotWritten(const UploadFacts& facts) {
    const std::string& path = facts.request.imagePath;
    std::string reason;
    if (path.empty() || !facts.image.FromHex() ||
        ReplaceFile(path, facts.bytes.data(), facts.bytes.size(), reason)) {
        return "";
    }
    return path + ": cannot write the page image: " + reason;
}

std::string BuiltForAnotherDevice(const UploadFacts& facts) {
    return DeviceMismatch(facts.request.path, facts.image.Elf().device, facts.request.expectDevice,
                          facts.identity.deviceCode);
}

std::string LargerThanTheFlash(const UploadFacts& facts) {
    const DeviceInfo* device = facts.identity.device;
    if (device == nullptr || facts.bytes.size() <= device->flashSize) {
        return "";
    }
    return facts.request.path + " is " + std::to_string(facts.bytes.size()) + " bytes; the " +
           device->name + " has " + std::to_string(device->flashSize) + " bytes of flash";
}

// Our bootloader says where its own section starts: an image past that would write over it,
// so it is refused before the old application is touched.
std::string PastTheApplicationSection(const UploadFacts& facts) {
    const BootloaderIdentity& identity = facts.identity;
    if (!identity.Tagged() || facts.bytes.size() <= identity.applicationSize) {
        return "";
    }
    return facts.request.path + " is " + std::to_string(facts.bytes.size()) + " bytes; the " +
           IdentifiedDeviceName(identity) + "'s application section holds " +
           std::to_string(identity.applicationSize) + " bytes (where the bootloader starts)";
}

std::string FrameRateUnreachable(const UploadFacts& facts) {
    return UnreachableRateText(facts.identity, facts.request.frameBaud);
}

std::string ChangedOnlyNotOffered(const UploadFacts& facts) {
    if (!facts.request.changedOnly ||
        Offers(facts.identity, tag::kCanWritePageAt | tag::kCanChecksum)) {
        return "";
    }
    return NotOfferedText(facts.identity, facts.request.link.portName,
                          "pages by number and checksums", "upload --changed-only");
}

struct Refusal {
    const MessageText& message;
    std::string (*why)(const UploadFacts&);  // "" when it does not hold
};

const Refusal kRefusals[] = {
    {messages::kTagInconsistent, TagDoesNotFit},
    {messages::kFileOpenError, PageImageNotWritten},
    {messages::kWrongDevice, BuiltForAnotherDevice},
    {messages::kImageTooLarge, LargerThanTheFlash},
    {messages::kImageTooLarge, PastTheApplicationSection},
    {messages::kFrameRateUnreachable, FrameRateUnreachable},
    {messages::kNotOffered, ChangedOnlyNotOffered},
};

}  // namespace

std::optional<UploadRefusal> UploadRefusalFor(const UploadFacts& facts) {
    for (const Refusal& refusal : kRefusals) {
        if (std::string detail = refusal.why(facts); !detail.empty()) {
            return UploadRefusal{refusal.message, std::move(detail)};
        }
    }
    return std::nullopt;
}
