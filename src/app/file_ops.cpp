/*
 * Creates, copies and deletes files and folder trees for a merge run, turning a failed operation
 * into an EMergeError that names the path. The tree functions strip trailing separators and then
 * recurse, deleting links as links but copying what they point to. Nothing is rolled back: an
 * exception halfway leaves the part already copied or deleted as it is.
 */
#include "file_ops.h"

#include "merge_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QString NoTrailingSeparator(const QString& path) {
    QString p = path;
    // Stops at one character so that the root "/" survives. The stripping matters for links:
    // "link/" would mean the folder behind the link, not the link itself.
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

void RemoveEntry(const QFileInfo& info) {
    // A link to a folder goes to the file branch below, so the link is removed and the contents of
    // its target stay untouched.
    if (info.isDir() && !info.isSymLink()) {
        QDir dir(info.absoluteFilePath());
        // Hidden and System bring in dot files and dangling links; any entry left out here would
        // make the rmdir below fail, as it removes empty folders only.
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            RemoveEntry(entry);
        if (!QDir().rmdir(info.absoluteFilePath()))
            throw EMergeError(QStringLiteral("Не удаётся удалить папку %1").arg(QDir::toNativeSeparators(info.absoluteFilePath())));
        return;
    }
    QFile file(info.absoluteFilePath());
    if (!file.remove()) {
        // A read-only file is removed on Windows only after its write bit is set.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        if (!file.remove())
            throw EMergeError(QStringLiteral("Не удаётся удалить файл %1: %2")
                                  .arg(QDir::toNativeSeparators(info.absoluteFilePath()), file.errorString()));
    }
}

void CopyEntries(const QString& from, const QString& to, QSet<QString>& visiting) {
    const QString canonical = QFileInfo(from).canonicalFilePath();
    // visiting holds the real paths of the folders on the current chain of calls, so a link back
    // to one of its parents ends here instead of recursing forever. The path is taken out again at
    // the end, which lets two sibling links to one folder both be copied.
    if (visiting.contains(canonical))
        return;
    visiting.insert(canonical);
    ForceFolder(to);
    const auto entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                  QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + Sep() + entry.fileName();
        if (entry.isDir())
            CopyEntries(entry.absoluteFilePath(), target, visiting);
        else if (entry.exists())  // a dangling link has nothing to copy
            CopyFileReplacing(entry.absoluteFilePath(), target);
    }
    visiting.remove(canonical);
}

}  // namespace

QString Sep() {
    return QString(QDir::separator());
}

void ForceFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw EMergeError(QStringLiteral("Не удаётся создать папку %1").arg(path));
}

void RemoveTree(const QString& path) {
    const QFileInfo info(NoTrailingSeparator(path));
    if (!info.exists() && !info.isSymLink())
        return;
    RemoveEntry(info);
}

void CopyTree(const QString& from, const QString& to) {
    QSet<QString> visiting;
    CopyEntries(NoTrailingSeparator(from), NoTrailingSeparator(to), visiting);
}

void CopyFileReplacing(const QString& from, const QString& to) {
    const QFileInfo target(to);
    // QFile::copy refuses to overwrite, so the old target goes first. from and to must therefore
    // be different files. A dangling link does not count as existing but still occupies the name,
    // hence the second test.
    if ((target.exists() || target.isSymLink()) && !QFile::remove(to)) {
        QFile file(to);
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        if (!file.remove())
            throw EMergeError(QStringLiteral("Не удаётся заменить файл %1: %2").arg(to, file.errorString()));
    }
    QFile source(from);
    if (!source.copy(to))
        throw EMergeError(QStringLiteral("Не удаётся скопировать файл %1 в %2: %3").arg(from, to, source.errorString()));
    // The copy is ours to change later in the run, whatever the source's permissions were.
    QFile copy(to);
    copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

void DeleteFileIfExists(const QString& path) {
    const QFileInfo info(path);
    // A missing file is no error, while a dangling link is still removed.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw EMergeError(QStringLiteral("Не удаётся удалить файл %1: %2").arg(path, file.errorString()));
}
