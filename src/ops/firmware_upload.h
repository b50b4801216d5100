// SPDX-License-Identifier: MIT
#pragma once
// The firmware upload: read the image whole (refusing a file that cannot be sent before any
// port is opened), wake the target into its bootloader, identify it (which gives the page
// size), refuse an image that may not go to it (UploadRefusalFor), send the image page by page
// through the writer the bootloader takes while the progress follows, and start the
// application. Every run ends in a message box and leaves the port closed. The encryption
// flag goes with the request's link inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_session.h"
#include "ops/operation_ui.h"
#include "ops/upload_outcome.h"
#include "ops/upload_progress.h"
#include "ops/upload_request.h"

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
