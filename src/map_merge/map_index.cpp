/*
 * Indexes the views of a map's text and answers by place: which view holds a byte offset, and
 * which views a link joins. Of takes the spans from FindViewSpans and fills ids, titles and paths
 * in step with them, so one number k names the same view in each list. PathAt searches the spans,
 * and Links combines it with the elements ElementTexts finds. The index keeps offsets, not the
 * text, so Links needs the very text given to Of.
 */
#include "map_merge/map_index.h"

#include "documents/xml_check.h"
#include "map_merge/markup_text.h"

#include <QHash>

#include <algorithm>
#include <string>

std::vector<TElementText> ElementTexts(std::string_view Utf8, std::string_view Name) {
    std::vector<TElementText> found;
    const std::string open = "<" + std::string(Name);
    const std::string close = "</" + std::string(Name);
    for (size_t at = Utf8.find(open); at != std::string_view::npos; at = Utf8.find(open, at + open.size())) {
        const size_t after = at + open.size();
        const char next = after < Utf8.size() ? Utf8[after] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n')
            continue;  // another element whose name begins with Name
        const size_t tagEnd = Utf8.find('>', after);
        if (tagEnd == std::string_view::npos || Utf8[tagEnd - 1] == '/')
            continue;
        const size_t textEnd = Utf8.find('<', tagEnd + 1);
        // The first markup after the start tag must be the closing tag: an element with a child or
        // a comment inside is dropped, an empty pair is kept with empty text.
        if (textEnd == std::string_view::npos || Utf8.compare(textEnd, close.size(), close) != 0)
            continue;
        found.push_back({qsizetype(at), XmlRead(Utf8.substr(tagEnd + 1, textEnd - tagEnd - 1), false)});
    }
    return found;
}

TMapIndex TMapIndex::Of(std::string_view Utf8) {
    TMapIndex index;
    index.Spans = FindViewSpans(Utf8, &index.Depth);
    // A map nested deeper than a loader takes gets no paths (they would grow with the square of
    // its depth): its load names the place.
    if (index.Depth > kMaxElementDepth)
        return index;
    const qsizetype n = qsizetype(index.Spans.size());
    index.Ids.resize(n);
    index.Titles.resize(n);
    index.Paths.resize(n);
    // A parent stands before its views, so its path is ready here; a root view has parent 0 and
    // begins a path.
    for (qsizetype k = 1; k < n; ++k) {
        const TViewSpan& view = index.Spans[size_t(k)];
        index.Ids[k] = AttributeOf(Utf8, view.Start, view.StartTagEnd, "id").Value;
        index.Titles[k] = AttributeOf(Utf8, view.Start, view.StartTagEnd, "title").Value;
        index.Paths[k] = view.Parent > 0 ? index.Paths[view.Parent] + kViewPathSeparator + index.Titles[k] : index.Titles[k];
    }
    return index;
}

QString TMapIndex::PathAt(qsizetype At) const {
    if (Paths.isEmpty())
        return QString();
    const auto it = std::upper_bound(Spans.begin() + 1, Spans.end(), At,
                                     [](qsizetype pos, const TViewSpan& view) { return pos < view.Start; });
    // The last view starting at or before At may have ended already, so climb to one still open:
    // with views [10, 100) and [20, 40) inside it, At 50 lands on the second and moves up to the
    // first.
    int k = int(it - Spans.begin()) - 1;
    while (k > 0 && Spans[size_t(k)].End <= At)
        k = Spans[size_t(k)].Parent;
    return k > 0 ? Paths[k] : QString();
}

TMapLinks TMapIndex::Links(std::string_view Utf8) const {
    TMapLinks links;
    if (Paths.isEmpty())
        return links;
    links.RootPath = Spans.size() > 1 ? Paths[1] : QString();
    links.Views = int(Spans.size()) - 1;
    QHash<QString, QString> pathOf;
    for (qsizetype k = Ids.size() - 1; k >= 1; --k)
        pathOf.insert(Ids[k], Paths[k]);  // of two views with one id, the first
    for (const TElementText& link : ElementTexts(Utf8, "AttachedView"))
        links.Links.append({PathAt(link.At), pathOf.value(link.Text)});
    return links;
}
