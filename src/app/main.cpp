// SPDX-License-Identifier: MIT
// zentrik: the firmware loader's dialog. Of its command line it reads only --help and
// --version, which answer without a window, so also where there is no display; the window
// itself takes no arguments. Where it cannot be opened, one line says so and points to the
// command line, instead of Qt's plugin report and an abort.
#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/qt_text.h"
#include "dialog/loader_app.h"
#include "zentrik_version.h"

namespace {

constexpr char kHelp[] =
    "Usage: zentrik [--help | --version]\n"
    "\n"
    "The firmware loader's dialog for ATmega8/16/32/8515/8535 boards with a serial\n"
    "bootloader: pick the port, Browse for a .hex or raw image, Start Upload; Check Target\n"
    "asks the bootloader for the device and its version. Right-click the window, or press\n"
    "F1, for the About box.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "The port list holds Com 1 to Com 4 (/dev/ttyS0 to /dev/ttyS3, unless ZENTRIK_COM1 ...\n"
    "ZENTRIK_COM4 name other devices), then each other serial port, a USB adapter by its\n"
    "/dev/serial/by-id name and product; it is looked up again each time it drops down.\n"
    "The window needs a display. For scripts and terminals, and without a display, use\n"
    "zentrik-cli (zentrik-cli --help).\n";

constexpr char kUseCli[] = "; from a terminal, use zentrik-cli (zentrik-cli --help)";
constexpr int kCannotStart = 1;
constexpr int kUsageError = 2;

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt picks its platform from these; with none of them set it can only fail.
bool DisplayNamed() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

// What Qt says while the application starts: kept back, and printed after all only when the
// start succeeds. A start that fails ends the program here with one line and its first reason
// ("could not connect to display :9").
std::string g_startReport;
std::string g_firstReason;

void StartMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const std::string text = StdText(message);
    if (type == QtFatalMsg) {
        const std::string reason = g_firstReason.empty() ? text : g_firstReason;
        std::fprintf(stderr, "zentrik: cannot open the window (%s)%s\n", reason.c_str(), kUseCli);
        std::fflush(stderr);
        std::_Exit(kCannotStart);
    }
    if (g_firstReason.empty()) {
        g_firstReason = text;
    }
    g_startReport += text + "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zentrik %s\n", kZentrikVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr,
                     "zentrik: '%s' is not an option of the dialog, which takes only --help and "
                     "--version%s\n",
                     argv[1], kUseCli);
        return kUsageError;
    }
    if (!DisplayNamed()) {
        std::fprintf(stderr, "zentrik: no display to open the window on (DISPLAY is not set)%s\n",
                     kUseCli);
        return kCannotStart;
    }
    // Qt sees no argument of ours: the dialog reads no command line.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    const QtMessageHandler previous = qInstallMessageHandler(StartMessages);
    QApplication application(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    std::fputs(g_startReport.c_str(), stderr);
    theApp.InitInstance();
    return 0;
}
