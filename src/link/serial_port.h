// SPDX-License-Identifier: MIT
#pragma once
// CSerialPort: blocking access to one serial port, no buffering of its own: what one Write is
// given goes to the system in one call (a frame is one USB transfer, one network packet), and
// reads take one byte at a time.
// The platform backend (posix/ or win32/) is chosen by the build; this header is the same for all.
//
// Every call returns a PortResult: done, or why not (not open, no serial line, refused, timed
// out, lost) with the system's reason, naming the port. The port shows nothing and closes
// itself only when destroyed: what a failure means to the user, and whether the port stays
// open after it, is the caller's to decide.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The modem lines a board may have wired to its reset.
enum class ModemLine { Dtr, Rts };

// An RS-485 adapter whose transmitter the host switches: the modem line that drives it (none:
// the adapter switches by itself), whether it transmits while that line is asserted or while
// it is not, and how long the transmitter is on before a frame's first byte and after its
// last. The driver does it where it can (Linux's RS-485 mode, Windows' RTS_CONTROL_TOGGLE);
// otherwise the host switches the line around each write.
struct DirectionControl {
    std::optional<ModemLine> line;
    bool onWhenAsserted = true;
    int delayBeforeMs = 0;
    int delayAfterMs = 0;
};

// Whether the line hears its own bytes (a half-duplex adapter): Detect finds out from the
// first frame; On (the user says so) also checks the wake-up's echo and fails a read when the
// echo is missing.
enum class EchoMode { Detect, On };

enum class PortError : uint8_t {
    None,
    NotOpen,       // never opened, or closed since
    NoSerialLine,  // the device's line settings cannot even be read: it is no serial line
    Refused,       // the device or the system refused the request (a rate, the open itself)
    TimedOut,      // the wait ran out: a silent line, or one that takes no data
    Lost,          // the device went away while open: every call fails at once until Open
};

struct PortResult {
    PortError error = PortError::None;
    // Why, in the system's words with a hint where one helps ("Permission denied (add your
    // user to the dialout group...)"); "" when done, and for a read that found the line silent.
    std::string why;
    // The same naming the port, as the boxes show it: "com1 (/dev/ttyUSB0): why".
    std::string reason;

    explicit operator bool() const { return error == PortError::None; }
};

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : uint8_t { One, OneAndHalf, Two };

// The line's framing; everything else is raw, with no flow control and DTR and RTS inactive.
struct LineSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

// The only framing the target speaks, at any rate: 8 data bits, no parity, one stop bit.
constexpr LineSettings TargetLine(uint32_t baud) {
    return LineSettings{.baud = baud};
}

// How long a read waits for its byte; kReadAtOnce takes only what has come already.
using ReadWait = std::chrono::milliseconds;
constexpr ReadWait kReadAtOnce{0};

class LineDevice;
struct PortFailure;

class CSerialPort {
public:
    CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    // Owners call Close; a port still open when destroyed is closed all the same.
    virtual ~CSerialPort();

    // Asked while a write waits for a line that takes nothing: true ends the wait, as a
    // failure. Unset: the wait runs to its limit.
    void SetStopQuery(std::function<bool()> query) { m_stopQuery = std::move(query); }
    // Taken at the next Open; Detect unless set.
    void SetEchoMode(EchoMode mode) { m_echoMode = mode; }
    // Taken at the next Open, which fails when the line cannot be driven (a pseudo-terminal
    // has no modem lines; a network port's adapter is its server's). What the driver granted,
    // or why the host switches the line itself, is the first of TakeNotes.
    void SetDirectionControl(const DirectionControl& control) { m_direction = control; }
    // The open line hears its own bytes (said or detected so far): a frame must not go out
    // while a reply may be on its way, or the two collide on the bus.
    bool HearsItsOwnBytes() const;

    // Opens "comN" (mapped by ResolvePortName), a device path, exclusively, or a port on another
    // machine ("rfc2217://HOST:PORT", "tcp://HOST:PORT": connected, and for RFC 2217
    // negotiated); an open port is closed first. Reads then take only what has come.
    virtual PortResult Open(const std::string& name);
    // NoSerialLine when the device's settings cannot be read, Refused when it does not take
    // them (the port stays open, at its former settings as far as the device kept them).
    // Bytes still going out leave at the old rate first.
    virtual PortResult Configure(const LineSettings& settings);
    // How long each later ReadByte waits.
    virtual PortResult SetReadWait(ReadWait wait);
    // All of `bytes`, in one write to the system where the driver takes them (a network port
    // sends them as one packet), and out of the host before it returns: a line that takes
    // nothing for the stall limit times out.
    virtual PortResult Write(std::span<const uint8_t> bytes);
    // One byte within the read wait; on failure *byte is 0 (TimedOut with no reason for a
    // silent line).
    virtual PortResult ReadByte(uint8_t* byte);
    virtual void Close();
    // Raises the line, holds it for `milliseconds` and lowers it again. Refused ("cannot
    // pulse DTR on PORT: reason") where the device has no such line (a pseudo-terminal).
    virtual PortResult PulseModemLine(ModemLine line, int milliseconds);

    virtual bool IsOpen() const { return m_device != nullptr; }
    // The rate in force: the one place that knows it. 0 before the first Configure that took.
    virtual uint32_t Baud() const { return m_baud; }
    ReadWait CurrentReadWait() const { return m_readWait; }
    // The reason of the latest failure since Open, as its result gave it; "" when none. A
    // failed Open leaves its own reason here. For the boxes that follow a failed exchange.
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
    // The result of a failure the device reported, naming the port; `record`: its reason
    // becomes LastError.
    PortResult Failed(const PortFailure& failure, PortError otherwise = PortError::Refused,
                      bool record = true);
    PortResult NotOpen();
    // Runs a write step until it goes through, fails, stalls for the limit or is stopped; a
    // step that moved some bytes (`*moved`) starts the stall limit again.
    PortResult WriteWithinLimit(const std::function<bool(PortFailure*, bool* moved)>& step);

    std::unique_ptr<LineDevice> m_device;
    std::string m_portLabel;  // how errors name the port: "com1 (/dev/ttyS0)" or the path
    ReadWait m_readWait = kReadAtOnce;
    uint32_t m_baud = 0;
    bool m_bLost = false;
    std::string m_lastError;
    std::string m_lowLatency;
    std::function<bool()> m_stopQuery;
    EchoMode m_echoMode = EchoMode::Detect;
    DirectionControl m_direction;
};
