// SPDX-License-Identifier: MIT
#include "link/direction_control.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

const char* LineName(ModemLine line) {
    return line == ModemLine::Dtr ? "DTR" : "RTS";
}

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// A byte's time on the wire: start bit, data bits, parity, stop bits.
Clock::duration ByteTime(const LineSettings& settings) {
    const double halfBits = 2.0 * (1 + settings.dataBits) +
                            (settings.parity == Parity::None ? 0 : 2) +
                            (settings.stopBits == StopBits::One          ? 2
                             : settings.stopBits == StopBits::OneAndHalf ? 3
                                                                         : 4);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(halfBits / 2 / settings.baud));
}

class DirectionControlledDevice final : public LineDevice {
public:
    DirectionControlledDevice(std::unique_ptr<LineDevice> inner, const DirectionControl& control)
        : m_inner(std::move(inner)), m_control(control) {}
    ~DirectionControlledDevice() override {
        // The driver keeps its mode past the close: the next program would find it on.
        if (m_byDriver) {
            std::string ignored;
            m_inner->SetDriverDirection(DirectionControl{}, &ignored);
        }
    }
    DirectionControlledDevice(const DirectionControlledDevice&) = delete;
    DirectionControlledDevice& operator=(const DirectionControlledDevice&) = delete;

    // The driver's mode where it is granted, else the line at receive; false when neither.
    bool Start(PortFailure* failure) {
        std::string said;
        m_byDriver = m_inner->SetDriverDirection(m_control, &said);
        if (m_byDriver) {
            m_notes.push_back("direction: " + said);
            return true;
        }
        m_notes.push_back(std::string("direction: the host switches ") + LineName(*m_control.line) +
                          " around each frame (" + said + ")");
        if (!Receive(failure)) {
            failure->reason = std::string("cannot drive ") + LineName(*m_control.line) +
                              " for the adapter's direction: " + failure->reason;
            return false;
        }
        return true;
    }

    std::string LowLatency() const override { return m_inner->LowLatency(); }
    std::string LostHint() const override { return m_inner->LostHint(); }
    std::vector<std::string> TakeNotes() override {
        std::vector<std::string> notes = std::exchange(m_notes, {});
        const std::vector<std::string> inner = m_inner->TakeNotes();
        notes.insert(notes.end(), inner.begin(), inner.end());
        return notes;
    }
    bool HearsItsOwnBytes() const override { return m_inner->HearsItsOwnBytes(); }

    bool CheckSerialLine(PortFailure* failure) override {
        return m_inner->CheckSerialLine(failure);
    }
    // New settings lower the modem lines (and, on Windows, end the driver's toggle).
    bool ApplyLineSettings(const LineSettings& settings, PortFailure* failure) override {
        if (!m_inner->ApplyLineSettings(settings, failure)) {
            return false;
        }
        m_byteTime = ByteTime(settings);
        if (m_byDriver) {
            std::string said;
            m_byDriver = m_inner->SetDriverDirection(m_control, &said);
            if (!m_byDriver) {
                failure->reason = "the driver dropped its direction control: " + said;
                return false;
            }
            return true;
        }
        m_transmitting = false;
        return Receive(failure);
    }
    bool ApplyReadWait(ReadWait wait, PortFailure* failure) override {
        return m_inner->ApplyReadWait(wait, failure);
    }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) override {
        if (m_byDriver) {
            return m_inner->Write(bytes, taken, failure);
        }
        *taken = 0;
        if (!m_transmitting) {
            if (!Transmit(failure)) {
                return false;
            }
            Pause(m_control.delayBeforeMs);
            m_onTheWireUntil = Clock::now();
        }
        // Bytes queued behind others go once those have left.
        m_onTheWireUntil =
            std::max(m_onTheWireUntil, Clock::now()) + m_byteTime * static_cast<long>(bytes.size());
        // A write cut short keeps the bus: its rest follows in the next call.
        if (!m_inner->Write(bytes, taken, failure)) {
            if (failure->lost || !failure->reason.empty()) {
                PortFailure ignored;
                Receive(&ignored);
            }
            return false;
        }
        if (!m_inner->DrainOutput(failure)) {
            return false;
        }
        // Not before the last stop bit can have left: a USB adapter's driver (and a
        // pseudo-terminal) report the output drained once it is handed on, while the
        // adapter's own buffer still sends.
        std::this_thread::sleep_until(m_onTheWireUntil);
        Pause(m_control.delayAfterMs);
        return Receive(failure);
    }
    bool Flush(PortFailure* failure) override { return m_inner->Flush(failure); }
    bool ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) override {
        return m_inner->ReadByte(byte, wait, failure);
    }
    bool SetModemLine(ModemLine line, bool active, PortFailure* failure) override {
        return m_inner->SetModemLine(line, active, failure);
    }

private:
    bool Transmit(PortFailure* failure) {
        m_transmitting = SetLevel(true, failure);
        return m_transmitting;
    }
    bool Receive(PortFailure* failure) {
        m_transmitting = false;
        return SetLevel(false, failure);
    }
    bool SetLevel(bool transmit, PortFailure* failure) {
        return m_inner->SetModemLine(*m_control.line, transmit == m_control.onWhenAsserted,
                                     failure);
    }

    std::unique_ptr<LineDevice> m_inner;
    DirectionControl m_control;
    bool m_byDriver = false;
    bool m_transmitting = false;
    Clock::duration m_byteTime{};  // known once the line settings are applied
    Clock::time_point m_onTheWireUntil;
    std::vector<std::string> m_notes;
};

}  // namespace

std::unique_ptr<LineDevice> WithDirectionControl(std::unique_ptr<LineDevice> device,
                                                 const DirectionControl& control,
                                                 PortFailure* failure) {
    auto controlled = std::make_unique<DirectionControlledDevice>(std::move(device), control);
    if (!controlled->Start(failure)) {
        return nullptr;
    }
    return controlled;
}
