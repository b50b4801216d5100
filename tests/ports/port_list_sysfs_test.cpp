// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "cli/json_events.h"
#include "cli/port_listing.h"
#include "port_expectations.h"
#include "ports/port_list.h"
#include "ports/port_selector.h"
#include "support/json_value.h"
#include "support/paths.h"
#include "support/documented_json.h"

namespace {

// A copy of a machine's sysfs and udev links (tests/ports/fake-root): FTDI, two CP2102 clones
// that share a serial number, a CH340 without one, an Arduino on cdc_acm, an on-board UART
// behind the serial-base devices of Linux 6.5, a spare 8250 slot, virtual consoles and ptmx.
std::string FakeRoot() {
    return test_paths::SourceDir() + "/tests/ports/fake-root";
}

TEST(PortList, ListsTheSerialDevicesOfTheTreeAndWhatEachOneIs) {
    const std::vector<ExpectedPort> expected = {
        {"/dev/ttyACM0",
         "cdc_acm",
         true,
         "2341:0043",
         "Arduino (www.arduino.cc)",
         "",
         "85736323838351F0B1A1",
         {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0B1A1-if00"}},
        {"/dev/ttyS0", "serial", false, ":", "", "", "", {}},
        {"/dev/ttyUSB0",
         "ftdi_sio",
         true,
         "0403:6001",
         "FTDI",
         "FT232R USB UART",
         "A9K2XQ1B",
         {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K2XQ1B-if00-port0"}},
        {"/dev/ttyUSB1",
         "cp210x",
         true,
         "10c4:ea60",
         "Silicon Labs",
         "CP2102 USB to UART Bridge Controller",
         "0001",
         {}},
        {"/dev/ttyUSB2",
         "cp210x",
         true,
         "10c4:ea60",
         "Silicon Labs",
         "CP2102 USB to UART Bridge Controller",
         "0001",
         {"/dev/serial/by-id/"
          "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0"}},
        {"/dev/ttyUSB10", "ch341", true, "1a86:7523", "", "USB Serial", "", {}},
    };
    const std::vector<SerialPortInfo> ports = ListSerialPorts(FakeRoot());
    ExpectPortsAre(ports, expected);
}

TEST(PortList, ATreeThatIsNotThereListsNothing) {
    EXPECT_TRUE(ListSerialPorts(FakeRoot() + "/no-such-folder").empty());
}

TEST(UsbSerialName, NeedsExactlyOneAdapterWithTheSerialNumber) {
    const std::vector<SelectionCase> cases = {
        {"usb:A9K2XQ1B", "/dev/ttyUSB0", {}},
        {"usb:85736323838351F0B1A1", "/dev/ttyACM0", {}},
        {"usb:0001",
         "",
         {"usb:0001: 2 serial devices have the serial number \"0001\"",
          "/dev/ttyUSB1, /dev/ttyUSB2", "by-id"}},
        {"usb:NOPE", "", {"usb:NOPE: no USB serial adapter", "zentrik-cli ports"}},
        {"usb:a9k2xq1b", "", {"no USB serial adapter"}},
        {"usb:A9K2XQ1", "", {"no USB serial adapter"}},
        {"usb:", "", {"usb:: no serial number"}},
    };
    const std::vector<SerialPortInfo> ports = ListSerialPorts(FakeRoot());
    ExpectSelections(ports, cases);
    EXPECT_FALSE(IsUsbSerialName("com1"));
    EXPECT_FALSE(IsUsbSerialName("/dev/ttyUSB0"));
}

TEST(PortListing, TextSaysWhatToTypeForEachDevice) {
    const std::string text = PortListingText(ListSerialPorts(FakeRoot()));
    EXPECT_EQ(text,
              "/dev/ttyACM0   Arduino (www.arduino.cc) (USB 2341:0043, cdc_acm)\n"
              "  -P usb:85736323838351F0B1A1\n"
              "  /dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0B1A1-if00\n"
              "/dev/ttyS0     serial port (serial)\n"
              "/dev/ttyUSB0   FTDI FT232R USB UART (USB 0403:6001, ftdi_sio)\n"
              "  -P usb:A9K2XQ1B\n"
              "  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K2XQ1B-if00-port0\n"
              "/dev/ttyUSB1   Silicon Labs CP2102 USB to UART Bridge Controller (USB 10c4:ea60, "
              "cp210x)\n"
              "  serial number 0001, also on /dev/ttyUSB2: name it by its path\n"
              "/dev/ttyUSB2   Silicon Labs CP2102 USB to UART Bridge Controller (USB 10c4:ea60, "
              "cp210x)\n"
              "  serial number 0001, also on /dev/ttyUSB1: name it by its path\n"
              "  /dev/serial/by-id/"
              "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0\n"
              "/dev/ttyUSB10  USB Serial (USB 1a86:7523, ch341)\n");
}

TEST(PortListing, JsonHasTheDocumentedKeysInEveryLine) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts(FakeRoot());
    const std::string json = PortListingJson(ports);
    const std::set<std::string> keys = DocumentedJsonKeys().at("port/ports");
    ASSERT_GE(keys.size(), 10u);
    size_t start = 0;
    size_t line = 0;
    while (start < json.size()) {
        const size_t end = json.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no newline";
        JsonValue value;
        std::string error;
        ASSERT_TRUE(ParseJson(json.substr(start, end - start), &value, &error)) << error;
        ASSERT_TRUE(value.IsObject());
        const JsonObject& object = value.Object();
        std::set<std::string> present;
        for (const auto& field : object) {
            present.insert(field.first);
        }
        EXPECT_EQ(present, keys);
        EXPECT_EQ(object.at("event").String(), "port");
        EXPECT_EQ(object.at("device").String(), ports[line].devicePath);
        EXPECT_EQ(object.at("usb").Bool(), ports[line].usb);
        EXPECT_EQ(object.at("serial").IsNull(), ports[line].serialNumber.empty());
        start = end + 1;
        ++line;
    }
    EXPECT_EQ(line, ports.size());
}

}  // namespace
