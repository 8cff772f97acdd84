#pragma once

#include <QStringView>

#include <string_view>
#include <vector>

// Where each view stands in the markup of a view: lets one serialisation of the root view serve
// as the text of every view nested in it (a view's own markup is exactly its span).
struct TViewSpan {
    qsizetype Start = 0;  // its "<"
    qsizetype End = 0;    // just after its end tag (or after "/>")
    qsizetype StartTagEnd = 0;  // just after its start tag
    int Parent = -1;
    std::vector<int> Children;  // nested views, in document order
};

// The outermost element of Markup (the view itself) is entry 0; then every "Container" element
// that is a direct child of a view, in document order (parents before children). Markup is an
// element's markup as the document layer writes it, in UTF-16 or in UTF-8 (positions count its
// units); throws EMergeError when its tags do not nest.
std::vector<TViewSpan> FindViewSpans(QStringView Markup);
std::vector<TViewSpan> FindViewSpans(std::string_view Markup);

class TPatternSearchUtf8;

// For every view of Spans (found in Markup): whether its markup holds one of the patterns,
// searched once over the whole markup. A match counts for a view when it lies wholly inside the
// view's span, exactly as if the view's own markup had been searched.
std::vector<char> ViewsHoldingPatterns(std::string_view Markup, const std::vector<TViewSpan>& Spans,
                                       const TPatternSearchUtf8& Search);
