// SPDX-License-Identifier: MIT
#pragma once
// What each command was asked to do, as plain values: the command line fills them in, the
// commands read them. Nothing here knows how the options are spelled.

#include <cstdint>
#include <string>
#include <vector>

#include "image/hex_image.h"
#include "link/serial_port.h"
#include "ops/debug_download.h"
#include "ops/reset_entry.h"

// A command that talks to targets (check, upload, dump): where they are, how they are woken,
// and how the run is shown (-q, --json, -v) and ended (--fail-fast).
struct RunOptions {
    std::vector<std::string> ports;  // as given with -P; none given: the default port
    std::vector<uint8_t> addresses = {0};
    uint32_t wakeBaud = 9600;
    bool quiet = false;
    bool json = false;
    int verbose = 0;
    bool failFast = false;
    ResetEntry reset;
    // --frame-baud: the fastest rate the frames may go at after identify; 0 for as fast as
    // the port and the bootloader both go.
    uint32_t frameBaud = 0;
    bool echo = false;  // --echo: the line hands back every byte sent
    // --direction, --direction-before, --direction-after: the adapter's transmitter enable.
    DirectionControl direction;
    bool dataOnStdout = false;  // stdout carries what the command writes (dump -o -)
};

struct UploadOptions {
    RunOptions run;
    std::string path;
    bool hex = false;
    bool raw = false;
    bool encrypted = false;
    bool plain = false;
    std::string expect;              // --expect DEVICE
    bool changedOnly = false;        // --changed-only
    bool fromStandardInput = false;  // FILE was "-"
};

// One port and one address.
struct DumpOptions {
    RunOptions run;
    std::string file = kDebugFileName;
    std::string fileName;    // how the lines name `file`, when not by its path
    bool decode = false;     // show the block once it is stored
    std::string decodeFile;  // show this stored block instead of dumping one
};

// read: one port and one address; the whole application section unless pages are given.
struct ReadOptions {
    RunOptions run;
    std::string file;  // Intel HEX when it ends in .hex, otherwise the bytes; "-" for stdout
    bool pagesGiven = false;
    unsigned firstPage = 0;  // counted from 0, as the bootloader numbers them
    unsigned lastPage = 0;
};

struct VerifyOptions {
    RunOptions run;
    std::string path;
    bool hex = false;
    bool raw = false;
};

// set-address: one port and one address, the one the board answers now.
struct SetAddressOptions {
    RunOptions run;
    unsigned newAddress = 0;
};

struct ConvertOptions {
    std::string hexPath;
    unsigned pageSize = 0;
    std::string imagePath = kPageImageFile;
    bool quiet = false;
};

struct PortsOptions {
    bool json = false;
    bool verbose = false;  // what stands in the way of each port, and the fixes
};

// Each runs one command to its end; the result is the process's exit code.
int RunCheck(const RunOptions& options);
int RunUpload(const UploadOptions& options);
int RunDump(const DumpOptions& options);
int RunConvert(const ConvertOptions& options);
int RunRead(const ReadOptions& options);
int RunVerify(const VerifyOptions& options);
int RunSetAddress(const SetAddressOptions& options);
int RunPorts(const PortsOptions& options);
