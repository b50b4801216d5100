#pragma once
// The operations' message boxes: text, caption and icon, exactly as the user sees them.

#include "link/message.h"

struct MessageText {
    const char* text;
    const char* caption;
    MessageIcon icon;
};

namespace messages {

constexpr MessageText kPortError{"Error accessing com port!", "Com Port Error",
                                 MessageIcon::Error};
constexpr MessageText kTargetOk{"Target check OK!", "Info", MessageIcon::Information};
constexpr MessageText kTargetCheckFailed{"Error checking target!", "Bootloader Warning",
                                         MessageIcon::Warning};
constexpr MessageText kJumpNotAcknowledged{"Jump not acknowledged!", "Bootloader Warning",
                                           MessageIcon::Warning};

}  // namespace messages
