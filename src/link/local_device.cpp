// SPDX-License-Identifier: MIT
// The platform's serial line as a LineDevice: the port_backend calls on one handle.

#include "link/port_backend.h"

namespace {

class LocalDevice final : public LineDevice {
public:
    explicit LocalDevice(intptr_t handle)
        : m_handle(handle), m_lowLatency(port_backend::RequestLowLatency(handle)) {}
    ~LocalDevice() override { port_backend::CloseDevice(m_handle); }
    LocalDevice(const LocalDevice&) = delete;
    LocalDevice& operator=(const LocalDevice&) = delete;

    std::string LowLatency() const override { return m_lowLatency; }
    std::string LostHint() const override {
        return ": the port was lost (the adapter was unplugged?)";
    }
    bool CheckSerialLine(PortFailure* failure) override {
        return port_backend::CheckSerialLine(m_handle, failure);
    }
    bool ApplyLineSettings(const LineSettings& settings, PortFailure* failure) override {
        return port_backend::ApplyLineSettings(m_handle, settings, failure);
    }
    bool ApplyReadWait(ReadWait wait, PortFailure* failure) override {
        return port_backend::ApplyReadWait(m_handle, wait, failure);
    }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) override {
        return port_backend::Write(m_handle, bytes, taken, failure);
    }
    bool ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) override {
        return port_backend::ReadByte(m_handle, byte, wait, failure);
    }
    bool SetModemLine(ModemLine line, bool active, PortFailure* failure) override {
        return port_backend::SetModemLine(m_handle, line, active, failure);
    }
    bool SetDriverDirection(const DirectionControl& control, std::string* said) override {
        return port_backend::SetDriverDirection(m_handle, control, said);
    }
    bool DrainOutput(PortFailure* failure) override {
        return port_backend::DrainOutput(m_handle, failure);
    }

private:
    intptr_t m_handle;
    std::string m_lowLatency;
};

}  // namespace

std::unique_ptr<LineDevice> OpenLocalLine(const std::string& path, PortFailure* failure) {
    const intptr_t handle = port_backend::OpenDevice(path, failure);
    if (handle == port_backend::kInvalidHandle) {
        return nullptr;
    }
    return std::make_unique<LocalDevice>(handle);
}
