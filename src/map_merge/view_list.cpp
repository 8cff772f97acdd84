#include "map_merge/view_list.h"

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/xml_check.h"
#include "map_merge/view_drawing.h"
#include "map_merge/view_spans.h"

namespace {

// The elements of the views below View, depth first, in the order of the list.
void ListViewNodes(std::vector<pugi::xml_node>& Nodes, const map::TXMLContainerType& View) {
    for (const map::TXMLContainerType sub : View.Container()) {
        Nodes.push_back(sub.Node());
        ListViewNodes(Nodes, sub);
    }
}

// Appends the views nested in the view of span K, depth first. The root view and its own views
// share the first indentation level; each deeper view is one more.
void ListViews(QList<TMapViewEntry>& Entries, const TMapIndex& Index, int K, int Level) {
    for (const int child : Index.Spans[size_t(K)].Children) {
        Entries.append({Index.Paths[child], Index.Titles[child], Level, Index.Ids[child]});
        ListViews(Entries, Index, child, Level + 1);
    }
}

}  // namespace

QList<TMapViewEntry> TViewList::Load(const TSettingsText& Map, const QString& MapFile) {
    Release();
    FMapFile = MapFile;
    FMapText = Map;
    // The list is read off the text: the map's tree is built only when a view is drawn.
    FIndex = TMapIndex::Of(std::string_view(Map.Utf8.constData(), size_t(Map.Utf8.size())));
    if (FIndex.Depth > kMaxElementDepth)
        LoadViews();  // a map nested deeper than a loader takes: its load names the place
    QList<TMapViewEntry> entries;
    const std::vector<TViewSpan>& spans = FIndex.Spans;
    if (spans.empty() || spans[0].Children.empty()) {
        entries.append({QString(), QString(), 1, QString()});  // a map without a root view reads as an empty one
    } else {
        const int root = spans[0].Children[0];
        entries.append({FIndex.Paths[root], FIndex.Titles[root], 1, FIndex.Ids[root]});
        ListViews(entries, FIndex, root, 1);
    }
    return entries;
}

void TViewList::Release() {
    FMap.reset();
    FViews.clear();
}

void TViewList::LoadViews() {
    const map::TXMLConfigurationType config = LoadCheckedMapDocument(FMapText, FMapFile);
    const map::TXMLContainerType root = config.Container();
    std::vector<pugi::xml_node> nodes{root.Node()};
    ListViewNodes(nodes, root);
    FMap = config.OwnerDocument();
    FViews = std::move(nodes);
}

TViewDrawing TViewList::Drawing(int Index) {
    TViewDrawing failed;
    try {
        if (!FMap)
            LoadViews();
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
