// SPDX-License-Identifier: MIT
#pragma once
// CSerialPort: blocking access to one serial port, no buffering of its own: what one Write is
// given goes to the system in one call (a frame is one USB transfer, one network packet), and
// reads take one byte at a time.
// The platform backend (posix/ or win32/) is chosen by the build; this header is the same for all.
//
// Open, Write and ReadByte report failure only through their results. Configure and
// SetTimeouts show their own error box through the message sink and then close the port, as
// callers rely on: after such a failure every transfer fails at once. Every failure other than
// a time-out leaves its cause in LastError(), naming the port, for the boxes the callers show.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/message.h"

// The Win32 names the callers pass. <windows.h> defines them as macros with these same values;
// where it came first, its definitions stand.
#ifndef MAXDWORD
constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;
#endif
#ifndef NOPARITY
constexpr uint8_t NOPARITY = 0;
#endif
#ifndef ONESTOPBIT
constexpr uint8_t ONESTOPBIT = 0;
#endif

// The port's box for a device whose line settings cannot be read: no serial line.
constexpr char kGetCommStateError[] = "GetCommState Error";

// The modem lines a board may have wired to its reset.
enum class ModemLine { Dtr, Rts };

// Whether the line hears its own bytes (a half-duplex adapter): Detect finds out from the
// first frame; On (the user says so) also checks the wake-up's echo and fails a read when the
// echo is missing.
enum class EchoMode { Detect, On };

// The five read/write time-outs, in the order the callers pass them.
struct CommTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;

    // MAXDWORD, 0, 0: a read takes only what has already come and never waits, so finding
    // nothing is no time-out.
    bool ReturnAtOnce() const {
        return readInterval == MAXDWORD && readTotalMultiplier == 0 && readTotalConstant == 0;
    }
    // Milliseconds a one-byte read may wait: -1 for no limit, 0 for "return at once".
    int ReadWaitMs() const {
        if (ReturnAtOnce()) {
            return 0;
        }
        const uint64_t total = uint64_t{readTotalMultiplier} + readTotalConstant;
        if (total == 0) {
            return -1;
        }
        return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
    }
};

// Line settings that Configure applies; everything else is raw with no flow control.
struct LineSettings {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8;
    bool parityCheck = false;
    uint8_t parity = NOPARITY;
    uint8_t stopBits = ONESTOPBIT;
};

class LineDevice;
struct PortFailure;

class CSerialPort {
public:
    CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    // Owners call Close; a port still open when destroyed is closed all the same.
    virtual ~CSerialPort();

    // Error boxes of Configure and SetTimeouts go here; none are shown while it is unset.
    void SetMessageSink(MessageSink sink) { m_sink = std::move(sink); }
    // Asked while a write waits for a line that takes nothing: true ends the wait, as a
    // failure. Unset: the wait runs to its limit.
    void SetStopQuery(std::function<bool()> query) { m_stopQuery = std::move(query); }
    // Taken at the next Open; Detect unless set.
    void SetEchoMode(EchoMode mode) { m_echoMode = mode; }
    // The open line hears its own bytes (said or detected so far): a frame must not go out
    // while a reply may be on its way, or the two collide on the bus.
    bool HearsItsOwnBytes() const;

    // Opens "comN" (mapped by ResolvePortName), a device path, exclusively, or a port on another
    // machine ("rfc2217://HOST:PORT", "tcp://HOST:PORT": connected, and for RFC 2217
    // negotiated); an open port is closed first.
    virtual bool Open(const std::string& name);
    virtual bool Configure(uint32_t baudRate, uint8_t byteSize, bool parityCheck, uint8_t parity,
                           uint8_t stopBits);
    virtual bool SetTimeouts(uint32_t readInterval, uint32_t readTotalMultiplier,
                             uint32_t readTotalConstant, uint32_t writeTotalMultiplier,
                             uint32_t writeTotalConstant);
    // The target's framing (8N1) at another rate, for a line both ends switch while open. No
    // box and no closing: a device that refuses the rate stays open, `reason` says why, and the
    // caller decides what rate to use instead. LastError keeps only a lost device.
    virtual bool SwitchRate(uint32_t baudRate, std::string* reason);
    // All of `bytes`, in one write to the system where the driver takes them (a network port
    // sends them as one packet), and out of the host before it returns: bounded by the write
    // time-outs, or by the stall limit where they set none. False, with the cause in
    // LastError, when not all of them went.
    virtual bool Write(std::span<const uint8_t> bytes);
    // Waits as the time-outs say; on time-out or error *byte is 0 and the result false.
    virtual bool ReadByte(uint8_t* byte);
    virtual void Close();
    // Raises the line, holds it for `milliseconds` and lowers it again. False, with "cannot
    // pulse DTR on PORT: reason" in LastError, where the device has no such line (a
    // pseudo-terminal) or the port is not open.
    virtual bool PulseModemLine(ModemLine line, int milliseconds);

    virtual bool IsOpen() const { return m_device != nullptr; }
    const CommTimeouts& Timeouts() const { return m_timeouts; }
    // "PORT: reason" of the latest failure since Open, with a hint a user can act on; "" when
    // none. A failed Open leaves its own reason here.
    const std::string& LastError() const { return m_lastError; }
    // The device went away while open (unplugged adapter, hang-up): every transfer now fails
    // at once, until the next Open.
    bool Lost() const { return m_bLost; }
    // What the driver said to the request for low latency made at Open ("granted", "already
    // on", or why not: a pseudo-terminal has no such setting); "" before any Open.
    const std::string& LowLatency() const { return m_lowLatency; }
    // What the device learnt since the last call, for the trace: for a network port the round
    // trip measured at connect and what the server confirmed. Each note once.
    std::vector<std::string> TakeNotes();

    // "com3" -> $ZENTRIK_COM3 or the platform's device (/dev/ttyS2, \\.\COM3); anything else is
    // taken as a path or a network name.
    static std::string ResolvePortName(const std::string& name);
    // What $ZENTRIK_COMn names for "comn"; "" when it is unset or `name` is no such name.
    static std::string MappedPortName(const std::string& name);

private:
    void Record(bool lost, const std::string& reason);
    void ShowError(const char* text, const char* caption);
    // Runs a write step until it goes through, fails, stalls for the limit or is stopped; a
    // step that moved some bytes (`*moved`) starts the stall limit again.
    bool WriteWithinLimit(const std::function<bool(PortFailure*, bool* moved)>& step);

    std::unique_ptr<LineDevice> m_device;
    std::string m_portLabel;  // how errors name the port: "com1 (/dev/ttyS0)" or the path
    CommTimeouts m_timeouts;
    bool m_bLost = false;
    std::string m_lastError;
    std::string m_lowLatency;
    MessageSink m_sink;
    std::function<bool()> m_stopQuery;
    EchoMode m_echoMode = EchoMode::Detect;
};
