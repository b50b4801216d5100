// SPDX-License-Identifier: MIT
// The Windows lister against a copy of a machine's registry that the test writes under
// HKEY_CURRENT_USER (and deletes again), run under wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cli/port_listing.h"
#include "port_expectations.h"
#include "ports/port_list.h"
#include "ports/port_selector.h"

namespace {

const std::string kMap = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const std::string kUsb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
const std::string kFtdi = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
const std::string kParameters = "\\Device Parameters";

// One string value below the copy's root; a key alone when `name` is null.
struct Entry {
    std::string key;
    const char* name;
    std::string text;
};

// A plain UART; a CH340 without a serial number (its instance named after its socket); an
// Arduino on usbser, whose port number an unplugged twin also kept; a composite device's
// interface with the inbox driver's localised texts; an FT2232's two ports, which share one
// serial number; an FT232R, and an unplugged one; a port claimed by two adapters, neither
// plugged in as far as the tree tells; a value that is no string; a port named twice.
const std::vector<Entry> kMachine = {
    {kMap, "\\Device\\Serial0", "COM1"},
    {kMap, "\\Device\\USBSER000", "COM3"},
    {kMap, "\\Device\\USBSER001", "COM4"},
    {kMap, "\\Device\\CH341SER0", "COM2"},
    {kMap, "\\Device\\VCP0", "COM10"},
    {kMap, "\\Device\\VCP1", "COM7"},
    {kMap, "\\Device\\VCP2", "COM8"},
    {kMap, "\\Device\\Silabser0", "COM12"},
    {kMap, "\\Device\\Serial0Again", "COM1"},

    {kUsb + "VID_1A86&PID_7523\\5&2c8a1b6f&0&3", "Mfg", "wch.cn"},
    {kUsb + "VID_1A86&PID_7523\\5&2c8a1b6f&0&3", "DeviceDesc", "USB-SERIAL CH340"},
    {kUsb + "VID_1A86&PID_7523\\5&2c8a1b6f&0&3", "Service", "CH341SER_A64"},
    {kUsb + "VID_1A86&PID_7523\\5&2c8a1b6f&0&3" + kParameters, "PortName", "COM2"},

    {kUsb + "VID_2341&PID_0043\\85736323838351F0B1A1", "Mfg", "Arduino LLC (www.arduino.cc)"},
    {kUsb + "VID_2341&PID_0043\\85736323838351F0B1A1", "DeviceDesc", "Arduino Uno"},
    {kUsb + "VID_2341&PID_0043\\85736323838351F0B1A1", "Service", "usbser"},
    {kUsb + "VID_2341&PID_0043\\85736323838351F0B1A1" + kParameters, "PortName", "COM3"},
    {kUsb + "VID_2341&PID_0043\\85736323838351F0B1A1\\Control", nullptr, ""},
    {kUsb + "VID_2341&PID_0043\\75330303035351E0C1B2", "Mfg", "Arduino LLC (www.arduino.cc)"},
    {kUsb + "VID_2341&PID_0043\\75330303035351E0C1B2", "Service", "usbser"},
    {kUsb + "VID_2341&PID_0043\\75330303035351E0C1B2" + kParameters, "PortName", "COM3"},

    {kUsb + "VID_1209&PID_2101&MI_00\\6&1f2e3d4c&0&0000", "Mfg", "@usbser.inf,%msft%;Microsoft"},
    {kUsb + "VID_1209&PID_2101&MI_00\\6&1f2e3d4c&0&0000", "DeviceDesc",
     "@usbser.inf,%usbserial.devicedesc%;USB Serial Device"},
    {kUsb + "VID_1209&PID_2101&MI_00\\6&1f2e3d4c&0&0000", "Service", "usbser"},
    {kUsb + "VID_1209&PID_2101&MI_00\\6&1f2e3d4c&0&0000" + kParameters, "PortName", "COM4"},
    {kUsb + "VID_1209&PID_2101\\DEADBEEF", "Service", "usbccgp"},

    // FTDI's USB device key carries the driver of its bus and no port.
    {kUsb + "VID_0403&PID_6001\\A9K2XQ1B", "DeviceDesc", "USB Serial Converter"},
    {kUsb + "VID_0403&PID_6001\\A9K2XQ1B", "Service", "FTDIBUS"},
    {kUsb + "VID_0403&PID_6001\\A9K2XQ1B" + kParameters, "IdleEnable", "0"},
    {kFtdi + "VID_0403+PID_6001+A9K2XQ1BA\\0000", "Mfg", "@oem12.inf,%ftdi%;FTDI"},
    {kFtdi + "VID_0403+PID_6001+A9K2XQ1BA\\0000", "DeviceDesc",
     "@oem12.inf,%vid_0403&pid_6001.devicedesc%;USB Serial Port"},
    {kFtdi + "VID_0403+PID_6001+A9K2XQ1BA\\0000", "Service", "FTSER2K"},
    {kFtdi + "VID_0403+PID_6001+A9K2XQ1BA\\0000" + kParameters, "PortName", "COM10"},
    {kFtdi + "VID_0403+PID_6001+AB0CDEF1A\\0000", "Service", "FTSER2K"},
    {kFtdi + "VID_0403+PID_6001+AB0CDEF1A\\0000" + kParameters, "PortName", "COM20"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12A\\0000", "Mfg", "FTDI"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12A\\0000", "DeviceDesc", "USB Serial Port"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12A\\0000", "Service", "FTSER2K"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12A\\0000" + kParameters, "PortName", "COM7"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12B\\0000", "Mfg", "FTDI"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12B\\0000", "DeviceDesc", "USB Serial Port"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12B\\0000", "Service", "FTSER2K"},
    {kFtdi + "VID_0403+PID_6010+FT5ABC12B\\0000" + kParameters, "PortName", "COM8"},

    {kUsb + "VID_10C4&PID_EA60\\0001", "Service", "silabser"},
    {kUsb + "VID_10C4&PID_EA60\\0001" + kParameters, "PortName", "COM12"},
    {kUsb + "VID_10C4&PID_EA60\\0002", "Service", "silabser"},
    {kUsb + "VID_10C4&PID_EA60\\0002" + kParameters, "PortName", "COM12"},
};

// The copy of a machine's keys, under a name of this process's own.
class FakeMachine {
public:
    FakeMachine() : m_root(kParent + "\\ports-" + std::to_string(GetCurrentProcessId())) {
        RegDeleteTreeA(HKEY_CURRENT_USER, m_root.c_str());
        for (const Entry& entry : kMachine) {
            Write(entry.key, entry.name, entry.text);
        }
        const DWORD number = 5;
        HKEY map = Create(kMap);
        EXPECT_EQ(RegSetValueExA(map, "\\Device\\NotAString", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&number), sizeof number),
                  ERROR_SUCCESS);
        RegCloseKey(map);
    }
    ~FakeMachine() {
        EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, m_root.c_str()), ERROR_SUCCESS);
        // Fails while another run's copy is still there, as it should.
        RegDeleteKeyA(HKEY_CURRENT_USER, kParent.c_str());
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    const std::string& Root() const { return m_root; }

private:
    inline static const std::string kParent = "Software\\ZentrikTest";

    HKEY Create(const std::string& key) {
        HKEY handle = nullptr;
        const std::string path = m_root + "\\" + key;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &handle, nullptr),
                  ERROR_SUCCESS)
            << path;
        return handle;
    }

    void Write(const std::string& key, const char* name, const std::string& text) {
        HKEY handle = Create(key);
        if (name != nullptr) {
            EXPECT_EQ(
                RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1)),
                ERROR_SUCCESS)
                << key << " " << name;
        }
        RegCloseKey(handle);
    }

    std::string m_root;
};

TEST(PortListWin32, ListsThePortsOfTheMapWithWhatTheirDevicesSay) {
    const std::vector<ExpectedPort> expected = {
        {"COM1", "", false, ":", "", "", ""},
        {"COM2", "CH341SER_A64", true, "1a86:7523", "wch.cn", "USB-SERIAL CH340", ""},
        {"COM3", "usbser", true, "2341:0043", "Arduino LLC (www.arduino.cc)", "Arduino Uno",
         "85736323838351F0B1A1"},
        {"COM4", "usbser", true, "1209:2101", "Microsoft", "USB Serial Device", ""},
        {"COM7", "FTSER2K", true, "0403:6010", "FTDI", "USB Serial Port", "FT5ABC12"},
        {"COM8", "FTSER2K", true, "0403:6010", "FTDI", "USB Serial Port", "FT5ABC12"},
        {"COM10", "FTSER2K", true, "0403:6001", "FTDI", "USB Serial Port", "A9K2XQ1B"},
        {"COM12", "", false, ":", "", "", ""},
    };
    const FakeMachine machine;
    const std::vector<SerialPortInfo> ports = ListSerialPorts(machine.Root());
    ExpectPortsAre(ports, expected);
}

TEST(PortListWin32, AMissingCopyOrMapListsNothing) {
    const FakeMachine machine;
    EXPECT_TRUE(ListSerialPorts(machine.Root() + "\\no-such-key").empty());
    EXPECT_TRUE(ListSerialPorts(machine.Root() + "\\SYSTEM").empty());
}

TEST(PortListWin32, UsbSerialNamesOnlyAPluggedInAdapterOfItsOwn) {
    const std::vector<SelectionCase> cases = {
        {"usb:85736323838351F0B1A1", "COM3", {}},
        {"usb:A9K2XQ1B", "COM10", {}},
        {"usb:FT5ABC12",
         "",
         {"usb:FT5ABC12: 2 serial devices have the serial number \"FT5ABC12\" (COM7, COM8)",
          "by its path"}},
        // Unplugged: the twin that once had COM3, the FT232R that had COM20.
        {"usb:75330303035351E0C1B2", "", {"no USB serial adapter", "zentrik-cli ports"}},
        {"usb:AB0CDEF1", "", {"no USB serial adapter"}},
        // COM12's owner cannot be told, so neither claimant's number selects it.
        {"usb:0001", "", {"no USB serial adapter"}},
        {"usb:5&2c8a1b6f&0&3", "", {"no USB serial adapter"}},
        {"usb:6&1f2e3d4c&0&0000", "", {"no USB serial adapter"}},
        {"usb:A9K2XQ1BA", "", {"no USB serial adapter"}},
    };
    const FakeMachine machine;
    const std::vector<SerialPortInfo> ports = ListSerialPorts(machine.Root());
    ExpectSelections(ports, cases);
    // Windows has no by-id links to suggest.
    for (const SelectionCase& c : cases) {
        const std::string error = SelectUsbSerial(c.name, ports).error;
        EXPECT_EQ(error.find("by-id"), std::string::npos) << error;
    }
}

TEST(PortListWin32, TextIsLaidOutAsOnLinux) {
    const FakeMachine machine;
    EXPECT_EQ(PortListingText(ListSerialPorts(machine.Root())),
              "COM1   serial port\n"
              "COM2   wch.cn USB-SERIAL CH340 (USB 1a86:7523, CH341SER_A64)\n"
              "COM3   Arduino LLC (www.arduino.cc) Arduino Uno (USB 2341:0043, usbser)\n"
              "  -P usb:85736323838351F0B1A1\n"
              "COM4   Microsoft USB Serial Device (USB 1209:2101, usbser)\n"
              "COM7   FTDI USB Serial Port (USB 0403:6010, FTSER2K)\n"
              "  serial number FT5ABC12, also on COM8: name it by its path\n"
              "COM8   FTDI USB Serial Port (USB 0403:6010, FTSER2K)\n"
              "  serial number FT5ABC12, also on COM7: name it by its path\n"
              "COM10  FTDI USB Serial Port (USB 0403:6001, FTSER2K)\n"
              "  -P usb:A9K2XQ1B\n"
              "COM12  serial port\n");
}

}  // namespace
