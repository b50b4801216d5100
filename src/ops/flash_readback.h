// SPDX-License-Identifier: MIT
#pragma once
// The operations only our own bootloader offers (its tag says which): read the flash back,
// compare it with an image without writing, and store the board address the wake-up library
// answers to. Each wakes the target, identifies it, refuses a bootloader that does not offer
// what it needs before anything is asked of it, and starts the application again. Every run
// ends in a box and leaves the port closed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_session.h"
#include "ops/operation_ui.h"

// How each of these runs ended.
struct ReadbackOutcome : SessionOutcome {
    bool done = false;  // what the operation was for succeeded (the flash matched, for verify)
    bool interrupted = false;

    bool Ok() const { return done && jumpAcknowledged; }
};

// Flash pages counted from 0, as the bootloader numbers them.
struct PageSpan {
    unsigned first = 0;
    unsigned count = 0;
};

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

struct FlashVerifyRequest {
    LinkInputs link;
    uint32_t frameBaud = 0;  // as for a read
    std::string path;        // how the boxes name the image
    // The image in the device's pages (UploadImage::Bytes), for the page size that answers.
    std::function<std::vector<uint8_t>(unsigned pageSize)> image;
};

struct FlashVerifyOutcome : ReadbackOutcome {
    unsigned pageCount = 0;
    bool compared = false;  // every checksum came through: `differing` is the whole answer
    std::vector<unsigned> differing;
};

FlashVerifyOutcome VerifyFlash(const FlashVerifyRequest& request, CSerialPort& port,
                               CBootloaderLink& link, OperationUi& ui);

struct SetAddressOutcome : ReadbackOutcome {};

// Stores `address` for the wake-up library, which takes it when the application starts: from
// the 'J' that ends this run on, the target answers that address.
SetAddressOutcome SetBoardAddress(const LinkInputs& inputs, uint8_t address, CSerialPort& port,
                                  CBootloaderLink& link, OperationUi& ui);

// The bootloader offers every command of `capabilities` (tag::kCan... bits).
bool Offers(const BootloaderIdentity& identity, uint8_t capabilities);
// Why `command` is refused by a bootloader that does not offer `what`, naming the port and the
// version it reported.
std::string NotOfferedText(const BootloaderIdentity& identity, const std::string& port,
                           const std::string& what, const std::string& command);

// "page 5 (0x0140)": pages as every operation names them, from 0 as the bootloader numbers
// them, with the flash address.
std::string FlashPageName(unsigned page, unsigned pageSize);
// "page 0", "pages 0-15": a span of them.
std::string FlashPagesText(PageSpan span);
