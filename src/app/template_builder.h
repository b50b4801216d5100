// SPDX-License-Identifier: MIT
#pragma once
// Turns a dialog template into the dialog's widgets: each control of the kind, text, place
// and state the template gives, in template order, which becomes the tab order.

#include <map>

#include "app/dialog_units.h"
#include "dialog/dialog_template.h"

class QDialog;
class QWidget;

// The controls a template made, known by their ids.
class DialogControls {
public:
    DialogControls() = default;
    DialogControls(std::map<int, QWidget*> controls, QWidget* firstTabStop, DialogBaseUnits units);

    // Null when the template has no control of that id.
    QWidget* Item(int id) const;
    template <class Widget>
    Widget* ItemAs(int id) const {
        return qobject_cast<Widget*>(Item(id));
    }

    // A custom control that the owner has already placed takes over the control `id`: its
    // id, its visibility and enabled state, and its place in the stacking order. The
    // control it replaces is deleted.
    void Replace(int id, QWidget* replacement);

    // Where the focus goes when the dialog starts; null when no control is a tab stop.
    QWidget* FirstTabStop() const { return m_firstTabStop; }
    const DialogBaseUnits& Units() const { return m_units; }

private:
    std::map<int, QWidget*> m_controls;
    QWidget* m_firstTabStop = nullptr;
    DialogBaseUnits m_units;
};

// Sets the dialog's font, caption, frame (title bar and close box, fixed size) and client
// size, and makes its controls.
DialogControls BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog);
