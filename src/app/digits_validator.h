// SPDX-License-Identifier: MIT
#pragma once
// Digits only, for an edit of the digits-only style; what a number may be beyond that is the
// owner's rule.

#include <QValidator>

class DigitsValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;

    // An empty text may be typed but is not a number yet (Intermediate).
    State validate(QString& input, int& position) const override;
};
