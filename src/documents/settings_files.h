#pragma once

#include "documents/settings_text.h"

#include <QString>
#include <QStringView>

// The five settings files of a workstation, by what they hold. Their names on disk belong to the
// run's workspace (common/workspace.h); the documents know them by kind.
enum class TSettingsKind {
    OpcClient,  // the SCADA's OPC server list
    HwLayer,    // the OPC server's devices
    Virm2m,     // its networked controllers
    IprsLayer,  // its ГЛОР-IP and RS concentrators
    Map,        // the SCADA's graphical map
};

// Loads a settings file with the typed loader of its kind; throws EMergeError naming the file
// when it does not load.
void CheckSettingsFileLoads(const QString& fileName, TSettingsKind kind);

// Validates a settings file as its loader would (well-formed XML, the root its kind calls for) in
// one streamed pass, without building a tree. Throws EMergeError naming the file.
void CheckSettingsFileIsXml(const QString& fileName, TSettingsKind kind);
// Reads a settings file and checks it the same way: a text that passed is handed on from step to
// step without being checked again. Throws EMergeError naming the file.
TSettingsText ReadCheckedSettingsText(const QString& fileName, TSettingsKind kind);
