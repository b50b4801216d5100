// SPDX-License-Identifier: MIT
#include "app/template_builder.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/digits_validator.h"
#include "app/drop_down_list.h"
#include "app/icon_resources.h"
#include "app/qt_text.h"
#include "app/up_down_control.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kProgressMaximum = 100;
// Room between a sunken field's frame and its text, so the text never touches it.
constexpr int kSunkenTextIndent = 3;
constexpr char kControlIdProperty[] = "controlId";

bool Has(const ControlTemplate& control, ControlStyle style) {
    return (control.style & style) != 0;
}

QString Text(const ControlTemplate& control) {
    return QtText(control.text);
}

QWidget* MakePushButton(const ControlTemplate& control, QDialog& dialog) {
    auto* button = new QPushButton(Text(control), &dialog);
    // The dialog decides what Enter does; a button only answers it when it is the default.
    button->setAutoDefault(false);
    button->setDefault(Has(control, kDefaultButton));
    return button;
}

QWidget* MakeGroupBox(const ControlTemplate& control, QDialog& dialog) {
    // A frame drawn behind its neighbours that never takes their clicks.
    auto* group = new QGroupBox(Text(control), &dialog);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

QWidget* MakeDropDownList(const ControlTemplate&, QDialog& dialog) {
    return new DropDownList(&dialog);
}

QWidget* MakeProgressBar(const ControlTemplate& control, QDialog& dialog) {
    auto* progress = new QProgressBar(&dialog);
    progress->setRange(0, kProgressMaximum);
    progress->setValue(0);
    progress->setTextVisible(false);
    if (!Has(control, kBorder)) {
        progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; }"));
    }
    return progress;
}

QWidget* MakeEdit(const ControlTemplate& control, QDialog& dialog) {
    auto* edit = new QLineEdit(Text(control), &dialog);
    edit->setFrame(Has(control, kBorder));
    edit->setAlignment(Has(control, kAlignCentre) ? Qt::AlignCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
    if (Has(control, kDigitsOnly)) {
        edit->setValidator(new DigitsValidator(edit));
    }
    return edit;
}

QWidget* MakeLabel(const ControlTemplate& control, QDialog& dialog) {
    auto* label = new QLabel(Text(control), &dialog);
    // Texts such as paths and device names are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    const Qt::Alignment horizontal = Has(control, kAlignCentre) ? Qt::AlignHCenter : Qt::AlignLeft;
    const Qt::Alignment vertical =
        Has(control, kCentreVertically) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(horizontal | vertical);
    if (Has(control, kSunken)) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        // A few pixels in, not half a letter as a framed QLabel would put it.
        label->setIndent(kSunkenTextIndent);
    }
    return label;
}

QWidget* MakeFramePlaceholder(const ControlTemplate&, QDialog& dialog) {
    auto* frame = new QFrame(&dialog);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(palette);
    return frame;
}

QWidget* MakeUpDown(const ControlTemplate& control, QDialog& dialog) {
    auto* upDown = new UpDownControl(&dialog);
    upDown->SetWrap(Has(control, kWrap));
    return upDown;
}

QWidget* MakeIcon(const ControlTemplate& control, QDialog& dialog) {
    auto* label = new QLabel(&dialog);
    label->setPixmap(LoadIcon(control.resourceId).pixmap(kIconSize, kIconSize));
    return label;
}

QWidget* MakeControl(const ControlTemplate& control, QDialog& dialog) {
    switch (control.kind) {
        case ControlKind::PushButton:
            return MakePushButton(control, dialog);
        case ControlKind::GroupBox:
            return MakeGroupBox(control, dialog);
        case ControlKind::DropDownList:
            return MakeDropDownList(control, dialog);
        case ControlKind::ProgressBar:
            return MakeProgressBar(control, dialog);
        case ControlKind::Edit:
            return MakeEdit(control, dialog);
        case ControlKind::Label:
            return MakeLabel(control, dialog);
        case ControlKind::FramePlaceholder:
            return MakeFramePlaceholder(control, dialog);
        case ControlKind::UpDown:
            return MakeUpDown(control, dialog);
        case ControlKind::Icon:
            return MakeIcon(control, dialog);
    }
    return new QWidget(&dialog);
}

// A drop-down list's template height includes its open list; closed it is as high as the
// font makes it. An icon control takes its icon's size.
QRect PlacedRect(const ControlTemplate& control, QWidget& widget, const DialogBaseUnits& units) {
    QRect rect = units.ToPixels(control.rect);
    if (control.kind == ControlKind::DropDownList) {
        rect.setHeight(widget.sizeHint().height());
    } else if (control.kind == ControlKind::Icon) {
        rect.setSize({kIconSize, kIconSize});
    }
    return rect;
}

// The up-down takes the control before it as its buddy, sits at the buddy's right edge as
// high as the buddy, and the buddy gives up that width.
void AttachUpDown(const ControlTemplate& control, UpDownControl& upDown, QWidget* previous) {
    auto* buddy = qobject_cast<QLineEdit*>(previous);
    if (!Has(control, kAutoBuddy) || buddy == nullptr) {
        return;
    }
    upDown.SetBuddy(Has(control, kBuddyInteger) ? buddy : nullptr, Has(control, kArrowKeys));
    if (Has(control, kAlignRight)) {
        QRect buddyRect = buddy->geometry();
        const int width = upDown.width();
        buddyRect.setWidth(buddyRect.width() - width);
        buddy->setGeometry(buddyRect);
        upDown.setGeometry(buddyRect.right() + 1, buddyRect.top(), width, buddyRect.height());
    }
}

// Items go in as the initialisation data lists them; a sorted list files each in its place.
void AddComboItem(QComboBox& combo, const QString& text, bool sorted) {
    int index = combo.count();
    if (sorted) {
        index = 0;
        while (index < combo.count() &&
               QString::compare(combo.itemText(index), text, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    combo.insertItem(index, text);
}

const ControlTemplate* FindControl(const DialogTemplate& dialogTemplate, int id) {
    for (const ControlTemplate& control : dialogTemplate.controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

}  // namespace

DialogControls::DialogControls(std::map<int, QWidget*> controls, QWidget* firstTabStop,
                               DialogBaseUnits units)
    : m_controls(std::move(controls)), m_firstTabStop(firstTabStop), m_units(units) {}

QWidget* DialogControls::Item(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void DialogControls::Replace(int id, QWidget* replacement) {
    QWidget* original = Item(id);
    if (original == nullptr || replacement == nullptr) {
        return;
    }
    replacement->setProperty(kControlIdProperty, id);
    replacement->setVisible(!original->isHidden());
    replacement->setEnabled(original->isEnabled());
    replacement->stackUnder(original);
    m_controls[id] = replacement;
    delete original;
}

DialogControls BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QFont font = DialogFontFor(dialogTemplate.font);
    dialog.setFont(font);
    dialog.setWindowTitle(QtText(dialogTemplate.caption));
    const DialogBaseUnits units = DialogBaseUnits::ForFont(font);
    dialog.setFixedSize(units.ToPixelsX(dialogTemplate.width),
                        units.ToPixelsY(dialogTemplate.height));

    std::map<int, QWidget*> byId;
    QWidget* previous = nullptr;
    QWidget* firstTabStop = nullptr;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, dialog);
        widget->setProperty(kControlIdProperty, control.id);
        widget->setGeometry(PlacedRect(control, *widget, units));
        widget->setFocusPolicy(Has(control, kTabStop)                 ? Qt::StrongFocus
                               : widget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus
                                                                      : Qt::ClickFocus);
        if (auto* upDown = qobject_cast<UpDownControl*>(widget)) {
            AttachUpDown(control, *upDown, previous);
        }
        widget->setEnabled(!Has(control, kDisabled));
        widget->setVisible(!Has(control, kHidden));
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();
        }
        if (Has(control, kTabStop)) {
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            } else {
                firstTabStop = widget;
            }
            previousTabStop = widget;
        }
        if (control.id != kUnnamedControl) {
            byId[control.id] = widget;
        }
        previous = widget;
    }

    for (const ComboInitData& init : dialogTemplate.comboInit) {
        const auto found = byId.find(init.controlId);
        auto* combo = found == byId.end() ? nullptr : qobject_cast<QComboBox*>(found->second);
        const ControlTemplate* control = FindControl(dialogTemplate, init.controlId);
        if (combo == nullptr || control == nullptr) {
            continue;
        }
        for (const std::string_view item : init.items) {
            AddComboItem(*combo, QtText(item), Has(*control, kSorted));
        }
        // Filling a list selects nothing; the owner chooses the selection.
        combo->setCurrentIndex(-1);
    }
    return DialogControls(std::move(byId), firstTabStop, units);
}
