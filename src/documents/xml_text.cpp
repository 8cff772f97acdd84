#include "documents/xml_text.h"

#include "documents/xml_escape.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

int XmlCharAt(QStringView Text, qsizetype Pos, qsizetype* Length, char16_t* Pending) {
    const QChar c = Text[Pos];
    *Length = 1;
    if (c == u'<')
        return kNoXmlChar;
    if (c != u'&')
        return c.unicode();
    const qsizetype size = Text.size();
    qsizetype at = Pos + 1;
    if (at < size && Text[at] == u'#') {
        // "&#" digits ";" or "&#x" hex digits ";", leading zeros and all, nothing else.
        const bool hex = at + 1 < size && Text[at + 1] == u'x';
        at += hex ? 2 : 1;
        const qsizetype digits = at;
        char32_t code = 0;
        for (; at < size; ++at) {
            const char16_t d = Text[at].unicode();
            int value = -1;
            if (d >= u'0' && d <= u'9')
                value = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                value = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                value = d - u'A' + 10;
            if (value < 0)
                break;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(value), 0x110000);
        }
        if (at == digits || at >= size || Text[at] != u';' || code == 0 || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return kNoXmlChar;
        *Length = at + 1 - Pos;
        if (code > 0xFFFF) {
            *Pending = QChar::lowSurrogate(code);
            return QChar::highSurrogate(code);
        }
        return int(code);
    }
    // The five predefined entities, the longest of them four letters.
    const qsizetype semicolon = Text.indexOf(u';', at);
    if (semicolon < 0 || semicolon - at > 4)
        return kNoXmlChar;
    const QStringView name = Text.sliced(at, semicolon - at);
    *Length = semicolon + 1 - Pos;
    if (name == u"lt") return u'<';
    if (name == u"gt") return u'>';
    if (name == u"amp") return u'&';
    if (name == u"quot") return u'"';
    if (name == u"apos") return u'\'';
    return kNoXmlChar;
}

namespace {

// The changes' From values in a tree of their units, walked as the text is read.
class TChangeTree {
public:
    explicit TChangeTree(const TXmlChanges& Changes) : FNodes(1) {
        for (int i = 0; i < Changes.size(); ++i) {
            const QString& from = Changes[i].From;
            if (from.isEmpty())
                continue;
            int node = 0;
            for (const QChar c : from) {
                int next = Child(node, c.unicode());
                if (next < 0) {
                    next = int(FNodes.size());
                    auto& children = FNodes[size_t(node)].Children;
                    children.insert(std::lower_bound(children.begin(), children.end(), std::pair(c.unicode(), 0)),
                                    {c.unicode(), next});
                    FNodes.emplace_back();
                }
                node = next;
            }
            if (FNodes[size_t(node)].Change < 0)  // the first of equal ones
                FNodes[size_t(node)].Change = i;
            if (FFirst.isEmpty() || !FFirst.contains(from.front()))
                FFirst.append(from.front());
        }
    }

    bool IsEmpty() const { return FNodes.size() == 1; }
    // The units a match can begin with as written: a value's first unit, or a reference.
    const QString& FirstUnits() const { return FFirst; }
    int Child(int Node, char16_t Unit) const {
        const auto& children = FNodes[size_t(Node)].Children;
        const auto found = std::lower_bound(children.begin(), children.end(), std::pair(Unit, 0));
        return found != children.end() && found->first == Unit ? found->second : -1;
    }
    int ChangeAt(int Node) const { return FNodes[size_t(Node)].Change; }

private:
    struct TNode {
        std::vector<std::pair<char16_t, int>> Children;  // by unit; most nodes have one
        int Change = -1;
    };
    std::vector<TNode> FNodes;
    QString FFirst;
};

// Whether a position lies inside a tag's markup (an attribute value), not in element text: the
// nearest "<" or ">" before it is a "<". A settings file is well-formed, so no "<" stands in a
// value; a ">" may, which only makes a value look like text.
bool InsideTag(QStringView Text, qsizetype Pos) {
    for (qsizetype i = Pos - 1; i >= 0; --i) {
        if (Text[i] == u'<')
            return true;
        if (Text[i] == u'>')
            return false;
    }
    return false;
}

// Whether a value written as element text would read differently in an attribute value: a quote
// would end the value, a tab or line break would turn into a blank.
bool NeedsEscapeInAttributes(QStringView Value) {
    for (const QChar c : Value)
        if (c == u'"' || c == u'\'' || c == u'\t' || c == u'\n' || c == u'\r')
            return true;
    return false;
}

// The longest change whose From the text reads at Pos; its end goes to End. -1 when none.
int LongestAt(QStringView Text, qsizetype Pos, const TChangeTree& Tree, qsizetype* End) {
    const qsizetype size = Text.size();
    int node = 0;
    int found = -1;
    char16_t pending = 0;
    int insideTag = -1;  // found out only when a raw quote asks
    for (qsizetype at = Pos; at < size || pending;) {
        qsizetype length = 0;
        int unit = pending;
        if (pending)
            pending = 0;
        else
            unit = XmlCharAt(Text, at, &length, &pending);
        if (unit == kNoXmlChar)
            break;
        // In a tag a raw quote is markup, the end of a value, never a character of one.
        if ((unit == u'"' || unit == u'\'') && length == 1) {
            if (insideTag < 0)
                insideTag = InsideTag(Text, Pos) ? 1 : 0;
            if (insideTag == 1)
                break;
        }
        node = Tree.Child(node, char16_t(unit));
        if (node < 0)
            break;
        at += length;
        // A reference beyond the BMP read only halfway ends no match.
        if (!pending && Tree.ChangeAt(node) >= 0) {
            found = Tree.ChangeAt(node);
            *End = at;
        }
    }
    return found;
}

// Calls Visit(pos, end, change) for every stretch of the text that reads as a change's From,
// left to right, the longest where several start; Visit returns false to stop.
template <class TVisit>
void ForEachMatch(QStringView Text, const TChangeTree& Tree, TVisit Visit) {
    if (Tree.IsEmpty())
        return;
    // The next place a match can begin, as written and as a reference; each is searched again
    // only once the scan has passed it, so the whole scan stays linear.
    const QString& firsts = Tree.FirstUnits();
    const auto nextPlain = [&](qsizetype from) -> qsizetype {
        if (firsts.size() == 1)
            return Text.indexOf(firsts.front(), from);
        for (qsizetype at = from; at < Text.size(); ++at)
            if (firsts.contains(Text[at]))
                return at;
        return -1;
    };
    qsizetype plain = nextPlain(0);
    qsizetype reference = firsts.contains(u'&') ? -1 : Text.indexOf(u'&');
    while (plain >= 0 || reference >= 0) {
        const qsizetype pos = plain < 0 ? reference : reference < 0 ? plain : std::min(plain, reference);
        qsizetype end = 0;
        const int change = LongestAt(Text, pos, Tree, &end);
        qsizetype next = pos + 1;
        if (change >= 0) {
            if (!Visit(pos, end, change))
                return;
            next = end;
        }
        if (plain >= 0 && plain < next)
            plain = nextPlain(next);
        if (reference >= 0 && reference < next)
            reference = Text.indexOf(u'&', next);
    }
}

// The attribute values of the text, outside comments, instructions and CDATA sections: Visit(name,
// quote, from, to) for each, [from, to) its value without the quotes. A value left open ends the
// search (no well-formed text).
template <class TVisit>
void ForEachAttributeValue(QStringView Text, TVisit Visit) {
    const qsizetype size = Text.size();
    const auto skipPast = [&](qsizetype from, QStringView end) {
        const qsizetype at = Text.indexOf(end, from);
        return at < 0 ? size : at + end.size();
    };
    for (qsizetype pos = Text.indexOf(u'<'); pos >= 0 && pos < size; pos = Text.indexOf(u'<', pos)) {
        const QStringView rest = Text.sliced(pos);
        if (rest.startsWith(u"<!--")) {
            pos = skipPast(pos + 4, u"-->");
            continue;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            pos = skipPast(pos + 9, u"]]>");
            continue;
        }
        if (rest.startsWith(u"<?")) {
            pos = skipPast(pos + 2, u"?>");
            continue;
        }
        // A tag: its values are the quoted stretches up to its closing ">", each after its name and "=".
        qsizetype at = pos + 1;
        while (at < size && Text[at] != u'>') {
            const QChar quote = Text[at];
            if (quote != u'"' && quote != u'\'') {
                ++at;
                continue;
            }
            const qsizetype close = Text.indexOf(quote, at + 1);
            if (close < 0)
                return;
            qsizetype nameEnd = at - 1;
            while (nameEnd > pos && (Text[nameEnd].isSpace() || Text[nameEnd] == u'='))
                --nameEnd;
            qsizetype nameStart = nameEnd;
            while (nameStart > pos + 1 && !Text[nameStart - 1].isSpace())
                --nameStart;
            Visit(Text.sliced(nameStart, nameEnd + 1 - nameStart), quote, at + 1, close);
            at = close + 1;
        }
        pos = at;
    }
}

// What XML reads in [From, To) of an attribute value, into Value; false when a reference there
// is not one XML reads.
bool ReadValue(QStringView Text, qsizetype From, qsizetype To, QString& Value) {
    Value.clear();
    char16_t pending = 0;
    for (qsizetype at = From; at < To;) {
        qsizetype length = 0;
        const int unit = XmlCharAt(Text, at, &length, &pending);
        if (unit == kNoXmlChar)
            return false;
        Value += QChar(char16_t(unit));
        if (pending) {
            Value += QChar(pending);
            pending = 0;
        }
        at += length;
    }
    return true;
}

}  // namespace

bool XmlRewrite(QStringView Text, const TXmlChanges& Changes, const TXmlPlaces& Places,
                const std::function<void(QStringView)>& Put) {
    qsizetype copied = 0;
    bool changed = false;
    if (Places.WholeAttributeValues) {
        QHash<QString, int> byValue;
        for (int i = 0; i < Changes.size(); ++i)
            if (!Changes[i].From.isEmpty() && !byValue.contains(Changes[i].From))
                byValue.insert(Changes[i].From, i);
        QString value;  // reused
        const auto visit = [&](QStringView name, QChar quote, qsizetype from, qsizetype to) {
            if ((!Places.AttributeName.isEmpty() && name != Places.AttributeName) || !ReadValue(Text, from, to, value))
                return;
            const auto found = byValue.constFind(value);
            if (found == byValue.constEnd())
                return;
            Put(Text.sliced(copied, from - copied));
            Put(XmlEscaped(Changes[*found].To, quote == u'"' ? TXmlEscape::Attr : TXmlEscape::Everywhere));
            copied = to;
            changed = true;
        };
        if (!byValue.isEmpty())
            ForEachAttributeValue(Text, visit);
    } else {
        const TChangeTree tree(Changes);
        // Each change written the usual way, and as references, the first time it is met.
        std::vector<std::array<QString, 3>> forms(size_t(Changes.size()));
        ForEachMatch(Text, tree, [&](qsizetype pos, qsizetype end, int change) {
            const TXmlChange& c = Changes[change];
            std::array<QString, 3>& form = forms[size_t(change)];
            if (form[0].isNull()) {
                form[0] = XmlEscaped(c.From, TXmlEscape::Text);
                form[1] = XmlEscaped(c.To, TXmlEscape::Text);
                form[2] = XmlEscaped(c.To, TXmlEscape::Everywhere);
            }
            Put(Text.sliced(copied, pos - copied));
            // The usual text fits element text; in an attribute value a new value that would read
            // otherwise there is written with references instead.
            const bool usual = Text.sliced(pos, end - pos) == form[0] && !(NeedsEscapeInAttributes(c.To) && InsideTag(Text, pos));
            Put(usual ? form[1] : form[2]);
            copied = end;
            changed = true;
            return true;
        });
    }
    Put(Text.sliced(copied));
    return changed;
}

bool XmlContains(QStringView Text, QStringView Decoded) {
    bool found = false;
    ForEachMatch(Text, TChangeTree({TXmlChange{Decoded.toString(), QString()}}), [&found](qsizetype, qsizetype, int) {
        found = true;
        return false;
    });
    return found;
}
