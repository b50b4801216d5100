#pragma once
// Digits only, for a number edit; with a maximum, a keystroke or paste that would take the
// value past it is refused, so the edit never shows a number it cannot hold.

#include <QValidator>
#include <optional>

class DigitsValidator : public QValidator {
    Q_OBJECT

public:
    explicit DigitsValidator(std::optional<unsigned> maximum, QObject* parent = nullptr);

    // An empty text may be typed but is not a number yet (Intermediate).
    State validate(QString& input, int& position) const override;

private:
    std::optional<unsigned> m_maximum;
};
