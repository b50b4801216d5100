// SPDX-License-Identifier: MIT
#pragma once
// The flash read back through our bootloader ('R'), confirmed by its checksums before
// anything is stored.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/page_names.h"
#include "ops/readback_session.h"

// What was read: `bytes` are pages `pages.first` on, whole.
struct FlashContents {
    PageSpan pages;
    unsigned pageSize = 0;
    std::vector<uint8_t> bytes;
};

struct FlashReadRequest {
    LinkInputs link;
    uint32_t frameBaud = 0;  // the fastest rate the pages may come at; 0: as fast as both go
    // The pages to read; none: the whole application section the tag gives.
    std::optional<PageSpan> pages;
    // Stores what was read once it is confirmed, the application started again: "" when
    // stored, otherwise why not ("FILE: reason").
    std::function<std::string(const FlashContents&)> save;
    std::string savedAs;  // how the closing box names where the pages went
};

struct FlashReadOutcome : ReadbackOutcome {
    FrameRate frameRate;  // what the pages came at
    PageSpan pages;
    unsigned pageSize = 0;
    unsigned pagesRead = 0;
};

FlashReadOutcome ReadFlash(const FlashReadRequest& request, CSerialPort& port,
                           CBootloaderLink& link, OperationUi& ui);
