#include "common/file_ops.h"

#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QString NoTrailingSeparator(const QString& path) {
    QString p = path;
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

// A link to a folder: a symbolic link, or on Windows a junction as well (which Qt does not call a
// link). Removing one removes the link, never what it leads to.
bool IsFolderLink(const QFileInfo& info) {
    return info.isDir() && (info.isSymLink() || info.isJunction());
}

void RemoveEntry(const QFileInfo& info) {
    if (info.isDir() && !IsFolderLink(info)) {
        QDir dir(info.absoluteFilePath());
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            RemoveEntry(entry);
        if (!QDir().rmdir(info.absoluteFilePath()))
            throw EMergeError(QStringLiteral("Не удаётся удалить папку %1").arg(ShownPath(info.absoluteFilePath())));
        return;
    }
    QFile file(info.absoluteFilePath());
    if (IsFolderLink(info) && QDir().rmdir(info.absoluteFilePath()))
        return;  // Windows removes a folder link as a folder (rmdir never follows a link)
    if (!file.remove()) {
        // A read-only file is removed on Windows only after its write bit is set.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        if (!file.remove())
            throw EMergeError(QStringLiteral("Не удаётся удалить файл %1: %2")
                                  .arg(ShownPath(info.absoluteFilePath()), file.errorString()));
    }
}

// Whether Folder is Target or holds it (canonical paths).
bool Holds(const QString& folder, const QString& target) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return target.compare(folder, cs) == 0 ||
           target.startsWith(folder.endsWith(u'/') ? folder : folder + u'/', cs);
}

// top: the canonical path of the copy's top folder. A folder link that leads to the copy itself, or
// to a folder holding it (the settings root, "/"), would copy the copy into itself without end.
void CopyEntries(const QString& from, const QString& to, const QString& top, QSet<QString>& visiting) {
    const QString canonical = QFileInfo(from).canonicalFilePath();
    if (visiting.contains(canonical) || (!canonical.isEmpty() && Holds(canonical, top)))
        return;
    visiting.insert(canonical);
    ForceFolder(to);
    const auto entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                  QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            CopyEntries(entry.absoluteFilePath(), target, top, visiting);
        else if (entry.exists())  // a dangling link has nothing to copy
            CopyFileReplacing(entry.absoluteFilePath(), target);
    }
    visiting.remove(canonical);
}

}  // namespace

bool LiesIn(const QString& path, const QString& folder) {
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalFolder.isEmpty() && Holds(canonicalFolder, canonicalPath);
}

void ForceFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw EMergeError(QStringLiteral("Не удаётся создать папку %1").arg(ShownPath(path)));
}

void RemoveTree(const QString& path) {
    const QFileInfo info(NoTrailingSeparator(path));
    if (!info.exists() && !info.isSymLink())
        return;
    RemoveEntry(info);
}

void CopyTree(const QString& from, const QString& to) {
    const QString target = NoTrailingSeparator(to);
    ForceFolder(target);
    QSet<QString> visiting;
    CopyEntries(NoTrailingSeparator(from), target, QFileInfo(target).canonicalFilePath(), visiting);
}

void CopyFileReplacing(const QString& from, const QString& to) {
    // Written like every settings file: whole and atomically, so that a run stopped halfway leaves
    // the old file or the new one, and a link at the target is replaced, never written through.
    const QFileInfo target(to);
    if (target.exists() && !target.isSymLink() && !target.isWritable()) {
        // A read-only file is replaced all the same (the atomic write refuses it otherwise).
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }
    CopyFileBytes(from, to);
}

void DeleteFileIfExists(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw EMergeError(QStringLiteral("Не удаётся удалить файл %1: %2").arg(ShownPath(path), file.errorString()));
}

// Working copies go into the source's folders and empty settings into the destination's: a folder
// that is a link out of the settings root would carry those writes outside it. Every part of the
// path that exists so far is checked, the folders still to be made included.
void CheckWritesStayInside(const QString& root, const QString& folder) {
    // An empty root is the current folder, as every path built on it is.
    const QString inside = root.isEmpty() ? QStringLiteral(".") : root;
    QString path = root;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += part;
        const QFileInfo info(path);
        if ((info.exists() || info.isSymLink()) && !LiesIn(path, inside))
            throw EMergeError(QStringLiteral("Папка находится вне папки настроек (ссылка): ") + ShownPath(path));
        path += u'/';
    }
}
