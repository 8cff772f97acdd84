#include "settings_files.h"

// Filled by the settings documents.
void CheckSettingsFileLoads(const QString&) {}
