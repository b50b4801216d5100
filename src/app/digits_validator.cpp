// SPDX-License-Identifier: MIT
#include "app/digits_validator.h"

QValidator::State DigitsValidator::validate(QString& input, int&) const {
    if (input.isEmpty()) {
        return Intermediate;
    }
    for (const QChar character : input) {
        if (character < u'0' || character > u'9') {
            return Invalid;
        }
    }
    return Acceptable;
}
