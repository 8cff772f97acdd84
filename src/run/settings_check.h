#pragma once

#include "common/merge_options.h"
#include "common/run_ui.h"
#include "common/workspace.h"

// What the settings check found.
struct TSettingsCheck {
    // The ГЛОР-IP and RS concentrators ("iprslayer.conf") stay out of the merge: a side lacks the
    // file and the person chose to go on.
    bool SkipConcentrators = false;
};

// The first step of a run: writes empty destination settings when asked (EmptyDestination, with
// the map id of options.EmptyMapID), checks the input folders and files, asks about missing
// concentrator settings, and makes the result a fresh copy of the destination.
TSettingsCheck CheckSettings(const TWorkspace& files, const TMergeOptions& options, IRunUi& ui);

// The backups that EmptyDestination would keep of the destination's settings files as they are
// now: one per file that exists and is not already empty, in the order they are written.
QStringList PlannedBackups(const TWorkspace& files);

// A fresh GUID in capitals, without braces: the id of a new empty map.
QString NewGuid();
