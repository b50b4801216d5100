// SPDX-License-Identifier: MIT
#include "upload_test_support.h"

#include <algorithm>
#include <iterator>

#include "support/recorded_lines.h"

Bytes PatternBytes(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251 + 3) % 255);
    }
    return bytes;
}

void RecordingUi::ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    events.push_back("box " + BoxLine(text, caption, icon));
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

std::vector<std::string> RecordingUi::Boxes() const {
    std::vector<std::string> boxes;
    for (const std::string& event : events) {
        if (event.rfind("box ", 0) == 0) {
            boxes.push_back(event.substr(4));
        }
    }
    return boxes;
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

UploadRun::UploadRun(bool encrypted) {
    port.SetMessageSink([this](const std::string& text, const std::string& caption,
                               MessageIcon icon) { ui.ShowMessage(text, caption, icon); });
    link.OnTextsChanged = [this] { ui.ShowTexts(); };
    link.OnQueryEncryption = [encrypted] { return encrypted; };
}

UploadRequest RawRequest(const std::string& device, const std::string& path) {
    UploadRequest request;
    request.link.portName = device;
    request.path = path;
    return request;
}

std::vector<std::string> PageLines(const std::vector<std::string>& log) {
    std::vector<std::string> pages;
    std::copy_if(log.begin(), log.end(), std::back_inserter(pages),
                 [](const std::string& line) { return line.rfind("page ", 0) == 0; });
    return pages;
}
