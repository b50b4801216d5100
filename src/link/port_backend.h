// SPDX-License-Identifier: MIT
#pragma once
// The seam between a local serial device and the operating system. Each platform folder
// implements these functions once; local_device.cpp makes them a LineDevice.

#include <cstdint>
#include <span>
#include <string>

#include "link/line_device.h"

namespace port_backend {

constexpr intptr_t kInvalidHandle = -1;

// The device that "comN" names when no override is set (N counts from 1).
std::string DefaultDevicePath(unsigned portNumber);

// Opens the device for exclusive read/write; on failure returns kInvalidHandle.
intptr_t OpenDevice(const std::string& path, PortFailure* failure);
void CloseDevice(intptr_t handle);

// Asks the driver to hand each received byte on at once rather than hold it for a batch (a USB
// adapter's latency timer): what it said, for the trace. Never a failure of the open.
std::string RequestLowLatency(intptr_t handle);

// As the LineDevice calls of the same names.
bool CheckSerialLine(intptr_t handle, PortFailure* failure);
bool ApplyLineSettings(intptr_t handle, const LineSettings& settings, PortFailure* failure);
bool ApplyReadWait(intptr_t handle, ReadWait wait, PortFailure* failure);
bool Write(intptr_t handle, std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure);
bool ReadByte(intptr_t handle, uint8_t* byte, ReadWait wait, PortFailure* failure);

// Raises (active) or lowers a modem line; a device without the line fails.
bool SetModemLine(intptr_t handle, ModemLine line, bool active, PortFailure* failure);
// As the LineDevice calls of the same names.
bool SetDriverDirection(intptr_t handle, const DirectionControl& control, std::string* said);
bool DrainOutput(intptr_t handle, PortFailure* failure);

}  // namespace port_backend
