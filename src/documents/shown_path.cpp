/*
 * Turns inner paths into the form people read, through one separator held for the whole process.
 */
#include "documents/shown_path.h"

#include <QDir>

namespace {
QChar ShownSeparator = QDir::separator();
}  // namespace

QString ShownPath(const QString& path) {
    QString shown = path;
    return ShownSeparator == u'/' ? shown : shown.replace(u'/', ShownSeparator);
}

void SetShownSeparator(QChar separator) {
    ShownSeparator = separator;
}

QString ShownFileName(const QString& fileName) {
    static const QString kWorkingCopy = QStringLiteral(".tmp");
    // The suffix match is case-sensitive: with "/" as separator "a/b.tmp" becomes "a/b.conf",
    // while "a/b.TMP" stays.
    if (!fileName.endsWith(kWorkingCopy))
        return ShownPath(fileName);
    return ShownPath(fileName.chopped(kWorkingCopy.size()) + QStringLiteral(".conf"));
}
