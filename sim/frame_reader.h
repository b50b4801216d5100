#pragma once
// Assembles the host's frames (and the unframed debug request) from the bytes the bootloader
// hears, noting whether every byte came at the bootloader's rate.

#include <cstdint>
#include <vector>

#include "line_byte.h"

struct ReceivedFrame {
    bool debugRequest = false;
    uint8_t code = 0;
    std::vector<uint8_t> data;
    bool checksumOk = false;
    uint32_t wrongBaud = 0;       // the first rate other than 9600 a byte of it came at, 0 for none
    bool garbledByFault = false;  // --garble took it for one damaged on the line
};

class FrameReader {
public:
    // Bytes between frames belong to no frame: false hands them back to the caller.
    // Completed frames are appended to `done`.
    bool Feed(const LineByte& byte, std::vector<ReceivedFrame>* done);
    bool BetweenFrames() const { return m_state == State::WaitStart; }
    void Reset() { m_state = State::WaitStart; }

private:
    enum class State { WaitStart, ReadCode, ReadLength, ReadData, ReadChecksum, ReadDebugTail };

    void NoteRate(const LineByte& byte);
    void Finish(uint8_t checksum, std::vector<ReceivedFrame>* done);

    State m_state = State::WaitStart;
    ReceivedFrame m_frame;
    uint8_t m_length = 0;
};
