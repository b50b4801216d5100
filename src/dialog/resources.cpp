// SPDX-License-Identifier: MIT
#include "dialog/resources.h"

std::string LoadResourceString(int id) {
    for (const StringResource& entry : kStringTable) {
        if (entry.id == id) {
            return std::string(entry.text);
        }
    }
    return "";
}
