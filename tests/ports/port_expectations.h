// SPDX-License-Identifier: MIT
#pragma once
// What a lister test expects of each listed port, and of each "usb:SERIAL" name, checked the
// same way on every platform.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/port_list.h"
#include "ports/port_selector.h"

struct ExpectedPort {
    std::string device;
    std::string driver;
    bool usb = false;
    std::string vendorProduct;  // "vvvv:pppp"; ":" when not on USB
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::vector<std::string> byId = {};
};

inline void ExpectPortsAre(const std::vector<SerialPortInfo>& ports,
                           const std::vector<ExpectedPort>& expected) {
    ASSERT_EQ(ports.size(), expected.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        const SerialPortInfo& port = ports[i];
        const ExpectedPort& want = expected[i];
        SCOPED_TRACE(want.device);
        EXPECT_EQ(port.devicePath, want.device);
        EXPECT_EQ(port.driver, want.driver);
        EXPECT_EQ(port.usb, want.usb);
        EXPECT_EQ(port.vendorId + ":" + port.productId, want.vendorProduct);
        EXPECT_EQ(port.manufacturer, want.manufacturer);
        EXPECT_EQ(port.product, want.product);
        EXPECT_EQ(port.serialNumber, want.serial);
        EXPECT_EQ(port.byIdPaths, want.byId);
    }
}

struct SelectionCase {
    std::string name;
    std::string device;                // when it matches
    std::vector<std::string> inError;  // when it does not
};

inline void ExpectSelections(const std::vector<SerialPortInfo>& ports,
                             const std::vector<SelectionCase>& cases) {
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(IsUsbSerialName(c.name));
        const PortSelection selection = SelectUsbSerial(c.name, ports);
        EXPECT_EQ(selection.devicePath, c.device);
        EXPECT_EQ(selection.error.empty(), c.inError.empty()) << selection.error;
        for (const std::string& part : c.inError) {
            EXPECT_NE(selection.error.find(part), std::string::npos) << selection.error;
        }
    }
}
