#pragma once
// The program's resources, known by their numbers: dialog templates, strings and the icon.
// The tables themselves live in res/.

#include <QIcon>
#include <span>
#include <string>
#include <string_view>

#include "app/dialog_template.h"

struct StringResource {
    int id = 0;
    std::string_view text;
};

extern const DialogTemplate kAboutBoxTemplate;
extern const DialogTemplate kLoaderDialogTemplate;
extern const DialogTemplate kDebugInfoTemplate;
extern const std::span<const StringResource> kStringTable;

// "" when the table has no such string.
std::string LoadString(int id);

// A null icon when there is no such icon.
QIcon LoadIcon(int id);
