#pragma once

#include "common/run_ui.h"
#include "common/workspace.h"

#include <QString>
#include <QStringList>

// Writes empty settings into the destination's folders (the five templates, the map with mapId),
// keeping a numbered ".bak" copy of each file that held real settings.
void WriteEmptyDestination(IRunUi& ui, const TWorkspace& files, const QString& mapId);

// The backups that WriteEmptyDestination would keep of the destination's settings files as they
// are now: one per file that exists and is not already empty, in the order they are written.
QStringList PlannedBackups(const TWorkspace& files);

// A fresh GUID in capitals, without braces: the id of a new empty map.
QString NewGuid();
