#pragma once

#include "common/run_ui.h"
#include "common/working_copies.h"
#include "documents/text_encoding.h"
#include "documents/text_file.h"
#include "documents/xml_node.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Removes from the map the nested views whose markup (their own views' included) holds none of
// the tag prefixes, logging each, and writes the map back. Returns the views removed, each with
// its path of titles below the root view. Judging: whether the map's text still needs judging.
// With Kept, the map's text is taken from there when the run kept it, and the text written is
// kept there for the gluing.
QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TJudging Judging = TJudging::Judge, TKeptTexts* Kept = nullptr);

// An optimised map: the text to write, as UTF-8, and the views removed.
struct TOptimizedMap {
    QByteArray Utf8;
    QList<TMapViewEntry> Removed;
};

// The optimisation of a well-formed map's text without a tree of the whole map: the views' places
// are found in the text, and each stretch between two view tags is parsed and written on its own,
// which gives the text OptimizeMapDocument gives. Nothing when the map is laid out so that only its
// whole document can be written so (text among the views, more than one root view, a document type).
std::optional<TOptimizedMap> OptimizeMapPiecewise(std::string_view Utf8, const QStringList& KeptPrefixes);
// The optimisation of the map's whole document, loaded from its text (throws as loading does).
TOptimizedMap OptimizeMapDocument(QByteArray Utf8, const TTextFormat& Format, const QString& MapFile,
                                  const QStringList& KeptPrefixes, TJudging Judging);
