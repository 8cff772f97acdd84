#include "run/settings_check.h"

#include "common/file_ops.h"
#include "common/working_copies.h"
#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/shown_path.h"

#include <QDir>
#include <QFileInfo>

TSettingsCheck CheckSettings(const TWorkspace& files, IRunUi& Ui) {
    const QString& root = files.Root();
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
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
    // has been answered. The source's server files are read, and checked, only when needed. Both
    // maps are read here once and handed on: the result's is a byte copy of the destination's.
    for (const TSettingsKind kind : {TSettingsKind::HwLayer, TSettingsKind::Virm2m, TSettingsKind::IprsLayer})
        if (isFile(files.Input(TSide::Destination, kind)))
            CheckSettingsFileIsXml(files.Input(TSide::Destination, kind), kind);
    found.Maps.Result = ReadCheckedSettingsText(files.Input(TSide::Destination, TSettingsKind::Map), TSettingsKind::Map);
    CheckSettingsFileIsXml(files.Input(TSide::Destination, TSettingsKind::OpcClient), TSettingsKind::OpcClient);
    found.Maps.Source = ReadCheckedSettingsText(files.Input(TSide::Source, TSettingsKind::Map), TSettingsKind::Map);
    CheckSettingsFileIsXml(files.Input(TSide::Source, TSettingsKind::OpcClient), TSettingsKind::OpcClient);
    Log(QStringLiteral("Ok"));
    return found;
}
