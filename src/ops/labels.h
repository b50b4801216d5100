// SPDX-License-Identifier: MIT
#pragma once
// The dialog's labels as text, made from the values the operations report: the device and
// version labels from what the bootloader told of itself, and the upload's percent label. The
// command line repeats them as they are.

#include <cstdint>
#include <optional>
#include <string>

#include "link/bootloader_link.h"

// A version in hundredths as the user reads it: 102 -> "1.02".
std::string VersionNumberText(uint16_t version);

// After an identify: without an answer both labels say "unknown"; with one the version label
// shows it, and the device label names the device, or is left as it was for a code outside
// the table.
void UpdateIdentityLabels(const std::optional<BootloaderIdentity>& identity,
                          std::string& deviceLabel, std::string& versionLabel);

// The device an identify named, as the boxes name it: its name from the table, or "device
// 0x1E" for a code outside it.
std::string IdentifiedDeviceName(const BootloaderIdentity& identity);

// The percent label: "%u %%".
std::string PercentText(unsigned percent);
