#include "run/settings_check.h"

#include "common/file_ops.h"
#include "common/working_copies.h"
#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/text_file.h"

#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>

namespace {

QByteArray TemplateBytes(const QString& resource) {
    QFile file(QStringLiteral(":/templates/") + resource);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не найден шаблон %1").arg(resource));
    return file.readAll();
}

// An existing file that is already the empty template (the map with any identifier)
// needs no backup.
bool IsEmptyTemplate(const QString& fileName, const QByteArray& templateBytes, bool isMap) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(templateBytes.size() + 200);
    if (!isMap)
        return bytes == templateBytes;
    if (DetectTextFormat(bytes) != kTemplateFormat || !file.atEnd())
        return false;
    try {
        const QString text = DecodeText(bytes, kTemplateFormat, fileName);
        QStringList parts = DecodeText(templateBytes, kTemplateFormat, fileName).split(QStringLiteral("%s"));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        const QString pattern = parts.join(QStringLiteral("[^\"]*"));
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
    } catch (const EMergeError&) {
        return false;
    }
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

QString FreeBackupName(const QString& fileName) {
    QString name = fileName + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = fileName + QStringLiteral(".%1.bak").arg(n);
    return name;
}

void WriteTemplate(IRunUi& Ui, const QString& resource, const QString& fileName, const QString& mapId = {}) {
    const QByteArray bytes = TemplateBytes(resource);
    const QFileInfo existing(fileName);
    if (existing.exists() && existing.isFile() && !IsEmptyTemplate(fileName, bytes, !mapId.isNull())) {
        const QString backup = FreeBackupName(fileName);
        CopyFileReplacing(fileName, backup);
        Ui.Log(QStringLiteral("Сохранена копия: ") + ShownPath(backup));
    }
    WriteFileBytes(fileName, bytes);
    if (!mapId.isNull())
        ApplyChanges(fileName, {TChange{QStringLiteral("%s"), mapId, 0}}, [&Ui](const QString& line) { Ui.Log(line); });
}

void WriteEmptyDestination(IRunUi& Ui, const TWorkspace& files, const QString& mapId) {
    Ui.Log(QStringLiteral("Создание пустых локальных настроек..."));
    CheckWritesStayInside(files.Root(), TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server));
    CheckWritesStayInside(files.Root(), TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada));
    ForceFolder(files.Folder(TSide::Destination, TSubsystem::Server));
    WriteTemplate(Ui, QStringLiteral("HWL"), files.Input(TSide::Destination, TSettingsKind::HwLayer));
    WriteTemplate(Ui, QStringLiteral("VIRM"), files.Input(TSide::Destination, TSettingsKind::Virm2m));
    WriteTemplate(Ui, QStringLiteral("IPRS"), files.Input(TSide::Destination, TSettingsKind::IprsLayer));
    ForceFolder(files.Folder(TSide::Destination, TSubsystem::Scada));
    WriteTemplate(Ui, QStringLiteral("MAP"), files.Input(TSide::Destination, TSettingsKind::Map),
                  mapId.isEmpty() ? NewGuid() : mapId);
    WriteTemplate(Ui, QStringLiteral("OPC"), files.Input(TSide::Destination, TSettingsKind::OpcClient));
    Ui.Log(QStringLiteral("Ok"));
}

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

QStringList PlannedBackups(const TWorkspace& files) {
    const struct {
        const char* resource;
        TSettingsKind kind;
    } written[] = {{"HWL", TSettingsKind::HwLayer}, {"VIRM", TSettingsKind::Virm2m}, {"IPRS", TSettingsKind::IprsLayer},
                   {"MAP", TSettingsKind::Map}, {"OPC", TSettingsKind::OpcClient}};
    QStringList backups;
    for (const auto& w : written) {
        const QString fileName = files.Input(TSide::Destination, w.kind);
        const QFileInfo existing(fileName);
        if (existing.exists() && existing.isFile() &&
            !IsEmptyTemplate(fileName, TemplateBytes(QString::fromLatin1(w.resource)), w.kind == TSettingsKind::Map))
            backups << FreeBackupName(fileName);
    }
    return backups;
}

QString NewGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

TSettingsCheck CheckSettings(const TWorkspace& files, const TMergeOptions& options, IRunUi& Ui) {
    const QString& root = files.Root();
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    if (options.EmptyDestination)
        WriteEmptyDestination(Ui, files, options.EmptyMapID);

    Log(QStringLiteral("Проверка настроек..."));
    // A root that is not there is named itself, not as the first input folder below it.
    if (!root.isEmpty() && !QFileInfo(root).isDir())
        throw EMergeError(QStringLiteral("Папка не существует: ") + ShownPath(QDir::cleanPath(root)));
    for (const QString& folder : TWorkspace::InputFolders())
        if (!QFileInfo(root + folder).isDir())
            throw EMergeError(QStringLiteral("Папка не существует: ") + ShownPath(root + folder));
    CheckWritesStayInside(root, TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada));
    CheckWritesStayInside(root, TWorkspace::InputFolder(TSide::Source, TSubsystem::Server));

    for (const TSide side : {TSide::Destination, TSide::Source})
        for (const TSettingsKind kind : {TSettingsKind::HwLayer, TSettingsKind::Virm2m})
            CheckFileExists(files.Input(side, kind));

    const auto isFile = [](const QString& path) { return QFileInfo(path).isFile(); };
    TSettingsCheck found;
    found.SkipConcentrators = !isFile(files.Input(TSide::Destination, TSettingsKind::IprsLayer));
    if (found.SkipConcentrators || !isFile(files.Input(TSide::Source, TSettingsKind::IprsLayer))) {
        const QString side = SideTitle(found.SkipConcentrators ? TSide::Destination : TSide::Source);
        const QString question =
            QStringLiteral("Отсутствует файл настроек ГЛОР-IP или настройки ЛУВЕРТ.SCADA %1 версии < 2.3.1").arg(side) +
            QStringLiteral("\r\nПродолжить? \r\n(Настройки ГЛОР-IP, RS-концентраторов не будут перенесены)");
        if (!Ui.Confirm(TQuestion::MissingConcentrators, side, question, TDialogIcon::Error))
            throw EMergeError(QStringLiteral("Ошибка настроек ГЛОР-IP"));
        found.SkipConcentrators = true;
    }

    for (const TSide side : {TSide::Destination, TSide::Source})
        for (const TSettingsKind kind : {TSettingsKind::Map, TSettingsKind::OpcClient})
            CheckFileExists(files.Input(side, kind));
    // Every destination file ends up in the result and the source's SCADA files are always read:
    // a damaged one is named now, by its own path, before any copy of it exists or any dialog
    // has been answered. The source's server files are read, and judged, only when needed.
    for (const TSettingsKind kind : {TSettingsKind::HwLayer, TSettingsKind::Virm2m, TSettingsKind::IprsLayer})
        if (isFile(files.Input(TSide::Destination, kind)))
            CheckSettingsFileIsXml(files.Input(TSide::Destination, kind), kind);
    for (const TSide side : {TSide::Destination, TSide::Source})
        for (const TSettingsKind kind : {TSettingsKind::Map, TSettingsKind::OpcClient}) {
            const QString file = files.Input(side, kind);
            if (side == TSide::Destination || kind != TSettingsKind::Map) {
                CheckSettingsFileIsXml(file, kind);
                continue;
            }
            // The source's map is read here once: its working copy's first step takes the text.
            TFileText text = TFileText::Read(file);
            CheckSettingsTextIsXml(text.Text(), file, kind);
            files.Kept().Keep(file, std::move(text));
        }
    Log(QStringLiteral("Ok"));

    const QString result = files.ResultFolder();
    if (QFileInfo(result).isDir() && options.TrashOldResult) {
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
    return found;
}
