#include "map_merge/view_list.h"

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/xml_check.h"
#include "documents/xml_writer.h"
#include "map_merge/view_drawing.h"
#include "map_merge/view_spans.h"

namespace {

// Appends the views nested in the view of span K, depth first. The root view and its own views
// share the first indentation level; each deeper view is one more.
void ListViews(QList<TMapViewEntry>& Entries, std::vector<int>& Spans, const TMapIndex& Index, int K, int Level) {
    for (const int child : Index.Spans[size_t(K)].Children) {
        Entries.append({Index.Paths[child], Index.Titles[child], Level, Index.Ids[child]});
        Spans.push_back(child);
        ListViews(Entries, Spans, Index, child, Level + 1);
    }
}

}  // namespace

QList<TMapViewEntry> TViewList::Load(const TSettingsText& Map, const QString& MapFile) {
    FEntrySpans.clear();
    FMapFile = MapFile;
    FMapText = Map;
    FIndex = TMapIndex::Of(std::string_view(Map.Utf8.constData(), size_t(Map.Utf8.size())));
    if (FIndex.Depth > kMaxElementDepth)
        LoadCheckedMapDocument(FMapText, FMapFile);  // a map nested deeper than a loader takes: its load names the place
    QList<TMapViewEntry> entries;
    const std::vector<TViewSpan>& spans = FIndex.Spans;
    if (spans.empty() || spans[0].Children.empty()) {
        entries.append({QString(), QString(), 1, QString()});  // a map without a root view reads as an empty one
        FEntrySpans.push_back(-1);
    } else {
        const int root = spans[0].Children[0];
        entries.append({FIndex.Paths[root], FIndex.Titles[root], 1, FIndex.Ids[root]});
        FEntrySpans.push_back(root);
        ListViews(entries, FEntrySpans, FIndex, root, 1);
    }
    return entries;
}

TViewDrawing TViewList::Drawing(int Index) {
    TViewDrawing failed;
    if (Index < 0 || size_t(Index) >= FEntrySpans.size()) {
        failed.Error = QStringLiteral("Вид карты не найден в файле %1").arg(ShownPath(FMapFile));
        return failed;
    }
    const int k = FEntrySpans[size_t(Index)];
    if (k < 0)
        return ReadViewDrawing(pugi::xml_node(), SubViewLinkDrawing());
    // The view's own markup: its start tag and what stands between its nested views, which a
    // drawing does not show.
    const std::string_view text(FMapText.Utf8.constData(), size_t(FMapText.Utf8.size()));
    const TViewSpan& span = FIndex.Spans[size_t(k)];
    std::string markup;
    qsizetype from = span.Start;
    for (const int child : span.Children) {
        markup.append(text.substr(size_t(from), size_t(FIndex.Spans[size_t(child)].Start - from)));
        from = FIndex.Spans[size_t(child)].End;
    }
    markup.append(text.substr(size_t(from), size_t(span.End - from)));
    pugi::xml_document view;
    if (!ParseXmlStretch(view, markup) || !view.first_child()) {
        failed.Error = QStringLiteral("Вид карты не найден в файле %1").arg(ShownPath(FMapFile));
        return failed;
    }
    return ReadViewDrawing(view.first_child(), SubViewLinkDrawing());
}
