#pragma once

#include "common/run_ui.h"
#include "common/working_copies.h"
#include "documents/settings_text.h"
#include "documents/text_encoding.h"
#include "documents/xml_node.h"
#include "map_merge/map_index.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Removes from the map the nested views whose markup (their own views' included) holds none of
// the tag prefixes, logging each, and writes the map back. Returns the views removed, each with
// its path of titles below the root view. Map: the file's text, read and checked already, which
// becomes the text written; Index: its views.
QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TSettingsText& Map, const TMapIndex& Index);

// An optimised map: the text to write, as UTF-8, and the views removed.
struct TOptimizedMap {
    QByteArray Utf8;
    QList<TMapViewEntry> Removed;
};

// The optimisation of a map's text, read and checked already, whose views Index holds: written
// as the map's whole document is saved once the views are removed from it, without a tree of the
// whole map. Throws EMergeError, as loading the map would, when the text makes no map.
TOptimizedMap OptimizedMap(const TSettingsText& Map, const TMapIndex& Index, const QStringList& KeptPrefixes,
                           const QString& MapFile);
