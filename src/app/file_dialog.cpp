/*
 * Connects the framework's file chooser to QFileDialog. install_file_dialogs registers a callback
 * that opens one modal dialog per request, choosing save or open behaviour from the request's mode
 * and converting its filter with dialog_filter. The callback returns the first selected path, or
 * an empty optional when the dialog is cancelled or nothing is selected.
 */
#include "app/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "framework/file_chooser.h"

namespace app {

QString dialog_filter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    // Walks description/pattern pairs and drops a trailing description that has no pattern.
    // "Scenes|*.ifs;*.3ds" becomes "Scenes (*.ifs *.3ds)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        entries << (description.contains('(') ? description
                                              : description + " (" + patterns.simplified() + ")");
    }
    return entries.join(";;");
}

void install_file_dialogs() {
    framework::set_file_chooser([](const framework::FileChooserRequest& request) {
        // The active window is the parent, so the dialog opens over whichever window asked.
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
        const bool save = request.mode == framework::FileChooserMode::save;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(dialog_filter(request.filter));
        if (!request.default_extension.empty())
            dialog.setDefaultSuffix(QString::fromStdString(request.default_extension));
        // An initial name that is only a pattern ("*.ifs") is already the filter's job.
        if (!request.initial_name.empty() && request.initial_name.find('*') == std::string::npos)
            dialog.selectFile(QString::fromStdString(request.initial_name));
        std::optional<std::string> chosen;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first().toStdString();
        return chosen;
    });
}

}  // namespace app
