// SPDX-License-Identifier: MIT
#pragma once
// A half-duplex adapter whose transmitter the host switches (DirectionControl): the driver does
// it where it can; otherwise this layer drives the line to transmit before each write and back
// to receive once the write's last stop bit has left, so that a reply that starts right after
// it finds the bus free. Between writes the line stays at receive, also after each change of
// the line settings (which lower the modem lines).

#include <memory>

#include "link/line_device.h"

// `device` with its direction switched as `control` says; none, with the reason, when the
// host would have to switch a line the device does not have.
std::unique_ptr<LineDevice> WithDirectionControl(std::unique_ptr<LineDevice> device,
                                                 const DirectionControl& control,
                                                 PortFailure* failure);
