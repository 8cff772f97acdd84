#include "view_spans.h"

#include "merge_error.h"
#include "pattern_search.h"

#include <algorithm>

namespace {

[[noreturn]] void Broken() {
    throw EMergeError(QStringLiteral("Разметка вида карты повреждена: теги не вложены друг в друга"));
}

// The position just after Terminator, searched from From.
qsizetype After(QStringView Markup, qsizetype From, QStringView Terminator) {
    const qsizetype at = Markup.indexOf(Terminator, From);
    if (at < 0)
        Broken();
    return at + Terminator.size();
}

bool IsNameEnd(QChar c) {
    return c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

std::vector<TViewSpan> FindViewSpans(QStringView Markup) {
    std::vector<TViewSpan> views;
    // Open elements: the view each one is, or -1 for any other element.
    std::vector<int> open;
    const qsizetype n = Markup.size();
    qsizetype i = Markup.indexOf(u'<');
    while (i >= 0 && i < n) {
        const QStringView rest = Markup.sliced(i);
        if (rest.startsWith(u"<!--")) {
            i = After(Markup, i + 4, u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = After(Markup, i + 9, u"]]>");
        } else if (rest.startsWith(u"<?")) {
            i = After(Markup, i + 2, u"?>");
        } else if (rest.startsWith(u"<!")) {
            i = After(Markup, i + 2, u">");
        } else if (rest.startsWith(u"</")) {
            if (open.empty())
                Broken();
            i = After(Markup, i + 2, u">");
            if (open.back() >= 0)
                views[size_t(open.back())].End = i;
            open.pop_back();
            if (open.empty())
                break;
        } else {
            // A start tag; attribute values are quoted and never hold "<" or ">" unescaped, but
            // the quotes are honoured all the same.
            qsizetype nameEnd = i + 1;
            while (nameEnd < n && !IsNameEnd(Markup[nameEnd]))
                ++nameEnd;
            const QStringView name = Markup.sliced(i + 1, nameEnd - i - 1);
            qsizetype j = nameEnd;
            QChar quote;
            for (; j < n; ++j) {
                const QChar c = Markup[j];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
            }
            if (j >= n || name.isEmpty())
                Broken();
            const bool empty = Markup[j - 1] == u'/';
            const qsizetype end = j + 1;

            int view = -1;
            const int parent = open.empty() ? -1 : open.back();
            if (views.empty() || (parent >= 0 && name == u"Container")) {
                if (!views.empty() && open.empty())
                    Broken();
                view = int(views.size());
                views.push_back({i, end, parent, {}});
                if (parent >= 0)
                    views[size_t(parent)].Children.push_back(view);
            }
            if (empty) {
                if (open.empty())
                    break;
            } else {
                open.push_back(view);
            }
            i = end;
        }
        i = Markup.indexOf(u'<', i);
    }
    if (!open.empty())
        Broken();
    return views;
}

std::vector<char> ViewsHoldingPatterns(QStringView Markup, const std::vector<TViewSpan>& Spans,
                                       const TPatternSearch& Search) {
    std::vector<char> holds(Spans.size(), 0);
    // Views in document order start in increasing order: the last view starting at or before a
    // match is the innermost candidate, and only its ancestors can hold the match otherwise.
    std::vector<qsizetype> starts;
    starts.reserve(Spans.size());
    for (const TViewSpan& span : Spans)
        starts.push_back(span.Start);
    Search.Scan(Markup, [&](qsizetype Start, qsizetype End) {
        int view = int(std::upper_bound(starts.begin(), starts.end(), Start) - starts.begin()) - 1;
        while (view >= 0 && Spans[size_t(view)].End < End)
            view = Spans[size_t(view)].Parent;
        while (view >= 0 && !holds[size_t(view)]) {
            holds[size_t(view)] = 1;
            view = Spans[size_t(view)].Parent;
        }
    });
    return holds;
}
