// The string table.
#include "app/resource_ids.h"
#include "app/resources.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Zentrik..."},
};

}  // namespace

const std::span<const StringResource> kStringTable = kStrings;
