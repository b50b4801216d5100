// SPDX-License-Identifier: MIT
#pragma once
// What the sessions of every operation share: where the target is, the switch to the
// bootloader's line settings and to a faster frame rate, and why nothing answered. Under a box
// that follows a failed exchange stands the port's LastError(): the latest cause since it
// opened (a write that timed out, a device that went away), "" when the line was only silent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"

// Where an operation talks to the target: a port name ("com1".."com4" or a device path), the
// baud rate of the target's application, and the target address.
struct LinkInputs {
    std::string portName = "com1";
    uint32_t wakeBaud = 9600;
    uint8_t address = 0;
    bool encrypted = false;  // the flag every 'I' carries: the image is sent encrypted
};

constexpr int kSettlePauseMs = 1;  // after switching to the bootloader's rate

// 9600 baud 8N1, then the short settling pause; what the port said to the settings.
PortResult SwitchToBootloaderRate(CSerialPort& port);

// "" when our bootloader's tag fits the device its code names; otherwise why not, with both
// sizes. A tag that gives an application section as large as the whole flash or larger (a
// damaged build, another bootloader's bytes) would let a read or verify run past the flash:
// every command refuses it.
std::string TagMismatchText(const BootloaderIdentity& identity);

// The rates a host may ask for, fastest first: the standard ones above 9600.
constexpr uint32_t kStandardFrameRates[] = {921600, 460800, 230400, 115200, 57600, 38400, 19200};
// Rates switched to that did not hold before the frames stay at 9600: each costs the check's
// wait and the bootloader's fall-back time.
constexpr int kRateSwitchTries = 2;
// Quiet on the line that lets a frame the bootloader is still reading run out: above its stall
// limit (about 213 ms on our bootloader), with the bits of the two longest frames that may
// still be on their way out of the port on top.
constexpr uint32_t kFrameStallQuietMs = 250;
constexpr uint32_t kLongestFrameBits = (128 + 8) * 10;
constexpr uint32_t kLineBitsPerByte = 10;  // start, 8 data, stop
// After a run-out (CBootloaderLink::SendRunOut): time for the NAKs of the frames it ended to
// come back before they are dropped.
constexpr uint32_t kRunOutAnswerMs = 3;
// Rate checks after frames went astray, each after a run-out, before the bootloader counts as
// back at 9600. None while a good reply came this recently: it falls back only after 500 ms
// without a frame.
constexpr int kRateCheckTries = 3;
constexpr auto kFallbackImpossibleFor = std::chrono::milliseconds(300);

// The standard rates a bootloader whose tag gives `fastest` reaches exactly (fastest / (d + 1)
// for a divider d of one byte), fastest first.
std::vector<uint32_t> ReachableRates(uint32_t fastest);
// "" when `cap` (as --frame-baud gives it: 0 for none) is fine for this bootloader (always for
// one without the switch, which stays at 9600); otherwise why not, naming the rates it can take.
std::string UnreachableRateText(const BootloaderIdentity& identity, uint32_t cap);

// After Identify: switches the line to the fastest rate both the port and the bootloader take,
// at most `cap` (0: no cap); at 9600 (or for a bootloader without the switch) it sends nothing.
// A rate the port refuses costs nothing and the next lower is tried; one whose check draws no
// ACK puts the port back to 9600, waits until the bootloader has fallen back too and checks
// that it answers there, then the next lower is tried, kRateSwitchTries in all. What was
// picked, and why any faster rate was not, is in the result; the port stays open either way.
// For the rest of the session the link's hooks keep the line in step, and a command by
// number that fails all its tries at a switched rate steps the line down (back to 9600, then
// switched below that rate) and gets its tries again there; `changed` hears every new rate.
FrameRate SwitchToFastestRate(CSerialPort& port, CBootloaderLink& link,
                              const BootloaderIdentity& identity, uint32_t cap,
                              std::function<void(const FrameRate&)> changed = {});
// For the box of a command that failed after its frames failed at a switched rate and the
// line could not step down from there: that a lower --frame-baud may get through, on a line
// of its own; "" otherwise.
std::string LowerRateAdvice(const FrameRate& rate);

// The port's cause on a line of its own under a box's text; "" when the line was only silent.
std::string LastCause(const CSerialPort& port);

// Why nothing identified itself after the wake-up, for the lines under the box: the port's
// cause; or that the bootloader refused the identify frame; or, for silence, what to check
// and `resetAdvice`, how else to enter the bootloader.
std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const IdentifyResult& identify, const std::string& resetAdvice);
