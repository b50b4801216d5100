// SPDX-License-Identifier: MIT
#pragma once
// The text of an edit, a label or a button, read and written alike.

#include <QString>

class QWidget;

QString WindowText(const QWidget* control);

// Writes the text and paints it at once: the callers run inside handlers that keep the event
// loop waiting.
void SetWindowText(QWidget* control, const QString& text);
