// SPDX-License-Identifier: MIT
#include "link/echo_check.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

// How long the echo of one byte may take after the one before it: the first waits for the
// adapter's latency timer and a loaded host, the rest come at the line's pace.
constexpr ReadWait kEchoByteWait{250};
// After a collision the rest of the frame's echo, and the reply the damaged frame may still
// draw, are let run out until the line is quiet this long, so the next try starts clean.
constexpr ReadWait kQuietAfterCollision{100};
// What is drained after a collision at most: a line that never falls quiet is babbling, and
// the next read finds that out for itself.
constexpr int kDrainedAtMost = 4096;
// Bytes sent that came back as sent, at the start of what is read, that show an echo even
// when a later one came back changed: a reply shares at most its start byte with the frame.
constexpr size_t kEchoEvidence = 2;

std::string Hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

class EchoCheckedDevice final : public LineDevice {
public:
    EchoCheckedDevice(std::unique_ptr<LineDevice> inner, EchoMode mode)
        : m_inner(std::move(inner)),
          m_state(mode == EchoMode::On ? State::Heard : State::Undecided) {}

    std::string LowLatency() const override { return m_inner->LowLatency(); }
    std::string LostHint() const override { return m_inner->LostHint(); }
    std::vector<std::string> TakeNotes() override {
        std::vector<std::string> notes = m_inner->TakeNotes();
        notes.insert(notes.end(), m_notes.begin(), m_notes.end());
        m_notes.clear();
        return notes;
    }
    bool HearsItsOwnBytes() const override { return m_state == State::Heard; }

    bool CheckSerialLine(PortFailure* failure) override {
        return m_inner->CheckSerialLine(failure);
    }
    // The echo of what went out at the old rate is read at that rate; what it finds wrong is
    // the next read's failure, the settings themselves being fine.
    bool ApplyLineSettings(const LineSettings& settings, PortFailure* failure) override {
        if (!m_sent.empty()) {
            PortFailure echoFailure;
            if (ReadBack(/*mayWait=*/false, &echoFailure) == Echo::Failed) {
                m_pendingFailure = echoFailure;
            }
            // Nothing of it back yet, on a line still deciding: the adapter's latency timer
            // may hold it whole (a byte it took in at the old rate stays as it was), so the
            // next read looks for it ahead of the next frame's echo. Otherwise what is still
            // unheard would come back garbled at the new rate.
            if (m_state == State::Undecided && m_heard.empty()) {
                m_late.assign(m_sent.begin(), m_sent.end());
            }
            m_sent.clear();
        }
        return m_inner->ApplyLineSettings(settings, failure);
    }
    bool ApplyReadWait(ReadWait wait, PortFailure* failure) override {
        m_wait = wait;
        return m_inner->ApplyReadWait(wait, failure);
    }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) override {
        const bool all = m_inner->Write(bytes, taken, failure);
        // What left is what comes back, also of a write cut short.
        if (m_state != State::NotHeard) {
            m_sent.insert(m_sent.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(*taken));
        }
        return all;
    }
    bool Flush(PortFailure* failure) override { return m_inner->Flush(failure); }
    bool ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) override {
        if (m_pendingFailure) {
            *failure = *m_pendingFailure;
            m_pendingFailure.reset();
            return false;
        }
        if (!m_sent.empty()) {
            switch (ReadBack(wait > kReadAtOnce, failure)) {
                case Echo::Failed:
                case Echo::Silent:  // the whole wait went by: the reply did not come either
                    return false;
                case Echo::Checked:
                    break;
            }
        }
        if (!m_heard.empty()) {
            *byte = m_heard.front();
            m_heard.pop_front();
            return true;
        }
        return m_inner->ReadByte(byte, wait, failure);
    }
    bool SetModemLine(ModemLine line, bool active, PortFailure* failure) override {
        return m_inner->SetModemLine(line, active, failure);
    }

private:
    enum class State { Undecided, Heard, NotHeard };
    enum class Echo { Checked, Silent, Failed };

    // Reads back what was sent. `mayWait`: the caller's read waits (for a reply), so a line
    // that brings nothing at all within that wait has no echo; a read that returns at once
    // decides nothing from finding the line empty.
    Echo ReadBack(bool mayWait, PortFailure* failure) {
        const size_t count = m_sent.size();
        std::vector<uint8_t> heard;
        uint8_t byte = 0;
        // Undecided, the first byte comes within the caller's own wait: a reply that is no
        // echo loses nothing of its time.
        const bool deciding = m_state == State::Undecided || (m_tentative && mayWait);
        const auto readFirst = [&] {
            return !deciding ? ReadEchoByte(&byte, failure)
                   : mayWait ? m_inner->ReadByte(&byte, m_wait, failure)
                             : ReadWithin(kReadAtOnce, &byte, failure);
        };
        bool first = readFirst();
        if (deciding && first && !m_late.empty() && byte == m_late.front()) {
            first = SkipLateEcho(&byte, failure) || (!Failed(*failure) && readFirst());
        }
        m_late.clear();
        if (Failed(*failure)) {
            return Echo::Failed;
        }
        if (first) {
            heard.push_back(byte);
            while (heard.size() < count && heard.back() == m_sent[heard.size() - 1] &&
                   ReadEchoByte(&byte, failure)) {
                heard.push_back(byte);
            }
            if (Failed(*failure)) {
                return Echo::Failed;
            }
        }
        const size_t matching = Matching(heard);
        if (m_state == State::Undecided) {
            if (matching < count && matching < kEchoEvidence) {
                return NoEcho(heard, mayWait);
            }
            m_state = State::Heard;
            // Found by a read that does not wait (the wake-up's, as the rate changes), the
            // bytes may be the application's own echo of what it was sent, on a line that
            // has none: the first reply waited for decides.
            m_tentative = !mayWait;
            if (!m_tentative) {
                Confirm();
            }
        } else if (m_tentative && mayWait) {
            m_tentative = false;
            if (matching < count) {
                return NoEcho(heard, mayWait);
            }
            Confirm();
        }
        if (matching == count) {
            m_confirmed = m_confirmed || !m_tentative;
            m_sent.clear();
            return Echo::Checked;
        }
        if (matching == heard.size()) {
            Missing(matching, count, failure);
        } else {
            Collided(matching, heard[matching], failure);
        }
        m_sent.clear();
        return Echo::Failed;
    }

    // The echo of what went out before the rate changed, come after it, `byte` its first:
    // taken away as that change would have taken it, so that the frame's own echo decides as
    // if it had come in time. Returns whether `byte` holds a byte read after it.
    bool SkipLateEcho(uint8_t* byte, PortFailure* failure) {
        size_t skipped = 0;
        do {
            ++skipped;
            if (skipped == m_late.size() || !ReadEchoByte(byte, failure)) {
                return false;
            }
        } while (*byte == m_late[skipped]);
        return true;
    }

    void Confirm() {
        m_confirmed = true;
        m_notes.push_back(
            "echo: the line hands back every byte sent (a half-duplex adapter); each frame's "
            "echo is read back and checked before its reply");
    }

    // What was read is the reply (or noise ahead of it), for the caller; or, read at once
    // after sending, nothing yet.
    Echo NoEcho(const std::vector<uint8_t>& heard, bool mayWait) {
        m_heard.insert(m_heard.end(), heard.begin(), heard.end());
        // A read that returns at once may find nothing yet, or a stale byte ahead of it.
        if (mayWait || heard.size() > 1) {
            m_state = State::NotHeard;
            m_sent.clear();
        }
        return heard.empty() && mayWait ? Echo::Silent : Echo::Checked;
    }

    static bool Failed(const PortFailure& failure) {
        return failure.lost || !failure.reason.empty();
    }

    size_t Matching(const std::vector<uint8_t>& heard) const {
        size_t matching = 0;
        while (matching < heard.size() && heard[matching] == m_sent[matching]) {
            ++matching;
        }
        return matching;
    }

    void Missing(size_t heard, size_t count, PortFailure* failure) {
        failure->reason = "the bytes sent did not come back (" + std::to_string(heard) +
                          " of " + std::to_string(count) +
                          " did): the line hands back no echo, or another sender holds the bus";
        m_notes.push_back(failure->reason);
    }

    void Collided(size_t index, uint8_t heard, PortFailure* failure) {
        const std::string which = "byte " + std::to_string(index + 1) + " of " +
                                  std::to_string(m_sent.size()) + " sent went out as " +
                                  Hex(m_sent[index]) + " and came back as " + Hex(heard);
        // Told of an echo never yet heard whole, the line may simply have none: what came
        // is then the reply.
        failure->reason = m_confirmed ? "collision on the bus: " + which +
                                            " (another sender on the line at the same time)"
                                      : "the bytes sent did not come back as sent (" + which +
                                            "): the line hands back no echo, or another "
                                            "sender collided on the bus";
        m_notes.push_back(failure->reason);
        DrainUntilQuiet();
    }

    // One byte of echo within its own bound, the caller's wait applied again after.
    bool ReadEchoByte(uint8_t* byte, PortFailure* failure) {
        return ReadWithin(kEchoByteWait, byte, failure);
    }

    bool ReadWithin(ReadWait bound, uint8_t* byte, PortFailure* failure) {
        const bool differs = bound != m_wait;
        if (differs && !m_inner->ApplyReadWait(bound, failure)) {
            return false;
        }
        const bool read = m_inner->ReadByte(byte, bound, failure);
        if (differs) {
            PortFailure restoring;
            if (!m_inner->ApplyReadWait(m_wait, &restoring) && failure->reason.empty()) {
                *failure = restoring;
            }
        }
        return read;
    }

    void DrainUntilQuiet() {
        uint8_t byte = 0;
        PortFailure ignored;
        for (int drained = 0;
             drained < kDrainedAtMost && ReadWithin(kQuietAfterCollision, &byte, &ignored);
             ++drained) {
        }
    }

    std::unique_ptr<LineDevice> m_inner;
    State m_state;
    bool m_confirmed = false;  // an echo came back whole, or the first one as far as it came
    bool m_tentative = false;  // heard only by a read that did not wait: not yet decided
    std::deque<uint8_t> m_sent;   // written, its echo not yet read back
    std::deque<uint8_t> m_heard;  // read while looking for an echo that was none
    std::vector<uint8_t> m_late;  // sent before the rate changed, not yet heard back then
    ReadWait m_wait = kReadAtOnce;
    std::optional<PortFailure> m_pendingFailure;
    std::vector<std::string> m_notes;
};

}  // namespace

std::unique_ptr<LineDevice> WithEchoCheck(std::unique_ptr<LineDevice> device, EchoMode mode) {
    return std::make_unique<EchoCheckedDevice>(std::move(device), mode);
}
