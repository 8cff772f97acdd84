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

// Appends the views nested in the view of span K, depth first, each with its path from the root
// view. The root view and its own views share the first indentation level; each deeper view is
// one more.
void ListViews(QList<TMapViewEntry>& Entries, std::string_view Text, const std::vector<TViewSpan>& Spans, int K,
               const QString& Path, int Level) {
    for (const int child : Spans[size_t(K)].Children) {
        const TViewSpan& view = Spans[size_t(child)];
        const QString title = AttributeOf(Text, view.Start, view.StartTagEnd, "title").Value;
        const QString path = Path + kViewPathSeparator + title;
        Entries.append({path, title, Level, AttributeOf(Text, view.Start, view.StartTagEnd, "id").Value});
        ListViews(Entries, Text, Spans, child, path, Level + 1);
    }
}

}  // namespace

QList<TMapViewEntry> TViewList::Load(const TSettingsText& Map, const QString& MapFile) {
    Release();
    FMapFile = MapFile;
    FMapText = Map;
    // The list is read off the text: the map's tree is built only when a view is drawn.
    const std::string_view text(Map.Utf8.constData(), size_t(Map.Utf8.size()));
    int depth = 0;
    const std::vector<TViewSpan> spans = FindViewSpans(text, &depth);
    if (depth > kMaxElementDepth)
        LoadViews();  // a map nested deeper than a loader takes: its load names the place
    QList<TMapViewEntry> entries;
    if (spans.empty() || spans[0].Children.empty()) {
        entries.append({QString(), QString(), 1, QString()});  // a map without a root view reads as an empty one
    } else {
        const int root = spans[0].Children[0];
        const TViewSpan& view = spans[size_t(root)];
        const QString title = AttributeOf(text, view.Start, view.StartTagEnd, "title").Value;
        entries.append({title, title, 1, AttributeOf(text, view.Start, view.StartTagEnd, "id").Value});
        ListViews(entries, text, spans, root, title, 1);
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
