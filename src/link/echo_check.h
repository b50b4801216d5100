// SPDX-License-Identifier: MIT
#pragma once
// A line that hears its own transmission: most half-duplex (RS-485) adapters hand every byte
// the host sends back to it, ahead of the reply. This layer reads those bytes back and compares
// them before anything else is read, so that the link never takes its own frame for an answer,
// and a byte that comes back changed (another sender on the bus) fails the read as a collision.

#include <memory>

#include "link/line_device.h"

// `mode` Detect: the echo is checked from the first bytes sent that come back as sent; until
// then, and for good once a reply is read that is no echo, the layer only passes bytes on, so
// a full-duplex line carries and reads exactly what it would without it.
std::unique_ptr<LineDevice> WithEchoCheck(std::unique_ptr<LineDevice> device, EchoMode mode);
