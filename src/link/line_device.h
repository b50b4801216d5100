// SPDX-License-Identifier: MIT
#pragma once
// What CSerialPort drives: an open device, local (the platform's serial line) or a port on
// another machine. CSerialPort holds the policy (results, the stall limit); a device only
// does what it is asked and says why it could not.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/serial_port.h"

// Why a call failed, in the system's words ("Input/output error"), and whether the device is
// gone (unplugged adapter, hang-up, broken connection) rather than refusing one request. A
// plain time-out is no failure: the call returns false and leaves this untouched.
struct PortFailure {
    bool lost = false;
    std::string reason;
};

// A write gives up when the line takes nothing for this long: a line without flow control
// always drains, so a longer stall is a stuck line, not a slow one.
constexpr int kWriteStallLimitMs = 2000;
// A write waits in slices of this length, so that a stop request ends it within one.
constexpr int kWriteWaitSliceMs = 100;

class LineDevice {
public:
    virtual ~LineDevice() = default;  // closes the device

    // What the request for low latency made at open got, for the trace.
    virtual std::string LowLatency() const = 0;
    // What a lost device means to the user, said after its reason; "" when the reason says it.
    virtual std::string LostHint() const = 0;
    // What the device learnt since the last call (a round trip, what a server confirmed), for
    // the trace; each note once.
    virtual std::vector<std::string> TakeNotes() { return {}; }
    // The device hands back every byte sent (a half-duplex adapter), as far as known yet.
    virtual bool HearsItsOwnBytes() const { return false; }

    // False when the device is no serial line, whose settings cannot even be read.
    virtual bool CheckSerialLine(PortFailure* failure) = 0;
    // False when the device refuses a value.
    virtual bool ApplyLineSettings(const LineSettings& settings, PortFailure* failure) = 0;
    // The wait of each later read, for a device that sets it in the driver (Win32); one that
    // waits per read only checks itself.
    virtual bool ApplyReadWait(ReadWait wait, PortFailure* failure) = 0;
    // As much of `bytes` as the device takes within one write slice, in one call to the
    // system where it can: *taken says how much. True once all is taken; false on time-out,
    // error or hang-up.
    virtual bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) = 0;
    // Sends what Write gathered, within one write slice: false on a time-out (no reason) or a
    // failure. A device that writes at once has nothing to send.
    virtual bool Flush(PortFailure* /*failure*/) { return true; }
    // One byte within `wait` (kReadAtOnce: only one that has come); false on time-out (no
    // reason), error or hang-up.
    virtual bool ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) = 0;
    // Raises (active) or lowers a modem line; a device without the line fails.
    virtual bool SetModemLine(ModemLine line, bool active, PortFailure* failure) = 0;
    // Has the driver switch the transmitter as `control` says (a control without a line
    // turns that off): true with what it granted in `said`, false with why not.
    virtual bool SetDriverDirection(const DirectionControl& /*control*/, std::string* said) {
        *said = "not a local serial line";
        return false;
    }
    // Waits until every byte written has left the line (its last stop bit).
    virtual bool DrainOutput(PortFailure* /*failure*/) { return true; }
};

// The platform's device at `path`, opened for exclusive read/write; none, with the reason,
// when it cannot be.
std::unique_ptr<LineDevice> OpenLocalLine(const std::string& path, PortFailure* failure);
// The port that a network name ("rfc2217://HOST:PORT", "tcp://HOST:PORT") names, connected and,
// for RFC 2217, negotiated; none, with the reason, when it cannot be.
std::unique_ptr<LineDevice> OpenNetworkLine(const std::string& name, PortFailure* failure);
