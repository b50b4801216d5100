#include "ops/firmware_upload.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ops/image_file.h"
#include "ops/messages.h"

namespace {

// Room for any page size the link can announce, not only the 64 and 128 of today's devices.
constexpr size_t kPageBufferSize = 256;
// Erased flash: what the tail of a short last page carries, so no stale bytes reach the target.
constexpr uint8_t kErasedByte = 0xFF;
constexpr unsigned kFullPercent = 100;

enum class PageLoopResult { Sent, WriteFailed, ReadFailed };

void Show(UploadUi& ui, const MessageText& message) {
    ui.ShowMessage(message.text, message.caption, message.icon);
}

// An empty file has nothing left to send: it is 100 % done. A file that grows while it goes out
// stays at 100 % rather than running past the bar's end.
unsigned Percent(uint64_t position, uint64_t length) {
    if (length == 0) {
        return kFullPercent;
    }
    return static_cast<unsigned>(
        std::min<uint64_t>(position * kFullPercent / length, kFullPercent));
}

std::string PercentText(unsigned percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%u %%", percent);
    return text;
}

void ResetProgress(UploadUi& ui) {
    ui.SetProgress(0);
    ui.SetPercentText("");
    ui.ShowTexts();
}

// One page a read until a read returns nothing; that last pass still shows the final 100 %.
PageLoopResult SendPages(ImageFile& file, CBootloaderLink& link, UploadUi& ui) {
    const unsigned pageSize = link.m_pageSize;
    UploadProgress progress;
    progress.imageLength = file.Length();
    progress.pageCount = static_cast<unsigned>((progress.imageLength + pageSize - 1) / pageSize);
    ui.SetUploadProgress(progress);

    std::array<uint8_t, kPageBufferSize> page;
    for (;;) {
        page.fill(kErasedByte);
        const long count = file.Read(page.data(), pageSize);
        if (count < 0) {
            return PageLoopResult::ReadFailed;
        }
        if (count > 0) {
            if (!link.WritePage(page.data())) {
                return PageLoopResult::WriteFailed;
            }
            ++progress.pagesSent;
        }
        progress.bytesSent += static_cast<uint64_t>(count);
        const unsigned percent = Percent(progress.bytesSent, progress.imageLength);
        ui.SetUploadProgress(progress);
        ui.SetProgress(percent);
        ui.SetPercentText(PercentText(percent));
        ui.ShowTexts();
        if (count == 0) {
            return PageLoopResult::Sent;
        }
    }
}

}  // namespace

bool UploadFirmware(const UploadRequest& request, CSerialPort& port, CBootloaderLink& link,
                    UploadUi& ui, HexError* hexError) {
    ui.SetProgress(0);
    if (!port.Open(request.link.portName)) {
        Show(ui, messages::kPortError);
        port.Close();
        return false;
    }
    link.WakeTarget(WakeBaudFromText(request.link.wakeBaudText), request.link.address);
    SwitchToBootloaderRate(port);
    if (!link.Identify()) {
        Show(ui, messages::kNoBootloader);
        port.Close();
        return false;
    }

    // The page size is known only now, so the conversion has to wait for the identify reply.
    std::string imagePath = request.path;
    if (request.convertHex) {
        if (!ConvertHexToImage(request.path, link.m_pageSize, request.imagePath, hexError)) {
            Show(ui, messages::kFileOpenError);
            port.Close();
            return false;
        }
        imagePath = request.imagePath;
    }
    ImageFile file;
    if (!file.Open(imagePath)) {
        Show(ui, messages::kFileOpenError);
        port.Close();
        return false;
    }

    const PageLoopResult sent = SendPages(file, link, ui);
    if (sent != PageLoopResult::Sent) {
        Show(ui, sent == PageLoopResult::WriteFailed ? messages::kFlashWriteError
                                                     : messages::kFileReadError);
        file.Close();
        port.Close();
        ResetProgress(ui);
        return false;
    }

    const bool started = link.JumpToApplication();
    Show(ui, started ? messages::kUploadOk : messages::kJumpNotAcknowledged);
    file.Close();
    ResetProgress(ui);
    port.Close();
    return started;
}
