#pragma once

#include "common/run_ui.h"
#include "common/workspace.h"

// Makes the result "КудаНовые" a fresh copy of the destination. A result left by an earlier run
// goes to the system's trash when TrashOldResult (or, without a trash there, is kept beside under
// another name); otherwise it is removed.
void PrepareResultFolder(const TWorkspace& files, bool TrashOldResult, IRunUi& ui);
