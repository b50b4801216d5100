// SPDX-License-Identifier: MIT
#pragma once
// The firmware upload: read the image whole (refusing a file that cannot be sent before any
// port is opened), wake the target into its bootloader, identify it (which gives the page
// size), refuse an image larger than the device's flash, send the image page by page while
// the progress follows, and start the application. Every run ends in a message box and leaves
// the port closed. The encryption flag reaches the bootloader through the link's
// link inputs of the request.

#include <cstdint>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_session.h"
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

struct UploadRequest {
    LinkInputs link;
    std::string path;         // the chosen file
    bool convertHex = false;  // the HEX lamp is lit
    // Where the converted page image is also written for others to read (kPageImageFile in
    // the dialog, which Exit deletes); "" writes none. What goes out is the image in memory
    // either way.
    std::string imagePath;
    // The device the image must go to ("mega8", "atmega8"...; "" for any), checked after
    // Identify as the chip an ELF file names is.
    std::string expectDevice;
    // The fastest rate the frames may go at (0: as fast as the port and the bootloader both
    // go; 9600: no switch). A rate the bootloader cannot reach exactly is refused.
    uint32_t frameBaud = 0;
    // One page at a time also to a bootloader that takes a second in flight (for comparison).
    bool onePageInFlight = false;
    // Only the pages whose checksum differs from the flash go out (our bootloader's tag must
    // offer pages by number and checksums; otherwise refused before anything is written).
    bool changedOnly = false;
};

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

class UploadUi : public OperationUi {
public:
    // Each stage as it is reached, shown before the call returns.
    virtual void ShowProgress(const UploadProgress& progress) = 0;
    // The lines under "File upload OK!" that say how it went ("": none, as on the command
    // line, which tells it in lines of its own).
    virtual std::string UploadOkDetail(const UploadOutcome&) const { return ""; }
};

class UploadImage;

// Reads the image before anything is woken; false after the box "Error opening file!" with
// the path and the reason on the lines after it.
bool LoadUploadImage(const std::string& path, bool convertHex, UploadImage& image, OperationUi& ui);

// Sends `image`, read by LoadUploadImage (once for any number of targets).
UploadOutcome UploadFirmware(const UploadImage& image, const UploadRequest& request,
                             CSerialPort& port, CBootloaderLink& link, UploadUi& ui);

// Both steps, as the Start Upload button runs them.
UploadOutcome UploadFirmware(const UploadRequest& request, CSerialPort& port, CBootloaderLink& link,
                             UploadUi& ui);
