#include "map_merge/map_optimize.h"

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "map_merge/pattern_search.h"
#include "map_merge/view_list.h"
#include "map_merge/view_spans.h"

#include <string>
#include <vector>

namespace {

// One optimisation: which views to keep, found once in the root view's markup.
struct TOptimization {
    const QString& MapFile;
    const TLogProc& Log;
    // Per view of the map, in document order (root first): its nested views' places here, and
    // whether its markup mentions a prefix.
    std::vector<std::vector<int>> ViewChildren;
    std::vector<char> Keep;
    QList<TMapViewEntry> Removed;

    void OptimizeViews(const map::TXMLContainerType& View, const QString& Path, int Level, int Span) {
        map::TXMLContainerTypeList views = View.Container();
        const std::vector<int>& spans = ViewChildren[size_t(Span)];
        // The nested views in document order; removing one leaves the handles of the others valid.
        const std::vector<map::TXMLContainerType> subs(views.begin(), views.end());
        if (subs.size() != spans.size())
            throw EMergeError(QStringLiteral("Файл %1: виды карты не совпадают с её разметкой").arg(ShownPath(MapFile)));
        for (size_t i = 0; i < subs.size(); ++i) {
            const map::TXMLContainerType& sub = subs[i];
            const QString title = sub.title();
            const QString path = Path.isEmpty() ? title : Path + kViewPathSeparator + title;
            if (Keep[size_t(spans[i])]) {
                OptimizeViews(sub, path, Level + 1, spans[i]);
            } else {
                Log(QStringLiteral("Удаление вида: ") + path);
                Removed.append({path, title, Level, sub.id()});
                views.Remove(sub);
            }
        }
    }
};

}  // namespace

QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TJudging Judging, TKeptTexts* Kept) {
    TTextFormat format;
    const map::TXMLConfigurationType config =
        Kept ? LoadMapDocument(Kept->TakeUtf8(MapFile, &format), format, MapFile, Judging) : LoadMapDocument(MapFile, Judging);
    const map::TXMLContainerType root = config.Container();
    TOptimization optimization{MapFile, Log, {}, {}, {}};
    {
        // The root view's markup is every nested view's markup too: search it once, for all
        // prefixes at a time, and give each match to the views whose span holds it. It is
        // searched in UTF-8, as the document holds it, which finds exactly what a search of
        // the text would find, without a second, wider copy of a large map.
        const std::string markup = root.XMLUtf8();
        const std::vector<TViewSpan> spans = FindViewSpans(std::string_view(markup));
        optimization.Keep = ViewsHoldingPatterns(std::string_view(markup), spans, TPatternSearchUtf8(KeptPrefixes));
        optimization.ViewChildren.reserve(spans.size());
        for (const TViewSpan& span : spans)
            optimization.ViewChildren.push_back(span.Children);
    }
    if (!optimization.ViewChildren.empty())
        optimization.OptimizeViews(root, QString(), 1, 0);
    if (Kept) {
        QByteArray written;
        config.OwnerDocument()->SaveToFile(MapFile, written);
        Kept->KeepUtf8(MapFile, std::move(written), config.OwnerDocument()->Format());
    } else {
        config.OwnerDocument()->SaveToFile(MapFile);
    }
    return optimization.Removed;
}
