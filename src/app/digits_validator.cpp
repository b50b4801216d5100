#include "app/digits_validator.h"

DigitsValidator::DigitsValidator(std::optional<unsigned> maximum, QObject* parent)
    : QValidator(parent), m_maximum(maximum) {}

QValidator::State DigitsValidator::validate(QString& input, int&) const {
    if (input.isEmpty()) {
        return Intermediate;
    }
    unsigned value = 0;
    for (const QChar character : input) {
        if (character < u'0' || character > u'9') {
            return Invalid;
        }
        if (m_maximum) {
            value = value * 10 + static_cast<unsigned>(character.unicode() - u'0');
            if (value > *m_maximum) {
                return Invalid;
            }
        }
    }
    return Acceptable;
}
