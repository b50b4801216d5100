// SPDX-License-Identifier: MIT
#include "app/qt_dialog_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "app/qt_text.h"

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// "*.*" names every file where the list comes from, but only names with a dot here.
QString PatternsHere(const std::string& patterns) {
    QStringList here;
    for (const QString& pattern : QtText(patterns).split(u';', Qt::SkipEmptyParts)) {
        here << (pattern.trimmed() == u"*.*" ? QStringLiteral("*") : pattern.trimmed());
    }
    return here.join(u' ');
}

// Qt reads a filter's patterns from its last parentheses and, with the details hidden, shows
// the text before them, so the list shows the filter texts exactly as they are written.
QStringList NameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    for (const FileFilter& filter : filters) {
        names << QtText(filter.text) + " (" + PatternsHere(filter.pattern) + ")";
    }
    return names;
}

}  // namespace

void QtDialogPrompts::MessageBox(QWidget* owner, const std::string& text,
                                 const std::string& caption, MessageIcon icon) {
    QMessageBox box(BoxIcon(icon), QtText(caption), QtText(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> QtDialogPrompts::OpenFile(QWidget* owner,
                                                     const OpenFileRequest& request) {
    QFileDialog dialog(owner, QtText(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog on every desktop, so the file-type list reads as written.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    const QStringList filters = NameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.selectNameFilter(filters.front());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return StdText(dialog.selectedFiles().front());
}
