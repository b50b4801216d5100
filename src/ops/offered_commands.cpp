// SPDX-License-Identifier: MIT
#include "ops/offered_commands.h"

#include "ops/labels.h"

bool Offers(const BootloaderIdentity& identity, uint8_t capabilities) {
    return identity.Tagged() && (identity.capabilities & capabilities) == capabilities;
}

std::string NotOfferedText(const BootloaderIdentity& identity, const std::string& port,
                           const std::string& what, const std::string& command) {
    return port + ": the bootloader there (version " + VersionNumberText(identity.version) +
           ") does not offer " + what + ": " + command +
           (identity.Tagged() && identity.version >= tag::kFirstOwnChecksumVersion
                ? " needs a build of our bootloader that has it"
                : " needs our bootloader 2.01 or later");
}
