// SPDX-License-Identifier: MIT
#pragma once
// The one way text crosses between the models' strings and Qt's: UTF-8 both ways. It is also
// what Qt 6 on Linux takes for the local 8-bit encoding and for file names, so a path the Open
// dialog returns names the same file when the model opens it.

#include <QString>
#include <string>
#include <string_view>

inline QString QtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string StdText(const QString& text) {
    return text.toUtf8().toStdString();
}
