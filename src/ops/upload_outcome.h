// SPDX-License-Identifier: MIT
#pragma once
// How an upload ended, as every front end reads it.

#include <vector>

#include "link/bootloader_link.h"
#include "ops/operation_session.h"

enum class UploadResult {
    Ok,           // every page acknowledged for certain (or verified) and the jump acknowledged
    Uncertain,    // some pages acknowledged only after a repeat request: not started
    Failed,       // a box said what failed
    Interrupted,  // stopped on request between two exchanges; the target stays in its bootloader
};

struct UploadOutcome : SessionOutcome {
    UploadResult result = UploadResult::Failed;
    unsigned pagesSent = 0;
    unsigned pageCount = 0;                // 0 until the image was shaped for the device
    std::vector<unsigned> uncertainPages;  // indexes from 0, in the order sent
    // The bootloader refused (NAK) the page that failed, or a 'J': it heard and said no.
    bool pageRefused = false;
    bool jumpRefused = false;
    // Our bootloader's checksum over the written pages matched the image before the jump;
    // and how many pages it took writing again by number to get there.
    bool verified = false;
    unsigned pagesWrittenAgain = 0;
    FrameRate frameRate;  // what the pages went at
};
