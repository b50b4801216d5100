#include "cli/cli_ui.h"

#include <cstdio>

void CliUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        if (!m_quiet) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        }
        return;
    }
    m_failed = true;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (m_port != nullptr && !m_port->LastOpenError().empty() && !m_port->IsOpen()) {
        std::fprintf(stderr, "  %s\n", m_port->LastOpenError().c_str());
    }
}

void CliUi::WatchTexts(const std::string* deviceText, const std::string* versionText) {
    m_deviceText = deviceText;
    m_versionText = versionText;
}

void CliUi::ShowTexts() {
    PrintIfChanged(m_deviceText, &m_shownDevice);
    PrintIfChanged(m_versionText, &m_shownVersion);
}

void CliUi::PrintIfChanged(const std::string* text, std::string* shown) {
    if (text == nullptr || *text == *shown) {
        return;
    }
    *shown = *text;
    if (!m_quiet && !text->empty()) {
        std::printf("%s\n", text->c_str());
        std::fflush(stdout);
    }
}

MessageSink CliUi::PortSink() {
    return [this](const std::string& text, const std::string& caption, MessageIcon icon) {
        ShowMessage(text, caption, icon);
    };
}
