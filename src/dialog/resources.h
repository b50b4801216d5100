// SPDX-License-Identifier: MIT
#pragma once
// The program's resources that every toolkit shares, known by their numbers: the dialog
// templates and the strings. The tables themselves live in res/.

#include <span>
#include <string>
#include <string_view>

#include "dialog/dialog_template.h"

struct StringResource {
    int id = 0;
    std::string_view text;
};

extern const DialogTemplate kAboutBoxTemplate;
extern const DialogTemplate kLoaderDialogTemplate;
extern const DialogTemplate kDebugInfoTemplate;
extern const std::span<const StringResource> kStringTable;

// "" when the table has no such string.
std::string LoadResourceString(int id);
