// SPDX-License-Identifier: MIT
// zentrik-cli: the loader's operations for scripts, CI jobs and terminals. Every option and
// the choice of command live here, in the one unit that compiles the option parser.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/target_list.h"
#include "link/bootloader_link.h"
#include "ops/device_check.h"
#include "ops/link_session.h"
#include "zentrik_version.h"

namespace {

constexpr unsigned kMaxResetWaitSeconds = 3600;
// Where the port comes from when -P is not given.
constexpr char kDefaultPortHelp[] = "default: $ZENTRIK_PORT, else the one USB serial adapter";

// A caller that asked for JSON reads stdout for the outcome, also of a command line that did
// not parse.
bool AskedForJson(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc,
                       [](const char* arg) { return std::string_view(arg) == "--json"; });
}

// "a, b or c".
std::string WordList(const std::vector<std::string>& words) {
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return list;
}

// What a first word that names no command is, in words that name it ("" when it names one, or
// is an option): the parser itself would only say that a command is missing.
std::string UnknownCommand(int argc, char** argv, const std::vector<std::string>& names) {
    if (argc < 2 || argv[1][0] == '-' ||
        std::find(names.begin(), names.end(), argv[1]) != names.end()) {
        return "";
    }
    return std::string("no command ") + argv[1] + ": the commands are " + WordList(names);
}

// A check that says nothing in the help's option column, where the option's own name for its
// value stands (the description lists the values in order).
CLI::Validator Unlisted(CLI::Validator validator) {
    validator.description("");
    return validator;
}

// CLI11 takes the word after an option whose value may be left out as that value: after
// --wait-for-reset only a decimal number is one, so that "upload --wait-for-reset app.hex"
// uploads app.hex. A bare --wait-for-reset is given its default in place.
std::vector<std::string> SettledArguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    for (size_t i = 1; i < args.size(); ++i) {
        unsigned seconds = 0;
        if (args[i] == "--wait-for-reset" &&
            (i + 1 == args.size() || !ParseDecimal(args[i + 1], &seconds))) {
            args[i] += "=" + std::to_string(kDefaultResetWaitSeconds);
        }
    }
    return args;
}

// `values` is what the help says the option takes; by default its range.
CLI::Option* AddDecimalOption(CLI::App& command, const std::string& name,
                              const std::string& description, unsigned min, unsigned max,
                              std::function<void(unsigned)> store, std::string values = "") {
    const std::string range = std::to_string(min) + ".." + std::to_string(max);
    if (values.empty()) {
        values = range;
    }
    return command
        .add_option_function<std::string>(
            name,
            [store = std::move(store), min, max, range](const std::string& text) {
                unsigned value = 0;
                if (!ParseDecimal(text, &value)) {
                    throw CLI::ValidationError(text + " is not a decimal number");
                }
                if (value < min || value > max) {
                    throw CLI::ValidationError(text + " is outside " + range);
                }
                store(value);
            },
            description + " (decimal, " + values + ")")
        ->type_name("N");
}

// An RS-485 adapter without automatic direction: the line that drives its transmitter, and how
// long around each frame.
void AddDirectionOptions(CLI::App& command, DirectionControl& direction) {
    command
        .add_option_function<std::string>(
            "--direction",
            [&direction](const std::string& wiring) {
                direction.line = wiring.starts_with("dtr") ? ModemLine::Dtr : ModemLine::Rts;
                direction.onWhenAsserted = !wiring.ends_with("-low");
            },
            "the modem line that switches a half-duplex adapter's transmitter on (-low: while "
            "it is not asserted); the driver does it where it can, otherwise the host around "
            "each frame; -v says which")
        ->check(Unlisted(CLI::IsMember({"rts", "dtr", "rts-low", "dtr-low"})))
        ->type_name("rts|dtr|rts-low|dtr-low");
    constexpr unsigned kMaxDirectionDelayMs = 1000;
    AddDecimalOption(command, "--direction-before",
                     "milliseconds the transmitter is on before a frame's first byte", 0,
                     kMaxDirectionDelayMs,
                     [&direction](unsigned ms) { direction.delayBeforeMs = static_cast<int>(ms); })
        ->type_name("MS");
    AddDecimalOption(command, "--direction-after",
                     "milliseconds the transmitter stays on after a frame's last byte", 0,
                     kMaxDirectionDelayMs,
                     [&direction](unsigned ms) { direction.delayAfterMs = static_cast<int>(ms); })
        ->type_name("MS");
}

void AddWakeBaudOption(CLI::App& command, RunOptions& options) {
    const std::vector<std::string> rates(std::begin(kWakeBaudTexts), std::end(kWakeBaudTexts));
    command
        .add_option("-b,--baud", options.wakeBaud,
                    "baud rate of the targets' application: " + WordList(rates))
        ->check(Unlisted(CLI::IsMember(rates)))
        ->type_name("WAKE_BAUD")
        ->capture_default_str();
    // Every command that talks to a target has a wake-up rate: the line's own nature goes
    // with it.
    command.add_flag("--echo", options.echo,
                     "the line hands back every byte sent (a half-duplex RS-485 adapter): read "
                     "back and check each frame and the wake-up (default: found out from the "
                     "first frame)");
    AddDirectionOptions(command, options.direction);
}

// How the run is shown: -q, --json, -v.
void AddOutputOptions(CLI::App& command, RunOptions& options) {
    command.add_flag("-q,--quiet", options.quiet, "print errors only");
    command.add_flag(
        "--json", options.json,
        "one JSON object an event on stdout (see zentrik-cli(1)); text goes to stderr");
    command.add_flag("-v,--verbose", options.verbose,
                     "trace every frame in hex on stderr; twice: the wake-up and time-outs too");
}

// A way into the bootloader without the application: --reset dtr|rts, --wait-for-reset.
void AddResetOptions(CLI::App& command, ResetEntry& entry) {
    command
        .add_option_function<std::string>(
            "--reset",
            [&entry](const std::string& line) {
                entry.line = line == "dtr" ? ResetLine::Dtr : ResetLine::Rts;
            },
            "pulse this modem line before asking for the bootloader, for a board whose reset "
            "is wired to it")
        ->check(Unlisted(CLI::IsMember({"dtr", "rts"})))
        ->type_name("dtr|rts");
    AddDecimalOption(command, "--wait-for-reset",
                     "say \"press reset now\" and ask for the bootloader until it answers, for "
                     "up to SECONDS (only a number after it is taken for SECONDS)",
                     1, kMaxResetWaitSeconds,
                     [&entry](unsigned seconds) { entry.waitSeconds = seconds; })
        ->expected(0, 1)
        ->default_str(std::to_string(kDefaultResetWaitSeconds))
        ->type_name("SECONDS");
}

// The commands that send many frames: how fast they may go once the bootloader is identified.
void AddFrameBaudOption(CLI::App& command, RunOptions& options) {
    std::vector<uint32_t> rates(std::begin(kStandardFrameRates), std::end(kStandardFrameRates));
    rates.push_back(9600);
    std::sort(rates.begin(), rates.end());
    std::vector<std::string> texts;
    for (const uint32_t rate : rates) {
        texts.push_back(std::to_string(rate));
    }
    command
        .add_option_function<uint32_t>(
            "--frame-baud", [&options](uint32_t rate) { options.frameBaud = rate; },
            "the fastest rate the frames may go at once our bootloader is identified: " +
                WordList(texts) +
                " (default: as fast as the port and the bootloader both go; 9600 stays at the "
                "usual rate and switches nothing)")
        ->check(Unlisted(CLI::IsMember(texts)))
        ->type_name("N");
}

// check and upload: -P and -a for many targets.
void AddRunOptions(CLI::App& command, RunOptions& options) {
    command
        .add_option("-P,--port", options.ports,
                    "com1..com4, a device path, usb:SERIAL (see ports), or a port on another "
                    "machine, rfc2217://HOST:PORT or tcp://HOST:PORT (see ports --help); again "
                    "for more "
                    "ports, which run side by side (" +
                        std::string(kDefaultPortHelp) + ")")
        ->type_name("PORT")
        ->expected(1)
        ->take_all();
    AddWakeBaudOption(command, options);
    command
        .add_option_function<std::string>(
            "-a,--address",
            [&options](const std::string& text) {
                std::string error;
                if (!ParseAddressList(text, &options.addresses, &error)) {
                    throw CLI::ValidationError(error);
                }
            },
            "target address on a shared line, 0 for the plain wake-up; a list or ranges "
            "(1-8,12) for several targets on each port, one after another (default 0)")
        ->type_name("LIST");
    AddResetOptions(command, options.reset);
    AddOutputOptions(command, options);
    CLI::Option* keepGoing =
        command.add_flag("--keep-going")
            ->description("go on with the other targets after a failure (the default)");
    CLI::Option* failFast = command.add_flag("--fail-fast", options.failFast,
                                             "start no further target after the first failure");
    keepGoing->excludes(failFast);
}

CLI::App* AddCheck(CLI::App& app, RunOptions& options) {
    CLI::App* command =
        app.add_subcommand("check", "Wake the targets, identify them, start them again");
    AddRunOptions(*command, options);
    return command;
}

// Where upload and verify keep the image they are given and how to take it.
struct ImageArguments {
    std::string& path;
    bool& hex;
    bool& raw;
};

// FILE, the run's options, --frame-baud, and --hex or --raw, in the order both commands list
// them.
void AddImageOptions(CLI::App& command, RunOptions& run, const ImageArguments& image,
                     const std::string& fileHelp, const std::string& rawHelp) {
    command.add_option("FILE", image.path, fileHelp)->type_name("")->required();
    AddRunOptions(command, run);
    AddFrameBaudOption(command, run);
    CLI::Option* hex =
        command.add_flag("--hex", image.hex, "convert FILE from Intel HEX, whatever its name");
    CLI::Option* raw = command.add_flag("--raw", image.raw, rawHelp);
    hex->excludes(raw);
}

CLI::App* AddUpload(CLI::App& app, UploadOptions& options) {
    CLI::App* command = app.add_subcommand(
        "upload", "Send a firmware image (ELF, Intel HEX or raw) page by page and start it");
    AddImageOptions(*command, options.run, {options.path, options.hex, options.raw},
                    "the image (- for stdin): ELF files (by content) and .hex are converted, "
                    "others go raw",
                    "send FILE unchanged (never an ELF file)");
    command->add_flag("--changed-only", options.changedOnly,
                      "write only the pages whose checksum differs from the flash (our "
                      "bootloader 2.01 or later), then verify the whole image as always");
    CLI::Option* encrypted = command->add_flag("--encrypted", options.encrypted,
                                               "tell the bootloader the image is encrypted");
    CLI::Option* plain =
        command->add_flag("--plain", options.plain, "tell the bootloader the image is plain");
    encrypted->excludes(plain);
    command
        ->add_option("--expect", options.expect,
                     "refuse to write unless the target is this device (mega8, atmega8...)")
        ->type_name("DEVICE")
        ->check(CLI::Validator(
            [](const std::string& name) {
                return DeviceCodeForName(name) ? std::string()
                                               : "no device the bootloader runs on: " + name +
                                                     " (one of " + DeviceNames() + ")";
            },
            "", "DEVICE"));
    return command;
}

// One target: a port, the wake-up rate and the address it answers now.
void AddOneTarget(CLI::App& command, RunOptions& options) {
    command
        .add_option_function<std::string>(
            "-P,--port", [&options](const std::string& port) { options.ports = {port}; },
            "com1..com4, a device path, or usb:SERIAL (see ports; " +
                std::string(kDefaultPortHelp) + ")")
        ->type_name("PORT");
    AddWakeBaudOption(command, options);
    AddDecimalOption(
        command, "-a,--address", "target address, 0 for the plain wake-up", 0, frame::kMaxAddress,
        [&options](unsigned value) { options.addresses = {static_cast<uint8_t>(value)}; })
        ->default_str("0");
}

CLI::App* AddDump(CLI::App& app, DumpOptions& options) {
    CLI::App* command = app.add_subcommand(
        "dump", "Wake the target, fetch the bootloader's debug block into a file, start it again");
    AddOneTarget(*command, options.run);
    command
        ->add_option("-o,--output", options.file,
                     "the file the debug block is written to (- for stdout)")
        ->type_name("FILE")
        ->capture_default_str();
    command
        ->add_option_function<std::string>(
            "--decode",
            [&options](const std::string& file) {
                options.decode = true;
                options.decodeFile = file;
            },
            "show what the block says (our bootloader's header as fields, the EEPROM as hex); "
            "with FILE, a block stored before, and no target is woken (--decode=FILE)")
        ->expected(0, 1)
        ->type_name("FILE");
    AddResetOptions(*command, options.run.reset);
    AddOutputOptions(*command, options.run);
    return command;
}

// One target, with the rest of the run's options.
void AddOneTargetOptions(CLI::App& command, RunOptions& options) {
    AddOneTarget(command, options);
    AddResetOptions(command, options.reset);
    AddOutputOptions(command, options);
}

// "A-B" or "A", decimal page numbers.
bool ParsePageRange(const std::string& text, unsigned* first, unsigned* last) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return ParseDecimal(text, first) && ParseDecimal(text, last);
    }
    return ParseDecimal(text.substr(0, dash), first) && ParseDecimal(text.substr(dash + 1), last);
}

CLI::App* AddRead(CLI::App& app, ReadOptions& options) {
    CLI::App* command = app.add_subcommand(
        "read", "Read the flash back into a file (our bootloader 2.01 or later), start it again");
    command
        ->add_option("-o,--output", options.file,
                     "the file to write: Intel HEX for a name ending in .hex, otherwise the "
                     "bytes as they are (- for stdout)")
        ->type_name("FILE")
        ->required();
    command
        ->add_option_function<std::string>(
            "--pages",
            [&options](const std::string& text) {
                if (!ParsePageRange(text, &options.firstPage, &options.lastPage)) {
                    throw CLI::ValidationError(text + " is not a page range: A-B, decimal");
                }
                options.pagesGiven = true;
            },
            "only these pages, counted from 0 as the bootloader numbers them (default: the "
            "whole application section)")
        ->type_name("A-B");
    AddOneTargetOptions(*command, options.run);
    AddFrameBaudOption(*command, options.run);
    return command;
}

CLI::App* AddVerify(CLI::App& app, VerifyOptions& options) {
    CLI::App* command = app.add_subcommand(
        "verify",
        "Compare the flash with an image by checksums, writing nothing (our bootloader 2.01 or "
        "later)");
    AddImageOptions(*command, options.run, {options.path, options.hex, options.raw},
                    "the image (- for stdin), taken as upload takes it: ELF files (by content) "
                    "and .hex are converted, others compared as they are",
                    "compare FILE as it is");
    return command;
}

CLI::App* AddSetAddress(CLI::App& app, SetAddressOptions& options) {
    CLI::App* command = app.add_subcommand(
        "set-address",
        "Store the board address the application answers from its next start (our bootloader "
        "2.01 or later); -a is the address it answers now");
    AddDecimalOption(*command, "ADDRESS", "the new address, 0 for the plain wake-up", 0,
                     frame::kMaxAddress, [&options](unsigned value) { options.newAddress = value; })
        ->required();
    AddOneTargetOptions(*command, options.run);
    return command;
}

CLI::App* AddConvert(CLI::App& app, ConvertOptions& options) {
    CLI::App* command = app.add_subcommand(
        "convert", "Turn an Intel HEX file into the page image the upload sends");
    command->add_option("FILE", options.hexPath, "Intel HEX file (- for stdin)")
        ->type_name("")
        ->required();
    AddDecimalOption(
        *command, "--page-size", "the target's flash page in bytes", kSmallPageSize, kLargePageSize,
        [&options](unsigned value) {
            if (!IsPageSize(value)) {
                throw CLI::ValidationError(std::to_string(value) +
                                           " is not a page size: 64 or 128");
            }
            options.pageSize = value;
        },
        "64 or 128")
        ->required();
    command->add_option("-o,--output", options.imagePath, "the page image to write (- for stdout)")
        ->type_name("FILE")
        ->capture_default_str();
    command->add_flag("-q,--quiet", options.quiet, "print errors only");
    return command;
}

CLI::App* AddPorts(CLI::App& app, PortsOptions& options) {
    CLI::App* command = app.add_subcommand(
        "ports", "List the serial devices with their USB ids and serial numbers (opens none)");
    command->add_flag("--json", options.json, "one JSON object a line on stdout");
    command->add_flag("-v,--verbose", options.verbose,
                      "for each port: its driver, whether this user may open it, which process "
                      "holds it, services in the way, the latency timer, and the fixes");
    // Ports on other machines are not found by looking: say how they are named and served.
    command->footer(
        "Boards on other machines are not listed: name them rfc2217://HOST:PORT (RFC 2217, every "
        "command) or tcp://HOST:PORT (raw, at the server's 9600n81), served by ser2net with a "
        "line like\n  connection: &board1\n    accepter: telnet(rfc2217),tcp,2217\n    "
        "connector: serialdev,/dev/ttyUSB0,9600n81,local\nin /etc/ser2net/ser2net.yaml. RFC 2217 "
        "has no authentication: reach a board outside a trusted network through an SSH or TLS "
        "tunnel (docs/network-ports.md).");
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    // Named, so that the usage lines name the program rather than the path it was started by.
    CLI::App app{"Zentrik firmware loader for ATmega8/16/32/8515/8535 serial bootloaders",
                 "zentrik-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zentrik-cli ") + kZentrikVersion);

    RunOptions check;
    UploadOptions upload;
    DumpOptions dump;
    ConvertOptions convert;
    PortsOptions ports;
    ReadOptions read;
    VerifyOptions verify;
    SetAddressOptions setAddress;
    const std::vector<std::pair<CLI::App*, std::function<int()>>> commands = {
        {AddCheck(app, check), [&] { return RunCheck(check); }},
        {AddDump(app, dump), [&] { return RunDump(dump); }},
        {AddConvert(app, convert), [&] { return RunConvert(convert); }},
        {AddUpload(app, upload), [&] { return RunUpload(upload); }},
        {AddPorts(app, ports), [&] { return RunPorts(ports); }},
        {AddRead(app, read), [&] { return RunRead(read); }},
        {AddVerify(app, verify), [&] { return RunVerify(verify); }},
        {AddSetAddress(app, setAddress), [&] { return RunSetAddress(setAddress); }},
    };

    std::vector<std::string> names;
    for (const auto& command : commands) {
        names.push_back(command.first->get_name());
    }
    if (const std::string unknown = UnknownCommand(argc, argv, names); !unknown.empty()) {
        std::fprintf(stderr, "zentrik-cli: %s\nRun with --help for more information.\n",
                     unknown.c_str());
        if (AskedForJson(argc, argv)) {
            WriteJsonUsageError(unknown);
        }
        return kExitUsage;
    }
    std::vector<std::string> settled = SettledArguments(argc, argv);
    std::vector<char*> settledArgv;
    for (std::string& arg : settled) {
        settledArgv.push_back(arg.data());
    }
    try {
        app.parse(static_cast<int>(settledArgv.size()), settledArgv.data());
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        if (code == 0) {
            return 0;
        }
        if (AskedForJson(argc, argv)) {
            WriteJsonUsageError(error.what());
        }
        return kExitUsage;
    }
    InstallInterruptHandlers();
    for (const auto& [subcommand, run] : commands) {
        if (subcommand->parsed()) {
            return run();
        }
    }
    return kExitUsage;
}
