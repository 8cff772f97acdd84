#pragma once

#include "documents/settings_text.h"
#include "map_merge/map_optimize.h"

#include <QString>
#include <QStringList>

// The map's optimisation done on its whole loaded document: the views are removed from the tree,
// which is saved. Slow and plain, it is what the product's optimisation must give byte for byte.
// Throws EMergeError as loading the map does.
TOptimizedMap TreeOptimizedMap(const TSettingsText& Map, const QString& MapFile, const QStringList& KeptPrefixes);
