#pragma once

#include "common/run_ui.h"
#include "documents/map_drawing.h"
#include "documents/settings_text.h"
#include "map_merge/map_index.h"

#include <QList>
#include <QString>

#include <vector>

// The views of the destination map as the map dialog lists them, and the drawing of each.
class TViewList {
public:
    // The views of the map, depth first; entry 0 is the root view. They are read off the map's
    // text, read and checked already (ReadCheckedSettingsText) from MapFile, and so is each
    // drawing: no tree of the whole map is built. Throws EMergeError when the views do not nest,
    // and as loading the map does for a map nested deeper than a loader takes.
    QList<TMapViewEntry> Load(const TSettingsText& Map, const QString& MapFile);
    // The drawing of the view of entry Index, with the link object that a sub-view would add: the
    // view's own markup, without the views nested in it, is parsed for it. An index outside the
    // list gives a drawing that holds only the error.
    TViewDrawing Drawing(int Index);
    // The views of the listed map's text.
    const TMapIndex& Index() const { return FIndex; }

private:
    QString FMapFile;
    TSettingsText FMapText;
    TMapIndex FIndex;
    std::vector<int> FEntrySpans;  // per entry of the list, its view's span; -1 for none
};
