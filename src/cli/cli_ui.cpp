// SPDX-License-Identifier: MIT
#include "cli/cli_ui.h"

#include <cstdio>

#include "cli/interrupt.h"

namespace {

// A box's first line after its caption, the cause under it, indented.
void PrintBox(std::FILE* out, const std::string& prefix, const std::string& text) {
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        std::fprintf(out, "%s%s\n", first ? prefix.c_str() : "  ", line.c_str());
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::fflush(out);
}

}  // namespace

void CliUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        if (!m_quiet) {
            PrintBox(m_info, "", text);
        }
        return;
    }
    m_failed = true;
    PrintBox(stderr, caption + ": ", text);
}

void CliUi::WatchTexts(const std::string* deviceText, const std::string* versionText) {
    m_deviceText = deviceText;
    m_versionText = versionText;
}

void CliUi::ShowTexts() {
    PrintIfChanged(m_deviceText, &m_shownDevice);
    PrintIfChanged(m_versionText, &m_shownVersion);
}

// On stderr with the errors, so it is seen also when stdout is a file or carries JSON.
void CliUi::ShowNotice(const std::string& text) {
    std::fflush(m_info);
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool CliUi::StopRequested() {
    return InterruptRequested();
}

int CliUi::ExitCode() const {
    if (InterruptRequested()) {
        return kInterruptedExit;
    }
    return m_failed ? 1 : 0;
}

void CliUi::PrintIfChanged(const std::string* text, std::string* shown) {
    if (text == nullptr || *text == *shown) {
        return;
    }
    *shown = *text;
    if (!m_quiet && !text->empty()) {
        std::fprintf(m_info, "%s\n", text->c_str());
        std::fflush(m_info);
    }
}

MessageSink CliUi::PortSink() {
    return [this](const std::string& text, const std::string& caption, MessageIcon icon) {
        ShowMessage(text, caption, icon);
    };
}

void CliUi::Bind(CSerialPort& port, CBootloaderLink& link) {
    port.SetMessageSink(PortSink());
    port.SetStopQuery([] { return InterruptRequested(); });
    link.OnQueryStop = [] { return InterruptRequested(); };
}
