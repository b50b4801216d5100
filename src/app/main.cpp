// zentrik: the firmware loader's dialog. It reads no command line of its own; Qt takes its
// usual options (-platform, -style) from it.
#include <QApplication>

#include "app/loader_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
