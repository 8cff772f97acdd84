#include "merge_run.h"

// Filled by the OPC-server-side merge.
void TMergeRun::ScanServerSettings(const QString&) {}
