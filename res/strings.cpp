// SPDX-License-Identifier: MIT
// The string table.
#include "dialog/resource_ids.h"
#include "dialog/resources.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Zentrik..."},
};

}  // namespace

const std::span<const StringResource> kStringTable = kStrings;
