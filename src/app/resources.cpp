#include "app/resources.h"

#include <QPixmap>

#include "app/resource_ids.h"
#include "chip_128.xpm"

std::string LoadString(int id) {
    for (const StringResource& entry : kStringTable) {
        if (entry.id == id) {
            return std::string(entry.text);
        }
    }
    return "";
}

QIcon LoadIcon(int id) {
    if (id != IDR_MAINFRAME) {
        return {};
    }
    return QIcon(QPixmap(chip_128_xpm));
}
