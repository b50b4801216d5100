// SPDX-License-Identifier: MIT
// The Windows lister. Which ports there are comes from the registry's map of serial devices,
// which holds only the ports that exist now; what each one is comes from the Plug and Play
// keys of the USB devices and of FTDI's own bus, found by the port name they were given. Only
// registry keys are opened, and only for reading.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/device_order.h"
#include "ports/port_list.h"

namespace {

// Below HKEY_LOCAL_MACHINE, or below a test's copy of it.
constexpr char kSerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr char kUsbKey[] = "SYSTEM\\CurrentControlSet\\Enum\\USB";
constexpr char kFtdiBusKey[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// The registry's own limits: key names of 255 characters, value names of 16383.
constexpr DWORD kKeyNameSize = 256;
constexpr DWORD kValueNameSize = 16384;
// A value that grows between learning its size and reading it is read again, this often.
constexpr int kReadAttempts = 3;

bool IsString(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Registry strings need not end in a NUL, and may hold more than one.
std::string TextOf(const char* data, DWORD size) {
    const std::string text(data, size);
    return text.substr(0, text.find('\0'));
}

// A key opened for reading, closed when it goes; an empty one when it is missing or may not
// be read, so that a missing part of the tree reads as holding nothing.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(HKEY parent, const std::string& path) {
        if (parent == nullptr ||
            RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~RegistryKey() {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY Handle() const { return m_key; }
    bool IsOpen() const { return m_key != nullptr; }

    std::vector<std::string> SubkeyNames() const {
        std::vector<std::string> names;
        char name[kKeyNameSize];
        for (DWORD index = 0; IsOpen(); ++index) {
            DWORD length = kKeyNameSize;
            if (RegEnumKeyExA(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name, length);
        }
        return names;
    }

    // The string value `name`; nothing when it is missing or of another type.
    std::optional<std::string> String(const char* name) const {
        for (int attempt = 0; IsOpen() && attempt < kReadAttempts; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            if (RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
                !IsString(type)) {
                return std::nullopt;
            }
            std::vector<char> data(size + 1);
            size = static_cast<DWORD>(data.size());
            const LONG result = RegQueryValueExA(m_key, name, nullptr, &type,
                                                 reinterpret_cast<BYTE*>(data.data()), &size);
            if (result == ERROR_MORE_DATA) {
                continue;
            }
            if (result != ERROR_SUCCESS || !IsString(type)) {
                return std::nullopt;
            }
            return TextOf(data.data(), size);
        }
        return std::nullopt;
    }

    // Every string value as (name, text), in the registry's order.
    std::vector<std::pair<std::string, std::string>> Strings() const {
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<char> name(kValueNameSize);
        std::vector<char> data(kKeyNameSize);
        int attempts = 0;
        for (DWORD index = 0; IsOpen();) {
            DWORD nameLength = kValueNameSize;
            DWORD size = static_cast<DWORD>(data.size());
            DWORD type = 0;
            const LONG result = RegEnumValueA(m_key, index, name.data(), &nameLength, nullptr,
                                              &type, reinterpret_cast<BYTE*>(data.data()), &size);
            if (result == ERROR_MORE_DATA && ++attempts < kReadAttempts) {
                data.resize(std::max<size_t>(size, data.size() * 2));
                continue;
            }
            if (result == ERROR_SUCCESS && IsString(type)) {
                values.emplace_back(std::string(name.data(), nameLength),
                                    TextOf(data.data(), size));
            } else if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
                break;
            }
            attempts = 0;
            ++index;
        }
        return values;
    }

private:
    HKEY m_key = nullptr;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

// "VID_10C4" -> "10c4", the way Linux shows the ids; nothing unless four hex digits follow.
std::optional<std::string> HexId(const std::string& part, const std::string& prefix) {
    constexpr size_t kDigits = 4;
    if (!StartsWithIgnoringCase(part, prefix) || part.size() != prefix.size() + kDigits) {
        return std::nullopt;
    }
    std::string id = part.substr(prefix.size());
    for (char& c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return id;
}

struct UsbIds {
    std::string vendorId;
    std::string productId;
};

// The first two parts of a device key's name: VID_vvvv and PID_pppp.
std::optional<UsbIds> IdsOf(const std::vector<std::string>& parts) {
    if (parts.size() < 2) {
        return std::nullopt;
    }
    std::optional<std::string> vendor = HexId(parts[0], "VID_");
    std::optional<std::string> product = HexId(parts[1], "PID_");
    if (!vendor || !product) {
        return std::nullopt;
    }
    return UsbIds{std::move(*vendor), std::move(*product)};
}

// An instance key of a device without a serial number is named by Windows from where the
// device sits ("5&2c8a1b6f&0&3"), and would change with the socket: it is no serial number.
bool IsGeneratedInstance(const std::string& instance) {
    return instance.find('&') != std::string::npos;
}

// FTDI's bus names a port by the adapter's serial number and the port's letter, A to D.
std::string FtdiSerial(const std::string& serialAndPort) {
    if (serialAndPort.empty() || IsGeneratedInstance(serialAndPort)) {
        return "";
    }
    const char port = serialAndPort.back();
    if (serialAndPort.size() > 1 && port >= 'A' && port <= 'D') {
        return serialAndPort.substr(0, serialAndPort.size() - 1);
    }
    return serialAndPort;
}

// A driver's text given as a reference into its .inf, "@oem12.inf,%ftdi%;FTDI", also holds
// the text itself after the last ';'.
std::string Readable(const std::string& text) {
    if (text.empty() || text.front() != '@') {
        return text;
    }
    const size_t separator = text.rfind(';');
    return separator == std::string::npos ? "" : text.substr(separator + 1);
}

// A device of the Plug and Play tree that holds a COM port name as its own.
struct Claim {
    std::string portName;
    // The volatile Control key is there only while the device is plugged in: Windows keeps
    // the keys of every adapter it has ever seen, each with the port name it had.
    bool present = false;
    SerialPortInfo info;
};

void AddClaim(HKEY device, const std::string& instance, const UsbIds& ids,
              const std::string& serial, std::vector<Claim>* claims) {
    const RegistryKey key(device, instance);
    const std::optional<std::string> portName =
        RegistryKey(key.Handle(), "Device Parameters").String("PortName");
    if (!portName || portName->empty()) {
        return;
    }
    Claim claim;
    claim.portName = *portName;
    claim.present = RegistryKey(key.Handle(), "Control").IsOpen();
    claim.info.usb = true;
    claim.info.vendorId = ids.vendorId;
    claim.info.productId = ids.productId;
    claim.info.manufacturer = Readable(key.String("Mfg").value_or(""));
    claim.info.product = Readable(key.String("DeviceDesc").value_or(""));
    claim.info.serialNumber = serial;
    claim.info.driver = key.String("Service").value_or("");
    claims->push_back(std::move(claim));
}

// Enum\USB\VID_vvvv&PID_pppp\<serial number>, or ...&MI_nn\<generated> for one interface of a
// composite device (whose serial number belongs to the device above it).
void ClaimsOnUsb(HKEY machine, std::vector<Claim>* claims) {
    const RegistryKey bus(machine, kUsbKey);
    for (const std::string& name : bus.SubkeyNames()) {
        const std::vector<std::string> parts = Split(name, '&');
        const std::optional<UsbIds> ids = IdsOf(parts);
        if (!ids) {
            continue;
        }
        const bool interface = std::any_of(parts.begin() + 2, parts.end(), [](const auto& part) {
            return StartsWithIgnoringCase(part, "MI_");
        });
        const RegistryKey device(bus.Handle(), name);
        for (const std::string& instance : device.SubkeyNames()) {
            const bool hasSerial = !interface && !IsGeneratedInstance(instance);
            AddClaim(device.Handle(), instance, *ids, hasSerial ? instance : "", claims);
        }
    }
}

// Enum\FTDIBUS\VID_vvvv+PID_pppp+<serial number><port letter>\0000.
void ClaimsOnFtdiBus(HKEY machine, std::vector<Claim>* claims) {
    const RegistryKey bus(machine, kFtdiBusKey);
    for (const std::string& name : bus.SubkeyNames()) {
        const std::vector<std::string> parts = Split(name, '+');
        const std::optional<UsbIds> ids = IdsOf(parts);
        if (!ids) {
            continue;
        }
        const size_t idsLength = parts[0].size() + 1 + parts[1].size();
        const std::string serial =
            FtdiSerial(name.size() > idsLength ? name.substr(idsLength + 1) : "");
        const RegistryKey device(bus.Handle(), name);
        for (const std::string& instance : device.SubkeyNames()) {
            AddClaim(device.Handle(), instance, *ids, serial, claims);
        }
    }
}

// The device a port belongs to. Where several claim its name (a port number given again by
// hand), the one plugged in; when that cannot be told, none: a serial number that may be an
// absent adapter's must never select the port.
const Claim* OwnerOf(const std::string& portName, const std::vector<Claim>& claims) {
    std::vector<const Claim*> all;
    std::vector<const Claim*> present;
    for (const Claim& claim : claims) {
        if (EqualsIgnoringCase(claim.portName, portName)) {
            all.push_back(&claim);
            if (claim.present) {
                present.push_back(&claim);
            }
        }
    }
    if (all.size() == 1) {
        return all.front();
    }
    return present.size() == 1 ? present.front() : nullptr;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const std::string& root) {
    const RegistryKey copy = root.empty() ? RegistryKey() : RegistryKey(HKEY_CURRENT_USER, root);
    const HKEY machine = root.empty() ? HKEY_LOCAL_MACHINE : copy.Handle();
    if (machine == nullptr) {
        return {};
    }
    // The value names are the kernel's devices (\Device\Serial0), the data their port names.
    const std::vector<std::pair<std::string, std::string>> map =
        RegistryKey(machine, kSerialCommKey).Strings();
    if (map.empty()) {
        return {};
    }
    std::vector<Claim> claims;
    ClaimsOnUsb(machine, &claims);
    ClaimsOnFtdiBus(machine, &claims);

    std::vector<SerialPortInfo> ports;
    for (const auto& [device, portName] : map) {
        const bool listed = std::any_of(ports.begin(), ports.end(), [&](const auto& port) {
            return EqualsIgnoringCase(port.devicePath, portName);
        });
        if (portName.empty() || listed) {
            continue;
        }
        SerialPortInfo info;
        if (const Claim* owner = OwnerOf(portName, claims)) {
            info = owner->info;
        }
        info.devicePath = portName;
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return DeviceNameLess(a.devicePath, b.devicePath);
    });
    return ports;
}
