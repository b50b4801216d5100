// SPDX-License-Identifier: MIT
#pragma once
// The operations' one stand-in for a front end: it records what an operation shows, in order,
// as the dialog would show it, and gives the answers a test sets (a reset entry, a stop).

#include <optional>
#include <string>
#include <vector>

#include "ops/firmware_upload.h"

// `events` holds every visible step: "box TEXT | CAPTION | ICON", "show" at each show point,
// "progress N" and "percent T" from the page loop, and whatever the test adds (a port's
// "close port"). `shown` holds the labels at each show point of the identify, "DEVICE /
// VERSION".
class RecordingUi : public UploadUi {
public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ClearIdentity() override;
    void ShowIdentity(const std::optional<BootloaderIdentity>& identity) override;
    void ShowProgress(const UploadProgress& progress) override;
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    bool StopRequested() override { return stopAfter >= 0 && ++asked > stopAfter; }
    ResetEntry ResetEntryAsked() const override { return entry; }
    bool SaysTheResultOnce() const override { return resultOnce; }

    std::vector<unsigned> ProgressSteps() const;

    // The labels, as the dialog holds them.
    std::string device;
    std::string version;

    std::vector<std::string> events;
    std::vector<std::string> boxes;
    std::vector<std::string> shown;
    std::vector<std::string> notices;
    UploadProgress latest;  // of the page loop

    ResetEntry entry;
    int stopAfter = -1;  // stop requests answered "go on" before a stop; -1: never stop
    int asked = 0;
    bool resultOnce = false;  // as the command line hears a result

private:
    void ShowLabels();
};
