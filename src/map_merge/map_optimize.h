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

// The optimisation of a well-formed map's text without a tree of the whole map: the views' places
// are found in the text, and each stretch between two view tags is parsed and written on its own,
// which gives the text OptimizeMapDocument gives. Nothing when the map is laid out so that only its
// whole document can be written so (text among the views, more than one root view, a document type).
std::optional<TOptimizedMap> OptimizeMapPiecewise(std::string_view Utf8, const TMapIndex& Index,
                                                  const QStringList& KeptPrefixes);
// The optimisation of the map's whole document, loaded from its text, read and checked already
// (throws as loading does).
TOptimizedMap OptimizeMapDocument(const TSettingsText& Map, const QString& MapFile, const QStringList& KeptPrefixes);
