// SPDX-License-Identifier: MIT
#include "cli/json_events.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kTimeDecimals = 3;
// The run's own refusals are about the file it was given.
constexpr char kRefusalCaption[] = "File Error";

// The keys every object of a run starts with: "event", "target" (null when `target` is empty)
// and "time".
JsonLine JsonEvent(const char* event, const std::string& target, double time) {
    JsonLine line;
    line.Add("event", event).AddOrNull("target", target).Add("time", time, kTimeDecimals);
    return line;
}

// A warning or error box: its caption, its first line as "text", the lines under it as "detail".
JsonLine JsonBoxEvent(const std::string& target, double time, const std::string& text,
                      const std::string& caption, MessageIcon icon) {
    const size_t newline = text.find('\n');
    JsonLine line = JsonEvent(icon == MessageIcon::Warning ? "warning" : "error", target, time);
    line.Add("caption", caption)
        .Add("text", text.substr(0, newline))
        .AddOrNull("detail", newline == std::string::npos ? "" : text.substr(newline + 1));
    return line;
}

// "ok", ..., "not_started": an outcome as a JSON value.
std::string JsonOutcome(TargetOutcome outcome) {
    std::string name = OutcomeName(outcome);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Writes the object as one line and flushes it, so a reader sees each event as it happens.
// False, with errno set, when the line may not have arrived whole.
bool WriteJsonLine(std::FILE* out, const JsonLine& line) {
    const std::string text = line.Text() + "\n";
    // fflush as well: with the line buffered, fputs alone succeeds on a full disk.
    const bool written = std::fputs(text.c_str(), out) >= 0;
    return std::fflush(out) == 0 && written;
}

}  // namespace

void WriteJsonUsageError(const std::string& text) {
    JsonLine line = JsonEvent("usage_error", "", 0);
    line.Add("text", text).Add("exit_code", kExitUsage);
    WriteJsonLine(stdout, line);
}

int ReportUsageError(const std::string& text, bool json) {
    std::fprintf(stderr, "zentrik-cli: %s\n", text.c_str());
    if (json) {
        WriteJsonUsageError(text);
    }
    return kExitUsage;
}

void JsonEvents::Write(const JsonLine& line) {
    if (m_outputError.empty() && !WriteJsonLine(m_out, line)) {
        m_outputError =
            std::string("cannot write the JSON lines to stdout: ") + std::strerror(errno);
    }
}

double JsonEvents::Now() const {
    return std::chrono::duration<double>(RunClock::now() - m_start).count();
}

JsonLine JsonEvents::Event(const char* name, const TargetState* state) const {
    return JsonEvent(name, state != nullptr ? state->label : "", Now());
}

void JsonEvents::Started(const TargetState& state) {
    m_percent.erase(state.label);
    Write(Event("start", &state)
              .Add("operation", OperationName(state.operation))
              .Add("port", state.target.port)
              .Add("address", unsigned{state.target.address}));
}

void JsonEvents::Identified(const TargetState& state) {
    JsonLine line = Event("identified", &state);
    line.Add("device", state.device)
        .Add("device_code", unsigned{state.deviceCode})
        .Add("bootloader_version", state.version)
        .Add("protocol_level", state.protocolLevel)
        .Add("page_size", state.pageSize);
    if (state.flashSize > 0) {
        line.Add("flash_size", uint64_t{state.flashSize});
    } else {
        line.AddOrNull("flash_size", "");
    }
    Write(line);
}

void JsonEvents::FrameRate(const TargetState& state) {
    Write(Event("frame_rate", &state)
              .Add("baud", uint64_t{state.frameBaud})
              .AddOrNull("fallback", state.frameRateFallback));
}

void JsonEvents::Progress(const TargetState& state, bool first) {
    const bool dump = state.operation == Operation::Dump;
    const bool read = state.operation == Operation::Read;
    const unsigned percent = dump   ? state.dump.percent
                             : read ? state.percent
                                    : state.progress.percent;
    const auto written = m_percent.find(state.label);
    const bool same = written != m_percent.end() && written->second == percent;
    m_percent[state.label] = percent;
    if (dump || read) {
        // The bar starts empty: only where it moves to is news.
        if (!first && !same) {
            JsonLine line = Event("progress", &state);
            if (dump) {
                line.Add("bytes_received", state.dump.bytes);
            } else {
                line.Add("pages_read", state.readback.pagesRead)
                    .Add("page_count", state.readback.pageCount);
            }
            Write(line.Add("percent", percent));
        }
        return;
    }
    if (!first && same) {
        return;
    }
    Write(Event("progress", &state)
              .Add("pages_sent", state.progress.pagesSent)
              .Add("page_count", state.progress.pageCount)
              .Add("bytes_sent", state.progress.bytesSent)
              .Add("image_bytes", state.progress.imageLength)
              .Add("percent", percent));
}

void JsonEvents::Message(const TargetState& state, const std::string& text,
                         const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        return;  // the result carries it as "message"
    }
    Write(JsonBoxEvent(state.label, Now(), text, caption, icon));
}

void JsonEvents::RunMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    Write(JsonBoxEvent("", Now(), text, caption, icon));
}

void JsonEvents::RunRefused(const std::string& text) {
    Write(JsonBoxEvent("", Now(), text, kRefusalCaption, MessageIcon::Error));
}

void JsonEvents::Finished(const TargetState& state) {
    JsonLine line = Event("result", &state);
    line.Add("result", JsonOutcome(state.outcome)).Add("ok", state.outcome == TargetOutcome::Ok);
    const ReadbackState& readback = state.readback;
    switch (state.operation) {
        case Operation::Dump:
            line.Add("bytes_received", state.dump.bytes).Add("file", state.dump.file);
            break;
        case Operation::Read:
            line.AddOrNull("device", state.identified ? state.device : "")
                .Add("first_page", readback.firstPage)
                .Add("page_count", readback.pageCount)
                .Add("pages_read", readback.pagesRead)
                .Add("bytes", readback.bytes)
                .Add("file", readback.file);
            break;
        case Operation::Verify:
            line.AddOrNull("device", state.identified ? state.device : "")
                .Add("page_count", readback.pageCount);
            if (readback.compared) {
                line.Add("matches", readback.differing.empty());
            } else {
                line.AddNull("matches");
            }
            line.Add("differing_pages", readback.differing);
            break;
        case Operation::SetAddress:
            line.AddOrNull("device", state.identified ? state.device : "");
            if (readback.address >= 0) {
                line.Add("address", readback.address);
            } else {
                line.AddNull("address");
            }
            break;
        case Operation::Check:
        case Operation::Upload:
            line.AddOrNull("device", state.identified ? state.device : "")
                .Add("pages_sent", state.progress.pagesSent)
                .Add("page_count", state.progress.pageCount)
                .Add("bytes_sent", state.progress.bytesSent)
                .Add("verified", state.verified);
            break;
    }
    line.Add("seconds", state.seconds, kTimeDecimals)
        .AddOrNull("message", state.closing)
        .AddOrNull("problem", state.problem);
    Write(line);
}

void JsonEvents::Summary(const std::vector<TargetState>& states, int exitCode, double seconds) {
    std::vector<std::string> labels;
    unsigned ok = 0;
    unsigned notStarted = 0;
    for (const TargetState& state : states) {
        labels.push_back(state.label);
        ok += state.outcome == TargetOutcome::Ok ? 1 : 0;
        notStarted += state.outcome == TargetOutcome::NotStarted ? 1 : 0;
    }
    Write(Event("summary", nullptr)
              .Add("targets", labels)
              .Add("ok", ok)
              .Add("failed", static_cast<unsigned>(states.size()) - ok - notStarted)
              .Add("not_started", notStarted)
              .Add("seconds", seconds, kTimeDecimals)
              .Add("exit_code", exitCode));
}

std::string PortListingJson(const std::vector<SerialPortInfo>& ports) {
    std::string text;
    for (const SerialPortInfo& port : ports) {
        JsonLine line;
        line.Add("event", "port")
            .Add("device", port.devicePath)
            .Add("by_id", port.byIdPaths)
            .AddOrNull("driver", port.driver)
            .Add("usb", port.usb)
            .AddOrNull("vendor_id", port.vendorId)
            .AddOrNull("product_id", port.productId)
            .AddOrNull("manufacturer", port.manufacturer)
            .AddOrNull("product", port.product)
            .AddOrNull("serial", port.serialNumber);
        text += line.Text() + "\n";
    }
    return text;
}
