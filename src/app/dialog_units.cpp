// SPDX-License-Identifier: MIT
#include "app/dialog_units.h"

#include <QFontMetrics>
#include <string_view>

#include "app/qt_text.h"

namespace {

// Fonts the templates name that this platform does not have, and what takes their place at
// the same point size. DejaVu Sans 8 pt has MS Sans Serif 8 pt's line height (13 px at 96 dpi),
// and every template text fits its control in it.
struct FontStandIn {
    std::string_view face;
    const char* standInFace;
};

constexpr FontStandIn kFontStandIns[] = {
    {"MS Sans Serif", "DejaVu Sans"},
};

constexpr char kAllLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetterCount = 52;
constexpr int kHorizontalUnitsPerAverageWidth = 4;
constexpr int kVerticalUnitsPerHeight = 8;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QFont DialogFontFor(const DialogFont& font) {
    for (const FontStandIn& standIn : kFontStandIns) {
        if (standIn.face == font.face) {
            return QFont(standIn.standInFace, font.points);
        }
    }
    return QFont(QtText(font.face), font.points);
}

DialogBaseUnits DialogBaseUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int lettersWidth = metrics.horizontalAdvance(QString::fromLatin1(kAllLetters));
    return {.averageWidth = (lettersWidth + kLetterCount / 2) / kLetterCount,
            .height = metrics.height()};
}

int DialogBaseUnits::ToPixelsX(int dialogUnits) const {
    return MulDiv(dialogUnits, averageWidth, kHorizontalUnitsPerAverageWidth);
}

int DialogBaseUnits::ToPixelsY(int dialogUnits) const {
    return MulDiv(dialogUnits, height, kVerticalUnitsPerHeight);
}

QRect DialogBaseUnits::ToPixels(const DialogRect& rect) const {
    return QRect(ToPixelsX(rect.x), ToPixelsY(rect.y), ToPixelsX(rect.width),
                 ToPixelsY(rect.height));
}
