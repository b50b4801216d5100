// SPDX-License-Identifier: MIT
#pragma once
// The hidden debug information download, in its three steps: wake the target's application
// into the bootloader on the main port and let the port go; a download session on a port of
// its own, where each Start asks the bootloader for its debug block and stores it byte for
// byte; then the main port again, to start the application. The dialog runs the session
// between the two halves of its main window's handler; the command line runs all three.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/bootloader_link.h"
#include "link/message.h"
#include "link/serial_port.h"
#include "ops/debug_file.h"
#include "ops/link_session.h"
#include "ops/operation_ui.h"

constexpr char kDebugFileName[] = "debug.bin";
// The block size the progress bar counts on; it only scales the bar.
constexpr uint32_t kDebugBlockBytes = 0x1100;
constexpr unsigned kDebugProgressFull = 100;
// The reply has no framing: it ends at the first wait this long without a byte.
constexpr uint32_t kDebugGapTimeoutMs = 500;
// A line that never falls silent (an application chattering at 9600 because the wake-up did
// not reach it) must not keep the download going for ever: far above any debug block.
constexpr uint64_t kMaxDebugBytes = 65536;

// Where a download stands, as its status line tells it.
enum class DebugStatus {
    PressStart,       // "Press <Start> button...": the port is open, nothing asked yet
    Downloading,      // "Downloading debug info...": the request went out, the file is open
    FileCreated,      // "Debug file created!"
    NothingReceived,  // "Failed to receive debug info!"
    FileNotOpened,    // "Error opening debug file!"
};

// The status line's text for it.
const char* DebugStatusText(DebugStatus status);

// What the download dialog shows; the command line and the tests stand in for it.
class DebugDownloadUi {
public:
    virtual ~DebugDownloadUi() = default;
    // The status line.
    virtual void ShowStatus(DebugStatus status) = 0;
    // The progress bar, 0 to 100.
    virtual void SetProgress(unsigned position) = 0;
    // The warning beep that ends a download.
    virtual void Beep() = 0;
    // A modal box; returns once the user has dismissed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // The box of a port that refused its settings: in the dialog it has no owner window.
    virtual void ShowPortMessage(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
        ShowMessage(text, caption, icon);
    }
    // Asked between two bytes of the block; a dialog has no way to ask.
    virtual bool StopRequested() { return false; }
};

// Only Created and TooLong put a file in place of an older one; every other result leaves an
// older file as it was (a device or a pipe keeps what went to it).
enum class DebugDownloadResult {
    Created,          // "Debug file created!": at least one byte stored
    NothingReceived,  // "Failed to receive debug info!": an empty file where there was none
    FileNotCreated,   // "Error opening debug file!": the request went out, nothing was read
    WriteFailed,      // an error box: the file could not be written
    TooLong,          // a warning box; the file keeps the first kMaxDebugBytes bytes
    CutShort,         // "Failed to receive debug info!" and a warning box: our bootloader's
                      // block ended before the length its header gives
    PortFailed,       // the same, when the port failed (an unplugged adapter) mid-block
    RequestFailed,    // an error box with the port's reason: the request did not go out
    Interrupted,      // stopped on the user's request; no status, no beep
};

// Our bootloader's block starts with a header that tells its length: byte 0 is the header's
// own length, byte 1 a device code, bytes 7 and 8 the EEPROM size (little-endian), and the
// EEPROM follows the header.
constexpr uint8_t kOurDebugHeaderBytes = 16;
constexpr size_t kOurDebugEepromSizeAt = 7;
struct AnnouncedLength {
    uint64_t bytes;
    bool exact;  // false when the block ended before the size: it is at least `bytes`
};
// The length a block that starts with `head` (its first bytes, as many as came) announces;
// nothing for a block that is not our bootloader's, as far as `head` tells.
std::optional<AnnouncedLength> AnnouncedDebugLength(const uint8_t* head, size_t count);

// p x 100 / 4352 in unsigned 32-bit arithmetic, truncated; past the block the bar stays full.
unsigned DebugProgressPosition(uint64_t bytesStored);

// The first half on the main port: open it, wake the target, close it. False, after the box
// "Error accessing com port!" or the port's own, when the port cannot be opened or refuses
// its settings: then nothing else may follow.
// `link` talks over `port`.
bool WakeForDebugDownload(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                          OperationUi& ui);

// The second half on the main port: open it again, switch to the bootloader's rate, start the
// application, close it. False, after the box "Jump not acknowledged!", when the target did
// not acknowledge; an acknowledged jump shows nothing. `link` talks over `port`.
bool JumpAfterDebugDownload(const std::string& portName, CSerialPort& port, CBootloaderLink& link,
                            OperationUi& ui);

// The whole command: the wake-up, then `download` with the port name while the main port is
// closed (the dialog runs its session there), then the jump, which follows however the
// download ended. True when the port opened and the jump was acknowledged.
bool DumpDebugInfo(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                   OperationUi& ui, const std::function<void(const std::string&)>& download);

// The download itself on a port of its own, held from Open to Close across any number of
// Starts. The port is released by Close and, whatever way the owner ends, by destruction.
class DebugDownloadSession {
public:
    DebugDownloadSession(CSerialPort& port, DebugDownloadUi& ui,
                         std::string filePath = kDebugFileName);
    ~DebugDownloadSession() { Close(); }
    DebugDownloadSession(const DebugDownloadSession&) = delete;
    DebugDownloadSession& operator=(const DebugDownloadSession&) = delete;

    // Opens and configures the port (their failures show only through the port's own boxes;
    // a Start then receives nothing) and asks the user to press Start.
    void Open(const std::string& portName);
    // Drains the input, sends the request, then creates the file and stores every byte that
    // arrives until the line falls silent. A request that a port, open, fails to send ends it
    // at once; a port that never opened sends nothing and receives nothing.
    DebugDownloadResult Start();
    void Close();

    // Bytes stored by the latest Start.
    uint64_t BytesStored() const { return m_bytesStored; }
    // Why the latest Start could not create or write the file ("path: reason"), else "".
    const std::string& FileError() const { return m_fileError; }

private:
    void Refused(const MessageText& box, const PortResult& refused);
    void SetReadWait(ReadWait wait);
    void DrainInput();
    bool SendRequest();
    DebugDownloadResult Receive(DebugFile& file);
    DebugDownloadResult Finish(DebugFile& file, DebugDownloadResult received);
    DebugDownloadResult FailWrite(DebugFile& file);
    DebugDownloadResult FailShort(const AnnouncedLength& announced, const DebugFile& file);
    DebugDownloadResult FailPort(const DebugFile& file);
    std::optional<AnnouncedLength> ShortOfAnnounced() const;

    CSerialPort& m_port;
    DebugDownloadUi& m_ui;
    std::string m_filePath;
    bool m_portReady = false;  // opened and configured by Open
    uint64_t m_bytesStored = 0;
    std::string m_fileError;
    // The block's first bytes, enough for our bootloader's length.
    uint8_t m_head[kOurDebugEepromSizeAt + 2] = {};
};
