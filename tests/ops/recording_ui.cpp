// SPDX-License-Identifier: MIT
#include "recording_ui.h"

#include "ops/labels.h"
#include "support/recorded_lines.h"

void RecordingUi::ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    boxes.push_back(BoxLine(text, caption, icon));
    events.push_back("box " + boxes.back());
}

void RecordingUi::ClearIdentity() {
    device.clear();
    version.clear();
    ShowLabels();
}

void RecordingUi::ShowIdentity(const std::optional<BootloaderIdentity>& identity) {
    UpdateIdentityLabels(identity, device, version);
    ShowLabels();
}

void RecordingUi::ShowLabels() {
    shown.push_back(device + " / " + version);
    events.push_back("show");
}

void RecordingUi::ShowProgress(const UploadProgress& progress) {
    switch (progress.stage) {
        case UploadStage::Starting:
            events.push_back("progress 0");
            return;
        case UploadStage::Ready:
            latest = progress;
            return;
        case UploadStage::Sending:
            latest = progress;
            events.push_back("progress " + std::to_string(progress.percent));
            events.push_back("percent " + PercentText(progress.percent));
            break;
        case UploadStage::Over:
            events.push_back("progress 0");
            events.push_back("percent ");
            break;
    }
    events.push_back("show");
}

std::vector<unsigned> RecordingUi::ProgressSteps() const {
    std::vector<unsigned> steps;
    for (const std::string& event : events) {
        if (event.rfind("progress ", 0) == 0) {
            steps.push_back(static_cast<unsigned>(std::stoul(event.substr(9))));
        }
    }
    return steps;
}
