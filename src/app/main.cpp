// SPDX-License-Identifier: MIT
// zentrik: the firmware loader's dialog. Its command line is Qt's own options (-platform,
// -style) and --version, which answers without opening a window.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/loader_app.h"
#include "zentrik_version.h"

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zentrik %s\n", kZentrikVersion);
        return 0;
    }
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
