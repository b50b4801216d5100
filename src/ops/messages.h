// SPDX-License-Identifier: MIT
#pragma once
// The operations' message boxes: text, caption and icon, exactly as the user sees them.

#include "link/message.h"

struct MessageText {
    const char* text;
    const char* caption;
    MessageIcon icon;
};

namespace messages {

constexpr MessageText kPortError{"Error accessing com port!", "Com Port Error", MessageIcon::Error};
// A port that refuses its line settings: a device whose settings cannot even be read (or a
// port not open), one that does not take them; and one that refuses its read time-outs.
constexpr MessageText kGetCommStateError{"GetCommState Error", "Error", MessageIcon::Error};
constexpr MessageText kSetCommStateError{"SetCommState Error", "Error", MessageIcon::Error};
constexpr MessageText kTimeoutsError{"StCommTimeouts function failed", "Com Port Error",
                                     MessageIcon::Error};
constexpr MessageText kTargetOk{"Target check OK!", "Info", MessageIcon::Information};
constexpr MessageText kTargetCheckFailed{"Error checking target!", "Bootloader Warning",
                                         MessageIcon::Warning};
constexpr MessageText kJumpNotAcknowledged{"Jump not acknowledged!", "Bootloader Warning",
                                           MessageIcon::Warning};

constexpr MessageText kNoBootloader{"No response from bootloader!", "Bootloader Error",
                                    MessageIcon::Warning};
constexpr MessageText kFileOpenError{"Error opening file!", "File Error", MessageIcon::Error};
constexpr MessageText kFlashWriteError{"Error writing Flash!", "Flash Error", MessageIcon::Error};
constexpr MessageText kUploadOk{"File upload OK!", "Info", MessageIcon::Information};
constexpr MessageText kUploadUncertain{"File upload not confirmed!", "Bootloader Warning",
                                       MessageIcon::Warning};
constexpr MessageText kImageTooLarge{"Image too large for the device!", "File Error",
                                     MessageIcon::Error};
constexpr MessageText kWrongDevice{"Image built for another device!", "File Error",
                                   MessageIcon::Error};
// A bootloader was awake on a shared line before the wake-up: nothing went out for the target.
constexpr MessageText kBoardAwakeOnLine{"Another board is awake on the line!", "Bootloader Error",
                                        MessageIcon::Error};
constexpr MessageText kTagInconsistent{"Bootloader tag does not fit the device!",
                                       "Bootloader Error", MessageIcon::Error};
constexpr MessageText kFrameRateUnreachable{"Frame rate not available!", "Bootloader Error",
                                            MessageIcon::Error};

// What only our own bootloader offers: reading the flash back, comparing it, the board address.
constexpr MessageText kNotOffered{"Command not offered by the bootloader!", "Bootloader Error",
                                  MessageIcon::Error};
constexpr MessageText kFlashReadError{"Error reading Flash!", "Flash Error", MessageIcon::Error};
constexpr MessageText kFlashReadOk{"Flash read OK!", "Info", MessageIcon::Information};
constexpr MessageText kOutputFileError{"Error writing file!", "File Error", MessageIcon::Error};
constexpr MessageText kFlashMatches{"Flash matches the file!", "Info", MessageIcon::Information};
constexpr MessageText kFlashDiffers{"Flash differs from the file!", "Bootloader Warning",
                                    MessageIcon::Warning};
constexpr MessageText kFlashNotCompared{"Flash not verified!", "Bootloader Warning",
                                        MessageIcon::Warning};
constexpr MessageText kAddressSet{"Board address set!", "Info", MessageIcon::Information};
constexpr MessageText kAddressError{"Error setting board address!", "Bootloader Error",
                                    MessageIcon::Error};

constexpr MessageText kInterrupted{"Interrupted!", "Bootloader Warning", MessageIcon::Warning};

constexpr MessageText kDebugWriteError{"Error writing debug file!", "File Error",
                                       MessageIcon::Error};
constexpr MessageText kDebugTooLong{"Debug info too long!", "Bootloader Warning",
                                    MessageIcon::Warning};
constexpr MessageText kDebugIncomplete{"Debug info incomplete!", "Bootloader Warning",
                                       MessageIcon::Warning};
constexpr MessageText kDebugRequestError{"Error sending debug request!", "Com Port Error",
                                         MessageIcon::Error};

// The debug download's status line.
constexpr char kDebugPressStart[] = "Press <Start> button...";
constexpr char kDebugDownloading[] = "Downloading debug info...";
constexpr char kDebugFileCreated[] = "Debug file created!";
constexpr char kDebugNothingReceived[] = "Failed to receive debug info!";
constexpr char kDebugFileNotOpened[] = "Error opening debug file!";

}  // namespace messages
