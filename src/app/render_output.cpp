/*
 * Chooses the picture path for a render, probing the file system for the first name that is free
 * or that this process wrote before.
 */
#include "app/render_output.h"

#include <QDir>
#include <QFileInfo>

namespace app {

QString render_output_path(const QString& document_path, const QString& working_directory,
                           const QSet<QString>& written_before) {
    QString directory = working_directory;
    QString base = "untitled";
    if (!document_path.isEmpty()) {
        const QFileInfo document(document_path);
        directory = document.absolutePath();
        if (!document.completeBaseName().isEmpty()) base = document.completeBaseName();
    }
    const QDir dir(directory);
    QString candidate = dir.absoluteFilePath(base + ".bmp");
    // Example: with scene.bmp and scene-1.bmp held by other files, scene-2.bmp is returned.
    for (int n = 1; QFileInfo::exists(candidate) && !written_before.contains(candidate); ++n)
        candidate = dir.absoluteFilePath(QString("%1-%2.bmp").arg(base).arg(n));
    return candidate;
}

}  // namespace app
