#include "merge_run.h"

// Filled by the SCADA-side merge.
void TMergeRun::ScanScadaSettings(const QString&) {}
