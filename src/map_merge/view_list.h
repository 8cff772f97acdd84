#pragma once

#include "common/run_ui.h"
#include "documents/map_drawing.h"
#include "documents/text_file.h"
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
    // The views of the map, depth first; entry 0 is the root view. They are read off the map's
    // text; its tree is loaded only for Drawing, and stays loaded until Release. Throws
    // EMergeError when the map cannot be read, or, with Judging (see TJudging), is no map. With
    // Kept, the text read is kept there for the gluing.
    QList<TMapViewEntry> Load(const QString& MapFile, TJudging Judging = TJudging::Judge, TKeptTexts* Kept = nullptr);
    // The drawing of the view of entry Index, with the link object that a sub-view would add. A
    // map not loaded yet, or released, is loaded; a map that no longer loads, or an index outside
    // the list, gives a drawing that holds only the error.
    TViewDrawing Drawing(int Index);
    // Lets the loaded map go: the gluing needs the room.
    void Release();

private:
    void LoadViews();

    QString FMapFile;
    TJudging FJudging = TJudging::Judge;
    TXMLDocumentPtr FMap;
    std::vector<pugi::xml_node> FViews;  // the listed views' elements, in the list's order
};
