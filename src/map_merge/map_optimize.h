#pragma once

#include "common/run_ui.h"
#include "common/working_copies.h"
#include "documents/xml_node.h"

#include <QList>
#include <QString>
#include <QStringList>

// Removes from the map the nested views whose markup (their own views' included) holds none of
// the tag prefixes, logging each, and writes the map back. Returns the views removed, each with
// its path of titles below the root view. Judging: whether the map's text still needs judging.
// With Kept, the map's text is taken from there when the run kept it, and the text written is
// kept there for the gluing.
QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TJudging Judging = TJudging::Judge, TKeptTexts* Kept = nullptr);
