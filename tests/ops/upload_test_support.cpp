#include "upload_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const char* IconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return "error";
        case MessageIcon::Warning:
            return "warning";
        case MessageIcon::Information:
            return "information";
    }
    return "?";
}

constexpr size_t kHexRecordBytes = 16;

}  // namespace

ScratchDir::ScratchDir() {
    char dirTemplate[] = "/tmp/zentrik-upload-XXXXXX";
    const char* made = mkdtemp(dirTemplate);
    if (made == nullptr) {
        ADD_FAILURE() << "cannot create a scratch folder";
        return;
    }
    m_path = made;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = m_path + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
}

Bytes PatternBytes(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251 + 3) % 255);
    }
    return bytes;
}

std::string HexText(const Bytes& data) {
    std::string text;
    char field[8];
    for (size_t start = 0; start < data.size(); start += kHexRecordBytes) {
        const size_t count = std::min(kHexRecordBytes, data.size() - start);
        unsigned sum = static_cast<unsigned>(count + (start >> 8) + (start & 0xFF));
        std::snprintf(field, sizeof field, ":%02X", static_cast<unsigned>(count));
        text += field;
        std::snprintf(field, sizeof field, "%04X00", static_cast<unsigned>(start));
        text += field;
        for (size_t i = start; i < start + count; ++i) {
            std::snprintf(field, sizeof field, "%02X", data[i]);
            text += field;
            sum += data[i];
        }
        std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += field;
    }
    return text + ":00000001FF\n";
}

void RecordingUi::ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    events.push_back("box " + text + " | " + caption + " | " + IconName(icon));
}

void RecordingUi::SetProgress(unsigned percent) {
    events.push_back("progress " + std::to_string(percent));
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

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
