#pragma once

#include "common/run_ui.h"
#include "documents/map_drawing.h"
#include "documents/settings_text.h"
#include "documents/xml_node.h"
#include "map_merge/map_index.h"

#include <QList>
#include <QString>

#include <vector>

namespace map {
class TXMLContainerType;
}

// The views of the destination map as the map dialog lists them, and the drawing of each.
class TViewList {
public:
    // The views of the map, depth first; entry 0 is the root view. They are read off the map's
    // text, read and checked already (ReadCheckedSettingsText) from MapFile; its tree is loaded
    // only for Drawing, and stays loaded until Release. Throws EMergeError when the views do not nest.
    QList<TMapViewEntry> Load(const TSettingsText& Map, const QString& MapFile);
    // The drawing of the view of entry Index, with the link object that a sub-view would add. A
    // map not loaded yet, or released, is loaded; a map that no longer loads, or an index outside
    // the list, gives a drawing that holds only the error.
    TViewDrawing Drawing(int Index);
    // Lets the loaded map go: the gluing needs the room.
    void Release();
    // The views of the listed map's text.
    const TMapIndex& Index() const { return FIndex; }

private:
    void LoadViews();

    QString FMapFile;
    TSettingsText FMapText;
    TMapIndex FIndex;
    TXMLDocumentPtr FMap;
    std::vector<pugi::xml_node> FViews;  // the listed views' elements, in the list's order
};
