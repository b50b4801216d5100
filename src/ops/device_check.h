// SPDX-License-Identifier: MIT
#pragma once
// Whether an image may go to the device that answered: the chip an ELF file was built for and
// the device the user expects, each against the identified one. Every front end asks here, so
// a name means the same device everywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The device code a name stands for, in any letter case: the device label's name ("mega8")
// or the chip's as avr-gcc takes it ("atmega8", "ATmega8A"). nullopt for a device the
// bootloader does not run on.
std::optional<uint8_t> DeviceCodeForName(std::string_view name);

// "mega8, mega8515, ...": the names to offer when one is refused.
std::string DeviceNames();

// Why `path`, built for the chip `builtFor` and expected to go to the device `expected`
// ("" where nothing says), may not go to the device that answered with `code`; "" when it may.
std::string DeviceMismatch(const std::string& path, const std::string& builtFor,
                           const std::string& expected, uint8_t code);

// The same before any device has answered: why the chip `builtFor` is not the device
// `expected`; "" when they agree or either is "".
std::string ExpectationMismatch(const std::string& path, const std::string& builtFor,
                                const std::string& expected);
