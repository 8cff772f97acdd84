/*
 * Loads the map into a document tree and also serializes its root view to one markup string. The
 * pattern search runs on that string and yields a keep flag per view span. A recursive walk then
 * pairs tree views with spans by position, removes the unflagged ones from the tree and records
 * them, after which the document is saved.
 */
#include "tree_optimization.h"

#include "documents/map.h"
#include "documents/merge_error.h"
#include "map_merge/map_index.h"
#include "map_merge/pattern_search.h"
#include "map_merge/view_spans.h"

#include <vector>

namespace {

struct TTreeOptimization {
    std::vector<std::vector<int>> ViewChildren;  // per span of the root view's markup
    // Indexed by span number, like ViewChildren. The root's own flag is not consulted.
    std::vector<char> Keep;
    QList<TMapViewEntry> Removed;

    void OptimizeViews(const map::TXMLContainerType& View, const QString& Path, int Level, int Span) {
        map::TXMLContainerTypeList views = View.Container();
        const std::vector<int>& spans = ViewChildren[size_t(Span)];
        // The nested views in document order; removing one leaves the handles of the others valid.
        const std::vector<map::TXMLContainerType> subs(views.begin(), views.end());
        // Views and spans are matched by position alone, so a differing count would apply flags to
        // the wrong views.
        if (subs.size() != spans.size())
            throw EMergeError(QStringLiteral("the tree's views differ from the markup's"));
        for (size_t i = 0; i < subs.size(); ++i) {
            const map::TXMLContainerType& sub = subs[i];
            const QString title = sub.title();
            // The root's title is left out: B inside top-level A gets A, separator, B at level 2.
            const QString path = Path.isEmpty() ? title : Path + kViewPathSeparator + title;
            if (Keep[size_t(spans[i])]) {
                OptimizeViews(sub, path, Level + 1, spans[i]);
            } else {
                // Views nested in a removed one go with it and get no entry of their own.
                Removed.append({path, title, Level, sub.id()});
                views.Remove(sub);
            }
        }
    }
};

}  // namespace

TOptimizedMap TreeOptimizedMap(const TSettingsText& Map, const QString& MapFile, const QStringList& KeptPrefixes) {
    const map::TXMLConfigurationType config = LoadCheckedMapDocument(Map, MapFile);
    const map::TXMLContainerType root = config.Container();
    // The root view's markup, once: every nested view is a span of it.
    const std::string markup = root.XMLUtf8();
    const std::vector<TViewSpan> spans = FindViewSpans(markup);
    TTreeOptimization optimization;
    optimization.Keep = ViewsHoldingPatterns(markup, spans, TPatternSearchUtf8(KeptPrefixes));
    for (const TViewSpan& span : spans)
        optimization.ViewChildren.push_back(span.Children);
    // Span 0 stands for the root; without spans, indexing ViewChildren would be out of range.
    if (!spans.empty())
        optimization.OptimizeViews(root, QString(), 1, 0);
    return {config.OwnerDocument()->SaveToUtf8(), std::move(optimization.Removed)};
}
