#pragma once

#include <QString>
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
    // Text among its children, as a parser reads it: a character other than a blank, or a CDATA
    // section, right inside it. Its content is mixed, and written as it stands.
    bool HoldsText = false;
};

// The outermost element of Markup (the view itself) is entry 0; then every "Container" element
// that is a direct child of a view, in document order (parents before children). Markup is an
// element's markup as the document layer writes it, in UTF-8 (positions count its
// units); throws EMergeError when its tags do not nest. With Depth, the level of its deepest
// element there (the outermost element's is 1).
std::vector<TViewSpan> FindViewSpans(std::string_view Markup, int* Depth = nullptr);

// Text of markup (UTF-8) as XML reads it: references replaced, and in an attribute value every raw
// blank and line break a space (a line break CR LF one space).
QString XmlRead(std::string_view Raw, bool Attribute);

// An attribute of the start tag [From, To) of Utf8: where its value stands,
// and what XML reads there. From is -1 when the tag has no such attribute.
struct TAttributeValue {
    qsizetype From = -1;
    qsizetype To = -1;
    QString Value;
};
TAttributeValue AttributeOf(std::string_view Utf8, qsizetype From, qsizetype To, std::string_view Name);

class TPatternSearchUtf8;

// For every view of Spans (found in Markup): whether its markup holds one of the patterns,
// searched once over the whole markup. A match counts for a view when it lies wholly inside the
// view's span, exactly as if the view's own markup had been searched.
std::vector<char> ViewsHoldingPatterns(std::string_view Markup, const std::vector<TViewSpan>& Spans,
                                       const TPatternSearchUtf8& Search);
