#include "common/file_ops.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/text_file.h"
#include "run/merge_run.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

void WriteEmptyDestination(IRunUi& Ui, const QString& root, const QString& mapId) {
    Ui.Log(QStringLiteral("Создание пустых локальных настроек..."));
    CheckWritesStayInside(root, paths::DestServer());
    CheckWritesStayInside(root, paths::DestScada());
    const QString server = root + paths::DestServer();
    ForceFolder(server);
    WriteTemplate(Ui, QStringLiteral("HWL"), server + QStringLiteral("hwlayer.conf"));
    WriteTemplate(Ui, QStringLiteral("VIRM"), server + QStringLiteral("virm2m.conf"));
    WriteTemplate(Ui, QStringLiteral("IPRS"), server + QStringLiteral("iprslayer.conf"));
    const QString scada = root + paths::DestScada();
    ForceFolder(scada);
    WriteTemplate(Ui, QStringLiteral("MAP"), scada + QStringLiteral("map.conf"), mapId.isEmpty() ? NewGuid() : mapId);
    WriteTemplate(Ui, QStringLiteral("OPC"), scada + QStringLiteral("opcclient.conf"));
    Ui.Log(QStringLiteral("Ok"));
}

}  // namespace

bool CheckSettings(const QString& FolderName, bool chkEmptyLocal, IRunUi& Ui, const QString& NewMapID) {
    const QString root = FolderName;
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    if (chkEmptyLocal)
        WriteEmptyDestination(Ui, root, NewMapID);

    Log(QStringLiteral("Проверка настроек..."));
    for (const QString& folder : paths::InputFolders())
        if (!QFileInfo(root + folder).isDir())
            throw EMergeError(QStringLiteral("Папка не существует: ") + ShownPath(root + folder));
    CheckWritesStayInside(root, paths::SourceScada());
    CheckWritesStayInside(root, paths::SourceServer());

    const QString destServer = root + paths::DestServer();
    const QString sourceServer = root + paths::SourceServer();
    CheckFileExists(destServer + QStringLiteral("hwlayer.conf"));
    CheckFileExists(destServer + QStringLiteral("virm2m.conf"));
    CheckFileExists(sourceServer + QStringLiteral("hwlayer.conf"));
    CheckFileExists(sourceServer + QStringLiteral("virm2m.conf"));

    const auto isFile = [](const QString& path) { return QFileInfo(path).isFile(); };
    bool FIgnoreGLORIP = !isFile(destServer + QStringLiteral("iprslayer.conf"));
    if (FIgnoreGLORIP || !isFile(sourceServer + QStringLiteral("iprslayer.conf"))) {
        const QString side = FIgnoreGLORIP ? QStringLiteral("[КУДА]") : QStringLiteral("[ОТКУДА]");
        const QString question =
            QStringLiteral("Отсутствует файл настроек ГЛОР-IP или настройки ЛУВЕРТ.SCADA %1 версии < 2.3.1").arg(side) +
            QStringLiteral("\r\nПродолжить? \r\n(Настройки ГЛОР-IP, RS-концентраторов не будут перенесены)");
        if (!Ui.Confirm(TQuestion::MissingConcentrators, side, question, TDialogIcon::Error))
            throw EMergeError(QStringLiteral("Ошибка настроек ГЛОР-IP"));
        FIgnoreGLORIP = true;
    }

    CheckFileExists(root + paths::DestScada() + QStringLiteral("map.conf"));
    CheckFileExists(root + paths::DestScada() + QStringLiteral("opcclient.conf"));
    CheckFileExists(root + paths::SourceScada() + QStringLiteral("map.conf"));
    CheckFileExists(root + paths::SourceScada() + QStringLiteral("opcclient.conf"));
    // Every destination file ends up in the result and the source's SCADA files are always read:
    // a damaged one is named now, by its own path, before any copy of it exists or any dialog
    // has been answered. The source's server files are read, and judged, only when needed.
    for (const QString& name : {QStringLiteral("hwlayer.conf"), QStringLiteral("virm2m.conf"),
                                QStringLiteral("iprslayer.conf")})
        if (isFile(destServer + name))
            CheckSettingsFileIsXml(destServer + name);
    for (const QString& folder : {paths::DestScada(), paths::SourceScada()})
        for (const QString& name : {QStringLiteral("map.conf"), QStringLiteral("opcclient.conf")})
            CheckSettingsFileIsXml(root + folder + name);
    Log(QStringLiteral("Ok"));

    const QString result = root + paths::Result();
    if (QFileInfo(result).isDir()) {
        Log(QStringLiteral("Удаляем tmp-файлы: ") + ShownPath(result));
        RemoveTree(result);
        Log(QStringLiteral("Ok"));
    }
    Log(QStringLiteral("Копируем настройки %1 в папку: ").arg(QStringLiteral("[КУДА]")) + ShownPath(result));
    CopyTree(root + paths::Dest(), result);
    Log(QStringLiteral("Ok"));
    return FIgnoreGLORIP;
}
