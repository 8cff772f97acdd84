#pragma once

#include "common/run_ui.h"
#include "documents/map_drawing.h"
#include "documents/xml_node.h"

#include <QList>
#include <QString>

#include <vector>

namespace map {
class TXMLContainerType;
}

// Between the titles of a view's path: "Главный : Котельная : Насосная".
inline const QString kViewPathSeparator = QStringLiteral(" : ");

// The views of the destination map as the map dialog lists them, and the drawing of each.
class TViewList {
public:
    // The views of the map, depth first; entry 0 is the root view. The map stays loaded for
    // Drawing until Release. Throws EMergeError when the map does not load. Judging: whether its
    // text still needs judging (see TJudging); a map loaded again for Drawing is read the same way.
    QList<TMapViewEntry> Load(const QString& MapFile, TJudging Judging = TJudging::Judge);
    // The drawing of the view of entry Index, with the link object that a sub-view would add. A
    // released map is loaded again; a map that no longer loads, or an index outside the list,
    // gives a drawing that holds only the error.
    TViewDrawing Drawing(int Index);
    // Lets the loaded map go: the gluing needs the room.
    void Release();

private:
    QString FMapFile;
    TJudging FJudging = TJudging::Judge;
    TXMLDocumentPtr FMap;
    std::vector<pugi::xml_node> FViews;  // the listed views' elements, in the list's order
};
