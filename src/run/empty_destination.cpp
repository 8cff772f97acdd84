/*
 * Fills the destination's server and SCADA folders with blank settings taken from Qt resource
 * templates, and tells beforehand which backups that would make. WriteEmptyDestination sends each
 * settings file through WriteTemplate, which copies aside what is not blank yet and then
 * overwrites it. PlannedBackups writes nothing but asks the same IsEmptyTemplate and
 * FreeBackupName, so its list agrees with a later write as long as the folders do not change in
 * between.
 */
#include "run/empty_destination.h"

#include "common/file_ops.h"
#include "common/working_copies.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/file_io.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    // The read is bounded, so a huge settings file is not loaded just to be compared. The extra
    // bytes leave room for the identifier that replaces %s in the map; for the other files a
    // single byte beyond the template already makes the comparison fail.
    const QByteArray bytes = file.read(templateBytes.size() + 200);
    if (!isMap)
        return bytes == templateBytes;
    if (DetectTextFormat(bytes) != kTemplateFormat || !file.atEnd())
        return false;
    try {
        const QString text = DecodeText(bytes, kTemplateFormat, fileName);
        // The pieces around %s are escaped and rejoined with a pattern for any run without a
        // quote, so id="%s" matches id="AB-1" and also an id still holding %s. The match is
        // anchored: one changed character elsewhere makes the map count as real settings.
        QStringList parts = DecodeText(templateBytes, kTemplateFormat, fileName).split(QStringLiteral("%s"));
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        const QString pattern = parts.join(QStringLiteral("[^\"]*"));
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
    } catch (const EMergeError&) {
        // Text that cannot be decoded counts as real settings, so it gets a backup.
        return false;
    }
}

QString FreeBackupName(const QString& fileName) {
    QString name = fileName + QStringLiteral(".bak");
    // Tries x.bak, x.1.bak, x.2.bak and so on. QFileInfo::exists follows links and is false for a
    // dangling one, hence the separate symlink test that treats such a name as taken.
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = fileName + QStringLiteral(".%1.bak").arg(n);
    return name;
}

// A null mapId, the default, means the file is not the map: it is compared byte for byte and gets
// no identifier. The caller must therefore pass a non-null id for the map.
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
        RewriteSettingsFile(fileName, {TChange{QStringLiteral("%s"), mapId, 0}}, {{QStringLiteral("%s"), mapId}}, {},
                            [&Ui](const QString& line) { Ui.Log(line); });
}

}  // namespace

void WriteEmptyDestination(IRunUi& Ui, const TWorkspace& files, const QString& mapId) {
    Ui.Log(QStringLiteral("Создание пустых локальных настроек..."));
    // Both folders are checked before anything is created, so a failure on the second leaves the
    // first untouched too.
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

QStringList PlannedBackups(const TWorkspace& files) {
    // Keep these rows in step with the WriteTemplate calls above, in the same order, or the
    // announced backups will differ from the ones made.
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

