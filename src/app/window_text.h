#pragma once
// The text of an edit or a label, read and written alike.

#include <QString>

class QWidget;

QString WindowText(const QWidget* control);

// Writes only a text that differs, and paints it at once: the callers run inside handlers
// that keep the event loop waiting.
void SetWindowTextIfDiffers(QWidget* control, const QString& text);
