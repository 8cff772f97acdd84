#include "map_merge/view_list.h"

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "map_merge/view_drawing.h"

namespace {

// Appends the views below View, depth first, each with its path from the root view. The root view
// and its own views share the first indentation level; each deeper view is one more.
void ListViews(QList<TMapViewEntry>& Entries, std::vector<pugi::xml_node>& Nodes, const map::TXMLContainerType& View,
               const QString& Path, int Level) {
    for (const map::TXMLContainerType sub : View.Container()) {
        const QString title = sub.title();
        const QString path = Path + kViewPathSeparator + title;
        Entries.append({path, title, Level, sub.id()});
        Nodes.push_back(sub.Node());
        ListViews(Entries, Nodes, sub, path, Level + 1);
    }
}

}  // namespace

QList<TMapViewEntry> TViewList::Load(const QString& MapFile, TJudging Judging) {
    Release();
    FMapFile = MapFile;
    FJudging = Judging;
    const map::TXMLConfigurationType config = LoadMapDocument(MapFile, Judging);
    const map::TXMLContainerType root = config.Container();
    const QString title = root.title();
    QList<TMapViewEntry> entries{{title, title, 1, root.id()}};
    std::vector<pugi::xml_node> nodes{root.Node()};
    ListViews(entries, nodes, root, title, 1);
    // Kept only once the whole list is made: a failure leaves no half-listed map behind.
    FMap = config.OwnerDocument();
    FViews = std::move(nodes);
    return entries;
}

void TViewList::Release() {
    FMap.reset();
    FViews.clear();
}

TViewDrawing TViewList::Drawing(int Index) {
    TViewDrawing failed;
    try {
        if (!FMap)
            Load(FMapFile, FJudging);  // the gluing let the map go
        if (Index >= 0 && size_t(Index) < FViews.size())
            return ReadViewDrawing(FViews[size_t(Index)], SubViewLinkDrawing());
        failed.Error = QStringLiteral("Вид карты не найден в файле %1").arg(ShownPath(FMapFile));
    } catch (const EMergeError& e) {
        failed.Error = e.Message();
    } catch (const std::exception& e) {
        failed.Error = QString::fromLocal8Bit(e.what());
    }
    return failed;
}
