// SPDX-License-Identifier: MIT
#include "cli/target_list.h"

#include <algorithm>
#include <cctype>

namespace {

// Far more digits than any value we take needs, few enough that the sum cannot overflow.
constexpr size_t kMaxDigits = 9;

// The order of the two checks matters: ParseDecimal leaves value unwritten when it fails, so the
// range may be tested only after it succeeds.
bool ParseAddress(const std::string& text, unsigned* value) {
    return ParseDecimal(text, value) && *value <= frame::kMaxAddress;
}

}  // namespace

bool ParseDecimal(const std::string& text, unsigned* value) {
    // The lambda takes unsigned char because isdigit is undefined for the negative values a plain
    // char may hold.
    const bool digitsOnly =
        !text.empty() &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // Leading zeros do not count towards the digit limit. For "000" the search finds nothing and
    // min turns npos into the length, leaving 0 significant digits; "0000000012" leaves 2.
    const size_t firstSignificant = std::min(text.find_first_not_of('0'), text.size());
    if (!digitsOnly || text.size() - firstSignificant > kMaxDigits) {
        return false;
    }
    *value = 0;
    for (const char c : text) {
        *value = *value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

std::string Target::Label() const {
    return address == 0 ? port : port + " @" + std::to_string(address);
}

// Works through the text item by item between commas. After a false return the list may still hold
// addresses from earlier items, so it is meaningful only on true.
bool ParseAddressList(const std::string& text, std::vector<uint8_t>* addresses,
                      std::string* error) {
    addresses->clear();
    // One slot more than the highest address, so that kMaxAddress itself is a valid index.
    bool seen[frame::kMaxAddress + 1] = {};
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        unsigned first = 0;
        unsigned last = 0;
        // A single number becomes a range of one: the comma operator copies first to last and
        // yields true. "8-1" fails on the order, "1-2-3" because "2-3" is not a number, and an
        // empty item, as in "1,,2", because it has no digits.
        const bool valid = dash == std::string::npos
                               ? ParseAddress(item, &first) && (last = first, true)
                               : ParseAddress(item.substr(0, dash), &first) &&
                                     ParseAddress(item.substr(dash + 1), &last) && first <= last;
        if (!valid) {
            *error = "'" + item + (item == text ? "" : "' in '" + text) +
                     "' is not an address 0.." + std::to_string(frame::kMaxAddress) +
                     " or a range such as 1-8 (decimal)";
            return false;
        }
        // The counter is wider than uint8_t, which would wrap from 255 to 0 and keep the loop from
        // ending.
        for (unsigned address = first; address <= last; ++address) {
            // Overlapping ranges are caught here too: "1-4,3" stops at the second 3.
            if (seen[address]) {
                *error = "address " + std::to_string(address) + " is given twice in '" + text + "'";
                return false;
            }
            seen[address] = true;
            addresses->push_back(static_cast<uint8_t>(address));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // Tested after the whole list is read, so "0,5" and "5,0" are refused alike, while "0" alone
    // passes.
    if (addresses->size() > 1 && seen[0]) {
        *error = "address 0 wakes every target on a line: it cannot share a run with others";
        return false;
    }
    return true;
}

bool RefusePortAliases(const std::vector<std::string>& ports, const DeviceOfPort& deviceOf,
                       std::string* error) {
    std::vector<std::string> devices;
    for (const std::string& port : ports) {
        const std::string device = deviceOf(port);
        const auto same = std::find(devices.begin(), devices.end(), device);
        // Ports whose device is unknown all give "", which must not count as a match between them.
        if (!device.empty() && same != devices.end()) {
            *error = "-P " + ports[static_cast<size_t>(same - devices.begin())] + " and -P " +
                     port + " name the same port, " + device + ": give it once";
            return false;
        }
        // Unknown devices are stored as well, so that an index in devices stays the index of its
        // port in ports.
        devices.push_back(device);
    }
    return true;
}

bool ListTargets(const std::vector<std::string>& ports, const std::vector<uint8_t>& addresses,
                 std::vector<Target>* targets, std::string* error) {
    targets->clear();
    for (size_t i = 0; i < ports.size(); ++i) {
        // Searches only the ports before this one; a search over the whole list would find the
        // port itself.
        if (std::find(ports.begin(), ports.begin() + static_cast<long>(i), ports[i]) !=
            ports.begin() + static_cast<long>(i)) {
            *error = "port " + ports[i] + " is given twice";
            return false;
        }
        for (const uint8_t address : addresses) {
            targets->push_back({ports[i], address});
        }
    }
    return true;
}
