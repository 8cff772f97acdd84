#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/working_copies.h"
#include "documents/settings_text.h"
#include "map_merge/map_index.h"

#include <QList>
#include <QString>

// Glues the source map (its working copy) into a view of the destination map (the result's):
// the whole source map as a sub-view with a link to it, or the source root view's contents into
// the chosen view. Works on the lines of both maps, so that the rest of the destination stays
// byte for byte; a map off that line layout is first written again through the document.
class TMapGlue {
public:
    // DestText and SourceText: the maps' texts, read and checked already, as their files hold them;
    // a map written again in the line layout changes its file and its text alike. DestIndex: the
    // views of DestText as it is now, if found already; it must outlive the gluing.
    TMapGlue(QString DestMap, QString SourceMap, TLogProc Log, TSettingsText& DestText, TSettingsText& SourceText,
             const TMapIndex* DestIndex = nullptr)
        : FDestMap(std::move(DestMap)), FSourceMap(std::move(SourceMap)), FLog(std::move(Log)), FDestText(DestText),
          FSourceText(SourceText), FDestIndex(DestIndex) {}

    // Glues into the view of entries (the destination's list) that choice names and writes the
    // destination map. Throws EMergeError with the text for the error box; nothing is written then.
    void Glue(const QList<TMapViewEntry>& Entries, const TMapViewChoice& Choice);

    // The notes of every attempt so far: maps written anew in the line layout, views of the
    // source that took a new id.
    TWarnings Warnings;

private:
    // Writes a map again through the document layer, whose save meets the line layout of the
    // gluing; says so in the protocol. Throws when the map does not load or its save still misses
    // the layout (a comment outside the root, text mixed with the views).
    void BringIntoLineLayout(const QString& FileName, const QString& Side, const QString& Fault, const QString& OpenID);
    void Log(const QString& Line) const {
        if (FLog)
            FLog(Line);
    }

    QString FDestMap;
    QString FSourceMap;
    TLogProc FLog;
    TSettingsText& FDestText;
    TSettingsText& FSourceText;
    const TMapIndex* FDestIndex;
};
