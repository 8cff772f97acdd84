/*
 * Builds the path of every settings file from its side, half and kind, by concatenating pieces
 * that each end in "/". The kind alone decides the half, so callers of Input and Result never pass
 * one: the source's map becomes root + "Откуда/" + "Scada/Settings/" + "map.conf". The functions
 * only build text and do not touch the disk.
 */
#include "common/workspace.h"

#include "common/working_copies.h"

namespace {

QString Join(std::initializer_list<const char16_t*> parts) {
    QString path;
    // The separator follows the last part as well: "Scada" and "Settings" give "Scada/Settings/",
    // ready for a file name.
    for (const char16_t* part : parts)
        path += QString::fromUtf16(part) + u'/';
    return path;
}

QString HalfFolder(TSubsystem half) {
    return half == TSubsystem::Scada ? Join({u"Scada", u"Settings"}) : Join({u"Server", u"Settings"});
}

}  // namespace

QString SideTitle(TSide side) {
    return side == TSide::Destination ? QStringLiteral("[КУДА]") : QStringLiteral("[ОТКУДА]");
}

QString TWorkspace::FileName(TSettingsKind kind) {
    switch (kind) {
    case TSettingsKind::OpcClient: return QStringLiteral("opcclient.conf");
    case TSettingsKind::HwLayer: return QStringLiteral("hwlayer.conf");
    case TSettingsKind::Virm2m: return QStringLiteral("virm2m.conf");
    case TSettingsKind::IprsLayer: return QStringLiteral("iprslayer.conf");
    case TSettingsKind::Map: return QStringLiteral("map.conf");
    }
    return {};
}

TSubsystem TWorkspace::SubsystemOf(TSettingsKind kind) {
    // Any kind not named here falls to the server half, so a new SCADA kind has to be added to
    // this test.
    return kind == TSettingsKind::Map || kind == TSettingsKind::OpcClient ? TSubsystem::Scada : TSubsystem::Server;
}

QList<TSettingsKind> TWorkspace::AllKinds() {
    // KindOf searches this list; a kind left out of it would not be recognised by name.
    return {TSettingsKind::Map, TSettingsKind::OpcClient, TSettingsKind::HwLayer, TSettingsKind::Virm2m,
            TSettingsKind::IprsLayer};
}

std::optional<TSettingsKind> TWorkspace::KindOf(const QString& fileName) {
    // A path may come in the platform's form: on Windows with "\\".
    const QString name = fileName.mid(qMax(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\')) + 1);
    for (const TSettingsKind kind : AllKinds())
        if (name.compare(FileName(kind), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

QString TWorkspace::SideFolder(TSide side) {
    return side == TSide::Destination ? Join({u"Куда"}) : Join({u"Откуда"});
}

QString TWorkspace::InputFolder(TSide side, TSubsystem half) {
    return SideFolder(side) + HalfFolder(half);
}

QString TWorkspace::ResultFolderName() {
    return Join({u"КудаНовые"});
}

QString TWorkspace::ResultSubfolder(TSubsystem half) {
    return ResultFolderName() + HalfFolder(half);
}

QStringList TWorkspace::InputFolders() {
    return {InputFolder(TSide::Destination, TSubsystem::Scada), InputFolder(TSide::Destination, TSubsystem::Server),
            InputFolder(TSide::Source, TSubsystem::Scada), InputFolder(TSide::Source, TSubsystem::Server)};
}

QString TWorkspace::Input(TSide side, TSettingsKind kind) const {
    return Folder(side, SubsystemOf(kind)) + FileName(kind);
}

QString TWorkspace::WorkingCopy(TSettingsKind kind) const {
    // The extension is replaced, so the source's "map.conf" is worked on as "map.tmp" in the same
    // folder.
    return TempFileName(Input(TSide::Source, kind));
}

QString TWorkspace::Result(TSettingsKind kind) const {
    return ResultFolder(SubsystemOf(kind)) + FileName(kind);
}
