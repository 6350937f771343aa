#pragma once
// Where the picture file of a render goes. It is named after the document: beside a saved
// document, as "<document name>.bmp"; for a document never saved, "untitled.bmp" in the
// working directory. A file of that name which this process did not write itself is never
// replaced: the name takes "-1", "-2", ... until it is free.

#include <QSet>
#include <QString>

namespace app {

QString render_output_path(const QString& document_path, const QString& working_directory,
                           const QSet<QString>& written_before);

}  // namespace app
