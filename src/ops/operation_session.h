// SPDX-License-Identifier: MIT
#pragma once
// One operation's hold on its port, from the opening to the closing: it opens the port, wakes
// the target and identifies it, and however the operation leaves (any return), it ends the
// progress it was given and closes the port. Operations never close a port themselves, so no
// way out can leave one open, and the port's failures are told in one place.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"

class OperationUi;
struct MessageText;

// What every operation's result tells of the line, whatever the operation was.
struct SessionOutcome {
    // The wake-up went out whole, so the target may have entered its bootloader; and whether
    // it then acknowledged a 'J'. Woken without an acknowledged jump, it may still listen to
    // everything on its line.
    bool woken = false;
    bool jumpAcknowledged = false;
    // The latest frame could not be written whole: the line takes no more, not even a 'J'.
    bool frameUnsent = false;
    // Another bootloader found awake on the shared line before the wake-up ("@7 (mega8)"):
    // nothing was woken, and the line must wait for it.
    std::string awakeOnTheLine;
};

// How long the answer to the 'I' that asks whether a bootloader is already awake on a shared
// line may take to come: one answers within a few ms at 9600, the rest is for an adapter's
// latency and a loaded host.
constexpr uint32_t kAwakeProbeMs = 250;

class OperationSession {
public:
    // The session reports into `outcome` as it goes (woken, the board awake on the line, the
    // jump), so the operation's result says it even when the operation leaves early.
    OperationSession(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                     OperationUi& ui, SessionOutcome& outcome);
    ~OperationSession() { Close(); }
    OperationSession(const OperationSession&) = delete;
    OperationSession& operator=(const OperationSession&) = delete;

    // Opens the port by its name, wakes the target at its application's rate and, with
    // `switchRate`, switches to the bootloader's. For an address other than 0 (a shared line)
    // it first asks whether a bootloader is awake there already: the one addressed is not
    // woken again; any other stops the operation with a box that names it. False when the
    // operation ends here: after "Error accessing com port!" or that box, with the port
    // closed, or when the port did not stay open (it showed its own box).
    bool Open(bool switchRate = true);
    // For a target an earlier session woke: opens the port at the bootloader's rate, with the
    // usual reply time-out. A port that does not open shows as its line settings' box, and
    // every transfer then fails at once.
    void OpenAgain();
    // The way into the bootloader the front end asks for, if any (EnterBootloaderByReset), at
    // the bootloader's rate; ok when nothing was asked or the bootloader answered.
    LinkResult EnterBootloader();
    // After a wake-up that went out: the way in, then the identify, whose answer (or none) is
    // shown. Nothing when the target was not woken or did not answer.
    std::optional<BootloaderIdentity> Identify();
    // Why nothing identified itself, for the lines under the box (NoAnswerDetail), from the
    // latest Identify's result.
    std::string NoAnswerDetail() const;

    // The latest frame of an operation's own command went out whole or not (`result`), as
    // the outcome keeps it.
    void Sent(const LinkResult& result) { m_outcome.frameUnsent = result.unsent; }

    // After the identify: the fastest rate both sides take, up to `cap` (SwitchToFastestRate),
    // kept in `rate` and shown as it changes. False after "No response from bootloader!" when
    // the bootloader did not answer at 9600 after a switch that did not hold; `then` ends that
    // box's line with what is left to do.
    bool SwitchFrameRate(const BootloaderIdentity& identity, uint32_t cap, FrameRate& rate,
                         const std::string& then);

    // 'J': whether the target acknowledged it, as the outcome keeps it, and how it failed.
    LinkResult Jump();
    // The same, with "Jump not acknowledged!" and the port's cause when it was not.
    bool StartApplication();

    // How the operation's progress ends (the upload's bar and label cleared). Once given, it
    // runs when the session closes, after the port: as a run that failed midway ends. A run
    // that reached its end calls EndProgress before it leaves, so the progress ends first.
    void EndProgressWith(std::function<void()> end) { m_endProgress = std::move(end); }
    void EndProgress();
    // Closes the port now, then ends the progress; what follows is said with the line closed.
    // Closing again does nothing.
    void Close();

    CSerialPort& Port() { return m_port; }
    CBootloaderLink& Link() { return m_link; }
    const LinkInputs& Inputs() const { return m_inputs; }

private:
    bool LineFree();
    void SwitchToBootloaderRate();
    void RefusedBy(const MessageText& box, const PortResult& refused);

    LinkInputs m_inputs;
    CSerialPort& m_port;
    CBootloaderLink& m_link;
    OperationUi& m_ui;
    SessionOutcome& m_outcome;
    bool m_atBootloaderRate = false;
    IdentifyResult m_identify;
    std::function<void()> m_endProgress;
};
