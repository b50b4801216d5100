// SPDX-License-Identifier: MIT
#pragma once
// What an upload is asked to do, as every front end fills it in.

#include <cstdint>
#include <string>

#include "ops/link_session.h"

struct UploadRequest {
    LinkInputs link;
    std::string path;         // the chosen file
    bool convertHex = false;  // the HEX lamp is lit
    // Where the converted page image is also written for others to read (kPageImageFile in
    // the dialog, which Exit deletes); "" writes none. What goes out is the image in memory
    // either way.
    std::string imagePath;
    // The device the image must go to ("mega8", "atmega8"...; "" for any), checked after
    // Identify as the chip an ELF file names is.
    std::string expectDevice;
    // The fastest rate the frames may go at (0: as fast as the port and the bootloader both
    // go; 9600: no switch). A rate the bootloader cannot reach exactly is refused.
    uint32_t frameBaud = 0;
    // One page at a time also to a bootloader that takes a second in flight (for comparison).
    bool onePageInFlight = false;
    // Only the pages whose checksum differs from the flash go out (our bootloader's tag must
    // offer pages by number and checksums; otherwise refused before anything is written).
    bool changedOnly = false;
};
