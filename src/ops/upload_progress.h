// SPDX-License-Identifier: MIT
#pragma once
// What an upload shows as it goes, and the front end that shows it.

#include <cstdint>
#include <string>

#include "ops/operation_ui.h"

enum class UploadStage {
    Starting,  // the run has begun: the dialog's bar goes to 0, its percent label stays
    Ready,     // the image is shaped for the device; the first page is about to go out
    Sending,   // after each page, and once more after the last: bar and label at `percent`
    Over,      // the pages are done with, whatever the result: bar and label cleared
};

// Where the upload stands, as a value; each front end decides how to show it.
struct UploadProgress {
    UploadStage stage = UploadStage::Starting;
    unsigned percent = 0;  // of the image sent, 0 to 100
    uint64_t bytesSent = 0;
    uint64_t imageLength = 0;
    unsigned pagesSent = 0;
    unsigned pageCount = 0;
};

struct UploadOutcome;

class UploadUi : public OperationUi {
public:
    // Each stage as it is reached, shown before the call returns.
    virtual void ShowProgress(const UploadProgress& progress) = 0;
    // The lines under "File upload OK!" that say how it went ("": none, as on the command
    // line, which tells it in lines of its own).
    virtual std::string UploadOkDetail(const UploadOutcome&) const { return ""; }
};
