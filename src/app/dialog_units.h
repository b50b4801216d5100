// SPDX-License-Identifier: MIT
#pragma once
// Dialog units, converted as the dialog manager does: a horizontal unit is a quarter of the
// dialog font's average letter width (taken over the 52 letters A-Z, a-z), a vertical unit an
// eighth of the font's height.

#include <QFont>
#include <QRect>

#include "dialog/dialog_template.h"

// The font a template names, or the font that stands in for it on this platform.
QFont DialogFontFor(const DialogFont& font);

struct DialogBaseUnits {
    int averageWidth = 0;  // pixels
    int height = 0;        // pixels

    static DialogBaseUnits ForFont(const QFont& font);

    int ToPixelsX(int dialogUnits) const;
    int ToPixelsY(int dialogUnits) const;
    QRect ToPixels(const DialogRect& rect) const;
};
