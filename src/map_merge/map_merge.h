#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/working_copies.h"
#include "documents/map_drawing.h"
#include "documents/xml_node.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace map {
class TXMLContainerType;
}

// The logic behind the map dialog: optimisation of the source map, the list of the
// destination's views and the gluing. The dialog only shows the list and returns the choice.
class TMapMerge {
public:
    TLogProc LogProc;
    QString lbledtMainMap;    // the map to glue into; during the optimisation, the map to optimise
    QString lbledtSecondMap;  // the map to add

    // What the steps did, for the run's report: the views OptimizeMap removed (titles from the
    // root joined by " : ", and ids), and the maps written anew in the gluing's line layout.
    QList<TMapViewEntry> RemovedViews;
    TWarnings Warnings;

    // Removes the nested views whose text holds none of the prefixes; writes the map back.
    void OptimizeMap(const QStringList& ValidTags);
    // The views of the map in lbledtMainMap, depth first; entry 0 is the root view. The map stays
    // loaded for ViewDrawing until the gluing starts.
    QList<TMapViewEntry> LoadMap();
    // The drawing of the view of entry Index of LoadMap's list, with the link object that a
    // sub-view would add. The map is loaded again when the gluing has let it go; a map that no
    // longer loads, or an index outside the list, gives a drawing that holds only the error.
    TViewDrawing ViewDrawing(int Index);
    // The link object that "Создать подвид..." inserts, as drawn: read from the very text the
    // gluing inserts.
    static const TDrawnObject& SubViewLinkDrawing();
    // Glues the map in lbledtSecondMap into the chosen view of lbledtMainMap and writes it.
    // Throws EMergeError with the text for the error box; nothing is written then.
    void btnMergeClick(const QList<TMapViewEntry>& entries, const TMapViewChoice& choice);

    // The hidden file buttons of the dialog. OpenMainMap loads a map picked by hand, lists its
    // views and writes the loaded document beside it with the extension ".new"; CheckSecondMap
    // only loads the map to see that it loads. Both throw EMergeError on any failure.
    QList<TMapViewEntry> OpenMainMap(const QString& fileName);
    void CheckSecondMap(const QString& fileName);

private:
    // Nodes, when given, receives each listed view's element in the order of Entries.
    static void ListViews(QList<TMapViewEntry>& Entries, const map::TXMLContainerType& View, QString Path,
                          int Level, std::vector<pugi::xml_node>* Nodes = nullptr);
    // Span is the view's place in FViewSpans; FKeep tells which views mention a prefix.
    void OptimizeViews(const map::TXMLContainerType& View, QString Path, int Span);
    void Log(const QString& asMsg) const;
    // Writes a map again through the document layer, whose save meets the line layout of the
    // gluing; says so in the protocol. Throws when the map does not load or its save still misses
    // the layout (a comment outside the root, text mixed with the views).
    void BringIntoLineLayout(const QString& FileName, const QString& Side, const QString& Fault, const QString& OpenID);

    QString MainViewID;
    // The map of the last LoadMap and its views in the list's order, kept for ViewDrawing.
    TXMLDocumentPtr FListedMap;
    std::vector<pugi::xml_node> FListedViews;
    const QStringList* FValidTags = nullptr;  // the caller's list, neither copied nor owned
    // Per view of the map being optimised, in document order (root first).
    std::vector<std::vector<int>> FViewChildren;
    std::vector<char> FKeep;
};
