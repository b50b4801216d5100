// SPDX-License-Identifier: MIT
#include "support/full_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The pty moves what it holds on to its far end's buffer in the background: a line counts as
// full once it has stayed so this long.
constexpr int kSettleMs = 300;
constexpr size_t kChunk = 4096;

}  // namespace

FullLine::FullLine()
    : m_filler(open(m_pty.SlavePath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    if (m_filler < 0) {
        return;
    }
    // Raw, as the port will set it: output processing keeps room back that a raw write finds.
    termios raw{};
    if (tcgetattr(m_filler, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(m_filler, TCSANOW, &raw);
    }
    // Byte by byte at the end: a pty that has no room for a chunk may take a byte.
    const std::string chunk(kChunk, 'x');
    pollfd writable{m_filler, POLLOUT, 0};
    do {
        for (const size_t size : {kChunk, size_t{1}}) {
            while (write(m_filler, chunk.data(), size) > 0) {
            }
        }
    } while (poll(&writable, 1, kSettleMs) == 1);
}

FullLine::~FullLine() {
    if (m_filler >= 0) {
        close(m_filler);
    }
}
