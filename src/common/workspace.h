#pragma once

#include "documents/settings_files.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The two workstations of a merge.
enum class TSide {
    Destination,  // "Куда": the workstation that receives the settings
    Source,       // "Откуда": the workstation they come from
};

// "[КУДА]" or "[ОТКУДА]", as the protocol names a side.
QString SideTitle(TSide side);

// The two halves of a workstation's settings.
enum class TSubsystem {
    Scada,   // "Scada/Settings": the OPC server list and the map
    Server,  // "Server/Settings": the OPC server's devices
};

// Every file of one run, by role: the inputs of both sides, the source's working copies and the
// result. Paths use "/" and start with the settings root (fixed: empty or ending in "/").
// No other place of the program spells a settings file's name.
class TWorkspace {
public:
    explicit TWorkspace(QString root = {}) : FRoot(std::move(root)) {}

    const QString& Root() const { return FRoot; }

    // The file's name in its folder ("map.conf"), and the half of the settings that holds it.
    static QString FileName(TSettingsKind kind);
    static TSubsystem SubsystemOf(TSettingsKind kind);
    // Every kind, the SCADA's files first.
    static QList<TSettingsKind> AllKinds();
    // The kind a file's name calls for, whatever the case; none for other names.
    static std::optional<TSettingsKind> KindOf(const QString& fileName);

    // Relative to the root, each ending in "/".
    static QString SideFolder(TSide side);                      // "Куда/"
    static QString InputFolder(TSide side, TSubsystem half);    // "Куда/Scada/Settings/"
    static QString ResultFolderName();                          // "КудаНовые/"
    static QString ResultSubfolder(TSubsystem half);            // "КудаНовые/Scada/Settings/"
    // The four input folders in their fixed order: the destination's, then the source's.
    static QStringList InputFolders();

    QString Folder(TSide side) const { return FRoot + SideFolder(side); }
    QString Folder(TSide side, TSubsystem half) const { return FRoot + InputFolder(side, half); }
    QString ResultFolder() const { return FRoot + ResultFolderName(); }
    QString ResultFolder(TSubsystem half) const { return FRoot + ResultSubfolder(half); }

    // A side's settings file as it stands in the input folders.
    QString Input(TSide side, TSettingsKind kind) const;
    // The source file's working copy beside it: the run changes it, never the input itself.
    QString WorkingCopy(TSettingsKind kind) const;
    // The file of that kind in the result "КудаНовые".
    QString Result(TSettingsKind kind) const;

private:
    QString FRoot;
};
