// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>

#include "ops/labels.h"

namespace {

std::optional<BootloaderIdentity> Answer(uint8_t code, uint16_t version) {
    return BootloaderIdentity{.deviceCode = code,
                              .version = version,
                              .pageSize = PageSizeForCode(code),
                              .device = FindDevice(code)};
}

TEST(IdentityLabels, AsTheDialogShowsThem) {
    const struct {
        std::optional<BootloaderIdentity> identity;
        const char* device;
        const char* version;
    } cases[] = {
        {Answer(0x62, 102), "Device: mega8", "Bootloader version: 1.02"},
        {Answer(0x63, 102), "Device: mega8515", "Bootloader version: 1.02"},
        {Answer(0x64, 5), "Device: mega8535", "Bootloader version: 0.05"},
        {Answer(0x82, 65535), "Device: mega16", "Bootloader version: 655.35"},
        {Answer(0x91, 300), "Device: mega32", "Bootloader version: 3.00"},
        // A code outside the table leaves the device label as it was.
        {Answer(0x65, 102), "Device: before", "Bootloader version: 1.02"},
        {Answer(0x50, 0), "Device: before", "Bootloader version: 0.00"},
        {std::nullopt, "Device: unknown", "Bootloader version: ?.??"},
    };
    for (const auto& c : cases) {
        std::string device = "Device: before";
        std::string version = "Bootloader version: before";
        UpdateIdentityLabels(c.identity, device, version);
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(version, c.version);
    }
}

}  // namespace
