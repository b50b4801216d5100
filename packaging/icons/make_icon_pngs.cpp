// SPDX-License-Identifier: MIT
// zentrik-icon-pngs OUTDIR SIZE...: writes OUTDIR/SIZE.png for each size from the dialog's chip
// icon, for the desktop's icon theme. Whole multiples of the drawn size repeat its pixels, so
// the chip stays crisp; other sizes are smoothed.

#include <QImage>
#include <cstdio>
#include <string>

#include "chip_128.xpm"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zentrik-icon-pngs OUTDIR SIZE...\n");
        return 2;
    }
    const QImage icon(chip_128_xpm);
    if (icon.isNull()) {
        std::fprintf(stderr, "zentrik-icon-pngs: the chip icon does not load\n");
        return 1;
    }
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    for (int i = 2; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        const bool whole = size % argb.width() == 0;
        const QImage scaled =
            argb.scaled(size, size, Qt::IgnoreAspectRatio,
                        whole ? Qt::FastTransformation : Qt::SmoothTransformation);
        const std::string path = std::string(argv[1]) + "/" + argv[i] + ".png";
        if (!scaled.save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "zentrik-icon-pngs: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
