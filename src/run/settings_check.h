#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/workspace.h"

// What the settings check found.
struct TSettingsCheck {
    // The ГЛОР-IP and RS concentrators ("iprslayer.conf") stay out of the merge: a side lacks the
    // file and the person chose to go on.
    bool SkipConcentrators = false;
    // Both maps, read and checked: the destination's (the result's, once it is copied) and the source's.
    TRunMaps Maps;
};

// The first step of a run: checks the input folders and files and asks about missing concentrator
// settings. Changes nothing.
TSettingsCheck CheckSettings(const TWorkspace& files, IRunUi& ui);
