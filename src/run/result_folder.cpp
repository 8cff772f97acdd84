#include "run/result_folder.h"

#include "common/file_ops.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {

// Whether the system's trash can take the folder. On the free desktops the trash is a folder
// of the person's data folder on the same drive; where it cannot be made, Qt would put the
// folder beside the current one, outside the settings root, so it is not asked then.
bool TrashTakes(const QString& folder) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(folder);
    return true;
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        return false;
    const QString trash = data + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    return QStorageInfo(trash) == QStorageInfo(folder);
#endif
}

// "КудаНовые (прежняя 2026-12-15 14-05-09)" in the root, with a number when that is taken too.
QString KeptResultName(const TWorkspace& files) {
    const QString base = QDir::cleanPath(files.ResultFolder()) +
                         QStringLiteral(" (прежняя %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    QString name = base + u')';
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QStringLiteral(" %1)").arg(n);
    return name;
}

}  // namespace

void PrepareResultFolder(const TWorkspace& files, bool TrashOldResult, IRunUi& Ui) {
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    const QString result = files.ResultFolder();
    if (QFileInfo(result).isDir() && TrashOldResult) {
        Log(QStringLiteral("Перемещаем в корзину прежнюю папку: ") + ShownPath(result));
        if (!TrashTakes(result) || !QFile::moveToTrash(result)) {
            // No trash there (a network drive, say): the folder stays in the root under another name.
            const QString kept = KeptResultName(files);
            if (!QDir().rename(QDir::cleanPath(result), kept))
                throw EMergeError(QStringLiteral("Прежнюю папку %1 не удалось ни переместить в корзину, ни переименовать; "
                                                 "удалите или переименуйте её и запустите снова")
                                      .arg(ShownPath(result)));
            Log(QStringLiteral("Корзина недоступна, прежняя папка сохранена как: ") + ShownPath(kept));
        }
        Log(QStringLiteral("Ok"));
    } else if (QFileInfo(result).isDir()) {
        Log(QStringLiteral("Удаляем tmp-файлы: ") + ShownPath(result));
        RemoveTree(result);
        Log(QStringLiteral("Ok"));
    }
    Log(QStringLiteral("Копируем настройки %1 в папку: ").arg(SideTitle(TSide::Destination)) + ShownPath(result));
    CopyTree(files.Folder(TSide::Destination), result);
    Log(QStringLiteral("Ok"));
}
