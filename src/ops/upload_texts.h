// SPDX-License-Identifier: MIT
#pragma once
// The lines under the upload's boxes: which pages, what became of them, and what that leaves
// on the target.

#include <string>

#include "link/bootloader_link.h"
#include "link/serial_port.h"

struct UploadOutcome;

// Our bootloader keeps page 0 erased until a 'J' commits it, so the target waits there, also
// after a reset, until a whole upload lands.
constexpr char kStaysInBootloader[] = "the target stays in its bootloader; upload again";

// The pages acknowledged only after a repeat request, and why the application was not started.
std::string UncertainPagesText(const UploadOutcome& outcome, unsigned pageSize);
// Which page failed and how, and what that leaves on the target; the port's cause under it.
std::string WriteFailedText(unsigned page, const UploadOutcome& outcome, unsigned pageSize,
                            const CSerialPort& port);
// A page of a plan of changed pages that the bootloader did not take in all its tries.
std::string NotTakenText(unsigned page, unsigned pageSize, const FrameRate& rate);
std::string InterruptedText(const UploadOutcome& outcome);
// After a verified image the flash is known to be right: a jump whose reply was lost has most
// likely started it, and only a refusal says for certain that it did not.
std::string JumpFailedText(const UploadOutcome& outcome, const CSerialPort& port);
