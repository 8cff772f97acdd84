/*
 * Brings the settings root into the form that plain concatenation of folder names relies on, and
 * creates the input folders below it.
 */
#include "common/settings_root.h"

#include "common/file_ops.h"
#include "common/workspace.h"
#include "documents/shown_path.h"

#include <QDir>


QString FixRoot(const QString& root) {
    const QString fixed = QDir::fromNativeSeparators(root);
    // Empty must stay empty: a "/" added here would mean the file system's root.
    if (fixed.isEmpty() || fixed.endsWith(u'/'))
        return fixed;
    return fixed + u'/';
}

void CreateFolderSkeleton(const QString& root, const TLogProc& Log) {
    Log(QString());
    Log(QStringLiteral("В каталоге создана структура папок настроек: ") + ShownPath(QStringLiteral("Настройки/")));
    for (const QString& folder : TWorkspace::InputFolders())
        ForceFolder(root + folder);
}
