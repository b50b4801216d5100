// SPDX-License-Identifier: MIT
#pragma once
// What the upload tests share: image bytes, a UI and a port that record what the operation
// shows and when it closes the port, and the expected boxes.

#include <cstdint>
#include <string>
#include <vector>

#include "ops/firmware_upload.h"
#include "recording_ui.h"
#include "support/bytes.h"

// Bytes that differ from page to page and are rarely 0xFF, so a stale or unpadded tail shows.
Bytes PatternBytes(size_t count);

// Adds "close port" to the events when the operation closes it.
class RecordingPort : public CSerialPort {
public:
    explicit RecordingPort(std::vector<std::string>& events) : m_events(events) {}
    void Close() override {
        if (IsOpen()) {
            m_events.push_back("close port");
        }
        CSerialPort::Close();
    }

private:
    std::vector<std::string>& m_events;
};

// One upload as the dialog runs it: the link's hooks bound to the UI and a fixed encryption
// flag in every request.
struct UploadRun {
    RecordingUi ui;
    RecordingPort port{ui.events};
    CBootloaderLink link{port};
    UploadOutcome outcome;
    bool encrypted;

    explicit UploadRun(bool encrypted = false);
    // True for a plain success, every page acknowledged for certain.
    bool Run(UploadRequest request) {
        request.link.encrypted = encrypted;
        outcome = UploadFirmware(request, port, link, ui);
        return outcome.result == UploadResult::Ok;
    }
};

UploadRequest RawRequest(const std::string& device, const std::string& path);

// Pages the target's log reports, in order, as "page <i> ack|nak".
std::vector<std::string> PageLines(const std::vector<std::string>& log);

namespace boxes {
inline const std::string kUploadOk = "File upload OK! | Info | information";
inline const std::string kJumpRefused = "Jump not acknowledged! | Bootloader Warning | warning";
inline const std::string kPortError = "Error accessing com port! | Com Port Error | error";
inline const std::string kFileOpenError = "Error opening file! | File Error | error";
inline const std::string kFlashError = "Error writing Flash! | Flash Error | error";
}  // namespace boxes
