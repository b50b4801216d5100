// SPDX-License-Identifier: MIT
#include "app/icon_resources.h"

#include <QPixmap>

#include "chip_128.xpm"
#include "dialog/resource_ids.h"

QIcon LoadIcon(int id) {
    if (id != IDR_MAINFRAME) {
        return {};
    }
    return QIcon(QPixmap(chip_128_xpm));
}
