#pragma once
// The firmware upload: wake the target into its bootloader, identify it (which gives the page
// size), turn a HEX file into a page image if asked, send the image page by page while the
// progress follows, and start the application. Every run ends in one message box and leaves
// the port closed. The encryption flag reaches the bootloader through the link's
// OnQueryEncryption hook, which the caller sets.

#include <cstdint>
#include <string>

#include "image/hex_image.h"
#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_ui.h"

// Where the page loop stands, for front ends that show more than a percentage.
struct UploadProgress {
    uint64_t bytesSent = 0;  // file position after the latest read
    uint64_t imageLength = 0;
    unsigned pagesSent = 0;
    unsigned pageCount = 0;
};

class UploadUi : public OperationUi {
public:
    // The progress bar's position, 0 to 100.
    virtual void SetProgress(unsigned percent) = 0;
    // The percent label: "%u %%" while the pages go out, "" once the run is over.
    virtual void SetPercentText(const std::string& text) = 0;
    // Before the first page and after each one, ahead of that page's show point. The dialog
    // shows none of this.
    virtual void SetUploadProgress(const UploadProgress&) {}
};

struct UploadRequest {
    LinkInputs link;
    std::string path;                     // the chosen file
    bool convertHex = false;              // the HEX lamp is lit
    std::string imagePath = "$temp.bin";  // written by the conversion, then sent
};

// True only when every page went out and the target acknowledged the jump ("File upload OK!").
// When a HEX file is refused, `hexError` (may be null) says why.
bool UploadFirmware(const UploadRequest& request, CSerialPort& port, CBootloaderLink& link,
                    UploadUi& ui, HexError* hexError = nullptr);
