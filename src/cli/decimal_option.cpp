// SPDX-License-Identifier: MIT
#include "cli/decimal_option.h"

#include <algorithm>
#include <cctype>

namespace {

// Far more digits than any value we take needs, few enough that the sum cannot overflow.
constexpr size_t kMaxDigits = 9;

bool ParseDecimal(const std::string& text, unsigned& value) {
    const bool digitsOnly =
        !text.empty() &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const size_t firstSignificant = std::min(text.find_first_not_of('0'), text.size());
    if (!digitsOnly || text.size() - firstSignificant > kMaxDigits) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

}  // namespace

CLI::Option* AddDecimalOption(CLI::App& command, const std::string& name,
                              const std::string& description, unsigned min, unsigned max,
                              std::function<void(unsigned)> store) {
    const std::string range = std::to_string(min) + ".." + std::to_string(max);
    return command
        .add_option_function<std::string>(
            name,
            [store = std::move(store), min, max, range](const std::string& text) {
                unsigned value = 0;
                if (!ParseDecimal(text, value)) {
                    throw CLI::ValidationError(text + " is not a decimal number");
                }
                if (value < min || value > max) {
                    throw CLI::ValidationError(text + " is outside " + range);
                }
                store(value);
            },
            description + " (decimal, " + range + ")")
        ->type_name("N");
}
