// SPDX-License-Identifier: MIT
#pragma once
// Telnet (RFC 854, 855) as far as the COM-PORT-OPTION of RFC 2217 needs it: data with IAC
// doubled both ways, the option negotiation, the port commands a client sends and the replies
// with which the server confirms them. No socket here: bytes in, bytes out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "link/serial_port.h"

namespace rfc2217 {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSubBegin = 250;
constexpr uint8_t kSubEnd = 240;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPort = 44;

// The client's port commands; the server answers each with the same code plus kServerOffset.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;

// SET-CONTROL values. 1..3 set the flow control; 7..9 ask, raise and lower DTR; 10..12 RTS.
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kDtrOn = 8;
constexpr uint8_t kDtrOff = 9;
constexpr uint8_t kRtsOn = 11;
constexpr uint8_t kRtsOff = 12;
// PURGE-DATA: both the server's receive and transmit buffers.
constexpr uint8_t kPurgeBoth = 3;

// A value of 0 asks the server for the setting in force without changing it.
constexpr uint8_t kAskCurrent = 0;

// Line settings in RFC 2217's numbering, from the port's (Win32 DCB) numbering: parity
// none, odd, even, mark, space are 0..4 there and 1..5 here; stop bits 1, 1.5, 2 are 0, 1, 2
// there and 1, 3, 2 here.
uint8_t ParityCode(Parity parity);
uint8_t StopSizeCode(StopBits stopBits);

void AppendData(std::vector<uint8_t>& out, uint8_t byte);
void AppendNegotiation(std::vector<uint8_t>& out, uint8_t verb, uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, the value's IAC bytes doubled.
void AppendCommand(std::vector<uint8_t>& out, uint8_t command, const std::vector<uint8_t>& value);
std::vector<uint8_t> BaudValue(uint32_t baud);  // four bytes, network order
uint32_t BaudOf(const std::vector<uint8_t>& value);

// A COM-PORT-OPTION subnegotiation: a client's command, or a server's reply (the command's
// code plus kServerOffset) with the value it confirms.
struct PortCommand {
    uint8_t code = 0;
    std::vector<uint8_t> value;
};

struct Negotiation {
    uint8_t verb = 0;
    uint8_t option = 0;
};

// Splits what the other end sends into the line's data bytes, the port commands (or replies)
// and the option negotiation. Anything else of Telnet (NOP, GA, other options' subnegotiation) is
// dropped. A subnegotiation longer than any reply is cut, so a babbling server costs no memory.
class Decoder {
public:
    void Feed(const uint8_t* bytes, size_t count, std::deque<uint8_t>& data);

    std::vector<PortCommand> commands;
    std::vector<Negotiation> negotiations;

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    static constexpr size_t kLongestSub = 32;

    void EndSub();

    State m_state = State::Data;
    uint8_t m_verb = 0;
    std::vector<uint8_t> m_sub;
    bool m_subCut = false;
};

}  // namespace rfc2217
