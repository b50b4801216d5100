// SPDX-License-Identifier: MIT
#include "ops/labels.h"

#include <cstdio>

#include "link/device_table.h"

std::string VersionNumberText(uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", version / 100u, version % 100u);
    return text;
}

void UpdateIdentityLabels(const std::optional<BootloaderIdentity>& identity,
                          std::string& deviceLabel, std::string& versionLabel) {
    if (!identity) {
        deviceLabel = "Device: unknown";
        versionLabel = "Bootloader version: ?.??";
        return;
    }
    if (identity->device != nullptr) {
        deviceLabel = std::string("Device: ") + identity->device->name;
    }
    versionLabel = "Bootloader version: " + VersionNumberText(identity->version);
}

std::string IdentifiedDeviceName(const BootloaderIdentity& identity) {
    return identity.device != nullptr ? std::string(identity.device->name)
                                      : DeviceName(identity.deviceCode);
}

std::string PercentText(unsigned percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%u %%", percent);
    return text;
}
