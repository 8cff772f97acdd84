/*
 * Scans markup as raw bytes, without building a tree, to find where each view begins and ends. A
 * stack of open elements tells the scan which view it is in. The resulting spans, ordered by start
 * and linked to their parents, let the pattern search assign each match to the views around it.
 * Separate helpers decode raw text as XML reads it and find one attribute inside a start tag.
 * Broken nesting throws, while a missing attribute gives an empty result.
 */
#include "map_merge/view_spans.h"

#include "documents/merge_error.h"
#include "documents/xml_text.h"
#include "map_merge/markup_text.h"
#include "map_merge/pattern_search.h"

#include <algorithm>
#include <limits>
#include <string>

using namespace markup;

namespace {

[[noreturn]] void Broken() {
    throw EMergeError(QStringLiteral("Разметка вида карты повреждена: теги не вложены друг в друга"));
}

// The position just after Terminator, searched from From.
qsizetype After(std::string_view Markup, qsizetype From, std::string_view Terminator) {
    // Each occurrence of the terminator's first character is tried in turn: in "--->" the first
    // dash fails and the second one matches. Terminator must not be empty.
    for (qsizetype at = Find(Markup, Terminator[0], From); at >= 0; at = Find(Markup, Terminator[0], at + 1))
        if (AsciiAt(Markup, at, Terminator))
            return at + qsizetype(Terminator.size());
    Broken();
}

// The position just after a document type that begins at From (after "<!DOCTYPE"): its
// internal subset, in brackets, may hold quoted literals, comments and instructions with ">".
qsizetype AfterDocumentType(std::string_view Markup, qsizetype From) {
    const qsizetype n = qsizetype(Markup.size());
    bool subset = false;
    for (qsizetype at = From; at < n;) {
        const char c = Markup[size_t(at)];
        // A quoted literal is skipped whole, so a bracket or ">" inside it changes nothing.
        if (c == '"' || c == '\'') {
            const qsizetype close = Find(Markup, c, at + 1);
            if (close < 0)
                Broken();
            at = close + 1;
        } else if (subset && AsciiAt(Markup, at, "<!--")) {
            // The search starts after the opening four characters, so their dashes cannot serve as
            // part of the "-->".
            at = After(Markup, at + 4, "-->");
        } else if (subset && AsciiAt(Markup, at, "<?")) {
            at = After(Markup, at + 2, "?>");
        } else if (c == '[' || c == ']') {
            subset = c == '[';
            ++at;
        } else if (c == '>' && !subset) {
            // Inside the brackets ">" merely ends a single declaration; outside them it ends the
            // document type.
            return at + 1;
        } else {
            ++at;
        }
    }
    Broken();
}

bool IsNameEnd(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks from one "<" to the next. A view is listed when its start tag is met, so a parent has a
// lower index than its children, and its End is filled in when its end tag comes.
std::vector<TViewSpan> FindSpans(std::string_view Markup, int* Depth) {
    std::vector<TViewSpan> views;
    size_t depth = 0;
    // Open elements: the view each one is, or -1 for any other element.
    std::vector<int> open;
    const qsizetype n = qsizetype(Markup.size());
    qsizetype i = Find(Markup, '<', 0);
    while (i >= 0 && i < n) {
        // The specific "<!" forms are tested before the general one, which stops at the first ">"
        // and would end too early in a comment or a CDATA section that holds one.
        if (AsciiAt(Markup, i, "<!--")) {
            i = After(Markup, i + 4, "-->");
        } else if (AsciiAt(Markup, i, "<![CDATA[")) {
            // A CDATA section counts as text whatever it holds, even blanks alone.
            if (!open.empty() && open.back() >= 0)
                views[size_t(open.back())].HoldsText = true;
            i = After(Markup, i + 9, "]]>");
        } else if (AsciiAt(Markup, i, "<?")) {
            i = After(Markup, i + 2, "?>");
        } else if (AsciiAt(Markup, i, "<!DOCTYPE")) {
            i = AfterDocumentType(Markup, i + 9);
        } else if (AsciiAt(Markup, i, "<!")) {
            i = After(Markup, i + 2, ">");
        } else if (AsciiAt(Markup, i, "</")) {
            if (open.empty())
                Broken();
            i = After(Markup, i + 2, ">");
            // The element being closed is still on top of the stack here, so its End must be set
            // before the pop.
            if (open.back() >= 0)
                views[size_t(open.back())].End = i;
            open.pop_back();
            // The outermost element has closed; what follows it is not scanned.
            if (open.empty())
                break;
        } else {
            // A start tag; attribute values are quoted and never hold "<" or ">" unescaped, but
            // the quotes are honoured all the same.
            qsizetype nameEnd = i + 1;
            while (nameEnd < n && !IsNameEnd(Markup[size_t(nameEnd)]))
                ++nameEnd;
            const qsizetype nameSize = nameEnd - i - 1;
            qsizetype j = nameEnd;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = Markup[size_t(j)];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // Either the text ended inside the tag or no name follows the "<".
            if (j >= n || nameSize == 0)
                Broken();
            // The name has at least one character, so the byte before ">" belongs to this tag.
            const bool empty = Markup[size_t(j - 1)] == '/';
            const qsizetype end = j + 1;
            // The element is not on the stack yet, hence the + 1. A self-closed one counts as
            // well: with two elements open, a "<Pen/>" is at level 3.
            depth = std::max(depth, open.size() + 1);

            int view = -1;
            const int parent = open.empty() ? -1 : open.back();
            const bool container = nameSize == 9 && AsciiAt(Markup, i + 1, "Container");
            // The first element is entry 0 whatever its name. After that a "Container" is a view
            // just when the innermost open element is one; inside an ordinary element the parent
            // is -1 and it is passed over.
            if (views.empty() || (parent >= 0 && container)) {
                if (!views.empty() && open.empty())
                    Broken();
                view = int(views.size());
                // End is provisional, set to the end of the start tag. For a self-closed view that
                // is already the final value.
                views.push_back({i, end, end, parent, {}, false});
                if (parent >= 0)
                    views[size_t(parent)].Children.push_back(view);
            }
            if (empty) {
                if (open.empty())
                    break;
            } else {
                // Ordinary elements are pushed too, as -1, so that each end tag pops the element
                // it closes.
                open.push_back(view);
            }
            i = end;
        }
        // Text right inside a view (not inside an element of its own) makes its content mixed.
        const qsizetype next = Find(Markup, '<', i);
        // After a nested element closes, its parent is on top again, so text between or after
        // children counts for the parent. Once the flag is set the stretch is not examined.
        if (!open.empty() && open.back() >= 0 && !views[size_t(open.back())].HoldsText) {
            for (qsizetype at = i; at < (next < 0 ? n : next); ++at) {
                const char c = Markup[size_t(at)];
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    views[size_t(open.back())].HoldsText = true;
                    break;
                }
            }
        }
        i = next;
    }
    // The markup ran out while elements were still open.
    if (!open.empty())
        Broken();
    if (Depth)
        *Depth = int(std::min(depth, size_t(std::numeric_limits<int>::max())));
    return views;
}

std::vector<char> HoldingPatterns(std::string_view Markup, const std::vector<TViewSpan>& Spans, const TPatternSearchUtf8& Search) {
    std::vector<char> holds(Spans.size(), 0);
    // Views in document order start in increasing order: the last view starting at or before a
    // match is the innermost candidate, and only its ancestors can hold the match otherwise.
    std::vector<qsizetype> starts;
    starts.reserve(Spans.size());
    for (const TViewSpan& span : Spans)
        starts.push_back(span.Start);
    Search.Scan(Markup, [&](qsizetype Start, qsizetype End) {
        // With starts 0, 50 and 120, a match at 60 gives view 1. If the match runs past that
        // view's End, the loop below climbs to the first ancestor that contains it. A match before
        // the first view gives -1 and counts for none.
        int view = int(std::upper_bound(starts.begin(), starts.end(), Start) - starts.begin()) - 1;
        while (view >= 0 && Spans[size_t(view)].End < End)
            view = Spans[size_t(view)].Parent;
        // Marks are set all the way up to the root, so a view already marked has marked ancestors
        // and the climb can stop there.
        while (view >= 0 && !holds[size_t(view)]) {
            holds[size_t(view)] = 1;
            view = Spans[size_t(view)].Parent;
        }
    });
    return holds;
}

}  // namespace

std::vector<TViewSpan> FindViewSpans(std::string_view Markup, int* Depth) {
    return FindSpans(Markup, Depth);
}

std::vector<char> ViewsHoldingPatterns(std::string_view Markup, const std::vector<TViewSpan>& Spans,
                                       const TPatternSearchUtf8& Search) {
    return HoldingPatterns(Markup, Spans, Search);
}

QString XmlRead(std::string_view Raw, bool Attribute) {
    const QByteArrayView raw(Raw.data(), qsizetype(Raw.size()));
    std::string out;
    out.reserve(Raw.size());
    qsizetype length = 1;
    for (qsizetype i = 0; i < raw.size(); i += length) {
        const int c = XmlCharAt(raw, i, &length);
        const char byte = raw[i];
        // The CR of a CR LF pair is dropped; the LF then gives the single space.
        if (Attribute && byte == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        // The raw byte is tested, not the decoded character: a line break written as "&#10;"
        // starts with "&" and so is not turned into a space here.
        if (Attribute && (byte == '\t' || byte == '\n' || byte == '\r')) {
            out += ' ';
            continue;
        }
        // Single bytes, and what is not recognised as a character, are copied as they stand.
        // References and multi-byte characters are written out again in UTF-8.
        if (c == kNoXmlChar || length == 1) {
            out += byte;
        } else {
            char bytes[4];
            out.append(bytes, size_t(AppendUtf8Char(bytes, char32_t(c))));
        }
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

namespace {


TAttributeValue FindAttribute(std::string_view Text, qsizetype From, qsizetype To, std::string_view Name) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto at = [&Text](qsizetype i) { return Text[size_t(i)]; };
    // From is the tag's "<"; the element name after it is passed over before the first attribute.
    qsizetype i = From + 1;
    while (i < To && !isSpace(at(i)) && at(i) != '/' && at(i) != '>')
        ++i;
    for (;;) {
        while (i < To && isSpace(at(i)))
            ++i;
        // A "/" or ">" where a name should begin means that the attributes have run out.
        if (i >= To || at(i) == '/' || at(i) == '>')
            return {};
        const qsizetype nameFrom = i;
        while (i < To && !isSpace(at(i)) && at(i) != '=')
            ++i;
        const std::string_view name = Text.substr(size_t(nameFrom), size_t(i - nameFrom));
        while (i < To && at(i) != '"' && at(i) != '\'')
            ++i;
        if (i >= To)
            return {};
        const qsizetype valueFrom = i + 1;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const qsizetype valueTo = Find(Text, at(i), valueFrom);
        if (valueTo < 0 || valueTo >= To)
            return {};
        // The sizes are compared first, so "id" does not match "idx". The positions returned
        // exclude the quotes and refer to the raw text, whose length may differ from that of the
        // decoded Value.
        if (name.size() == Name.size() && AsciiAt(name, 0, Name))
            return {valueFrom, valueTo, XmlRead(Text.substr(size_t(valueFrom), size_t(valueTo - valueFrom)), true)};
        i = valueTo + 1;
    }
}

}  // namespace

TAttributeValue AttributeOf(std::string_view Utf8, qsizetype From, qsizetype To, std::string_view Name) {
    return FindAttribute(Utf8, From, To, Name);
}
