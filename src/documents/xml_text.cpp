#include "documents/xml_text.h"

#include "documents/xml_escape.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

int AppendUtf8Char(char* Out, char32_t Code) {
    if (Code < 0x80) {
        Out[0] = char(Code);
        return 1;
    }
    if (Code < 0x800) {
        Out[0] = char(0xC0 | (Code >> 6));
        Out[1] = char(0x80 | (Code & 0x3F));
        return 2;
    }
    if (Code < 0x10000) {
        Out[0] = char(0xE0 | (Code >> 12));
        Out[1] = char(0x80 | ((Code >> 6) & 0x3F));
        Out[2] = char(0x80 | (Code & 0x3F));
        return 3;
    }
    Out[0] = char(0xF0 | (Code >> 18));
    Out[1] = char(0x80 | ((Code >> 12) & 0x3F));
    Out[2] = char(0x80 | ((Code >> 6) & 0x3F));
    Out[3] = char(0x80 | (Code & 0x3F));
    return 4;
}

int XmlCharAt(QByteArrayView Text, qsizetype Pos, qsizetype* Length) {
    const char c = Text[Pos];
    *Length = 1;
    if (c == '<')
        return kNoXmlChar;
    if (c != '&')
        return int(static_cast<unsigned char>(c));
    const qsizetype size = Text.size();
    qsizetype at = Pos + 1;
    if (at < size && Text[at] == '#') {
        // "&#" digits ";" or "&#x" hex digits ";", leading zeros and all, nothing else.
        const bool hex = at + 1 < size && Text[at + 1] == 'x';
        at += hex ? 2 : 1;
        const qsizetype digits = at;
        char32_t code = 0;
        for (; at < size; ++at) {
            const char d = Text[at];
            int value = -1;
            if (d >= '0' && d <= '9')
                value = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                value = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                value = d - 'A' + 10;
            if (value < 0)
                break;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(value), 0x110000);
        }
        if (at == digits || at >= size || Text[at] != ';' || code == 0 || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return kNoXmlChar;
        *Length = at + 1 - Pos;
        return int(code);
    }
    // The five predefined entities, the longest of them four letters.
    const qsizetype semicolon = Text.indexOf(';', at);
    if (semicolon < 0 || semicolon - at > 4)
        return kNoXmlChar;
    const QByteArrayView name = Text.sliced(at, semicolon - at);
    *Length = semicolon + 1 - Pos;
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return kNoXmlChar;
}

namespace {

// The bytes XML reads at Pos: one byte as written, or a reference's character in UTF-8.
struct TReadBytes {
    std::array<char, 4> Bytes{};
    int Count = 0;     // 0: nothing XML reads as text
    qsizetype Length = 1;
    bool Raw = false;  // the byte as written, not a reference
};

TReadBytes ReadBytesAt(QByteArrayView Text, qsizetype Pos) {
    TReadBytes read;
    const int c = XmlCharAt(Text, Pos, &read.Length);
    if (c == kNoXmlChar)
        return read;
    if (read.Length == 1) {
        read.Bytes[0] = char(c);
        read.Count = 1;
        read.Raw = true;
    } else {
        read.Count = AppendUtf8Char(read.Bytes.data(), char32_t(c));
    }
    return read;
}

// The changes' From values (UTF-8) in a tree of their bytes, walked as the text is read.
class TChangeTree {
public:
    TChangeTree(const TXmlChanges& Changes, const std::vector<QByteArray>& Froms) : FNodes(1) {
        for (int i = 0; i < Changes.size(); ++i) {
            const QByteArray& from = Froms[size_t(i)];
            if (from.isEmpty())
                continue;
            int node = 0;
            for (const char c : from) {
                int next = Child(node, c);
                if (next < 0) {
                    next = int(FNodes.size());
                    auto& children = FNodes[size_t(node)].Children;
                    children.insert(std::lower_bound(children.begin(), children.end(), std::pair(c, 0)), {c, next});
                    FNodes.emplace_back();
                }
                node = next;
            }
            if (FNodes[size_t(node)].Change < 0)  // the first of equal ones
                FNodes[size_t(node)].Change = i;
            FFirst[static_cast<unsigned char>(from.front())] = true;
        }
        FFirstCount = int(std::count(FFirst.begin(), FFirst.end(), true));
    }

    bool IsEmpty() const { return FNodes.size() == 1; }
    // Whether a match can begin with this byte as written (else only with a reference).
    bool IsFirst(char Byte) const { return FFirst[static_cast<unsigned char>(Byte)]; }
    // The only such byte, when there is one.
    std::optional<char> OnlyFirst() const {
        if (FFirstCount != 1)
            return std::nullopt;
        return char(std::find(FFirst.begin(), FFirst.end(), true) - FFirst.begin());
    }
    int Child(int Node, char Byte) const {
        const auto& children = FNodes[size_t(Node)].Children;
        const auto found = std::lower_bound(children.begin(), children.end(), std::pair(Byte, 0));
        return found != children.end() && found->first == Byte ? found->second : -1;
    }
    int ChangeAt(int Node) const { return FNodes[size_t(Node)].Change; }

private:
    struct TNode {
        std::vector<std::pair<char, int>> Children;  // by byte; most nodes have one
        int Change = -1;
    };
    std::vector<TNode> FNodes;
    std::array<bool, 256> FFirst{};
    int FFirstCount = 0;
};

// The UTF-8 of each change's From; empty where the change is ignored.
std::vector<QByteArray> FromValues(const TXmlChanges& Changes) {
    std::vector<QByteArray> froms;
    froms.reserve(size_t(Changes.size()));
    for (const TXmlChange& c : Changes)
        froms.push_back(c.From.isValidUtf16() ? c.From.toUtf8() : QByteArray());
    return froms;
}

// Whether a position lies inside a tag's markup (an attribute value), not in element text: the
// nearest "<" or ">" before it is a "<". A settings file is well-formed, so no "<" stands in a
// value; a ">" may, which only makes a value look like text.
bool InsideTag(QByteArrayView Text, qsizetype Pos) {
    for (qsizetype i = Pos - 1; i >= 0; --i) {
        if (Text[i] == '<')
            return true;
        if (Text[i] == '>')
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
int LongestAt(QByteArrayView Text, qsizetype Pos, const TChangeTree& Tree, qsizetype* End) {
    const qsizetype size = Text.size();
    int node = 0;
    int found = -1;
    int insideTag = -1;  // found out only when a raw quote asks
    for (qsizetype at = Pos; at < size;) {
        const TReadBytes read = ReadBytesAt(Text, at);
        if (read.Count == 0)
            break;
        // In a tag a raw quote is markup, the end of a value, never a character of one.
        if (read.Raw && (read.Bytes[0] == '"' || read.Bytes[0] == '\'')) {
            if (insideTag < 0)
                insideTag = InsideTag(Text, Pos) ? 1 : 0;
            if (insideTag == 1)
                break;
        }
        // A reference's character is matched whole or not at all.
        for (int k = 0; k < read.Count && node >= 0; ++k)
            node = Tree.Child(node, read.Bytes[size_t(k)]);
        if (node < 0)
            break;
        at += read.Length;
        if (Tree.ChangeAt(node) >= 0) {
            found = Tree.ChangeAt(node);
            *End = at;
        }
    }
    return found;
}

// Calls Visit(pos, end, change) for every stretch of the text that reads as a change's From,
// left to right, the longest where several start; Visit returns false to stop.
template <class TVisit>
void ForEachMatch(QByteArrayView Text, const TChangeTree& Tree, TVisit Visit) {
    if (Tree.IsEmpty())
        return;
    // The next place a match can begin, as written and as a reference; each is searched again
    // only once the scan has passed it, so the whole scan stays linear.
    const std::optional<char> only = Tree.OnlyFirst();
    const auto nextPlain = [&](qsizetype from) -> qsizetype {
        if (only)
            return Text.indexOf(*only, from);
        for (qsizetype at = from; at < Text.size(); ++at)
            if (Tree.IsFirst(Text[at]))
                return at;
        return -1;
    };
    qsizetype plain = nextPlain(0);
    qsizetype reference = Tree.IsFirst('&') ? -1 : Text.indexOf('&');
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
            reference = Text.indexOf('&', next);
    }
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The attribute values of the text, outside comments, instructions and CDATA sections: Visit(name,
// quote, from, to) for each, [from, to) its value without the quotes. A value left open ends the
// search (no well-formed text).
template <class TVisit>
void ForEachAttributeValue(QByteArrayView Text, TVisit Visit) {
    const qsizetype size = Text.size();
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = Text.indexOf(end, from);
        return at < 0 ? size : at + end.size();
    };
    for (qsizetype pos = Text.indexOf('<'); pos >= 0 && pos < size; pos = Text.indexOf('<', pos)) {
        const QByteArrayView rest = Text.sliced(pos);
        if (rest.startsWith("<!--")) {
            pos = skipPast(pos + 4, "-->");
            continue;
        }
        if (rest.startsWith("<![CDATA[")) {
            pos = skipPast(pos + 9, "]]>");
            continue;
        }
        if (rest.startsWith("<?")) {
            pos = skipPast(pos + 2, "?>");
            continue;
        }
        // A tag: its values are the quoted stretches up to its closing ">", each after its name and "=".
        qsizetype at = pos + 1;
        while (at < size && Text[at] != '>') {
            const char quote = Text[at];
            if (quote != '"' && quote != '\'') {
                ++at;
                continue;
            }
            const qsizetype close = Text.indexOf(quote, at + 1);
            if (close < 0)
                return;
            qsizetype nameEnd = at - 1;
            while (nameEnd > pos && (IsXmlSpace(Text[nameEnd]) || Text[nameEnd] == '='))
                --nameEnd;
            qsizetype nameStart = nameEnd;
            while (nameStart > pos + 1 && !IsXmlSpace(Text[nameStart - 1]))
                --nameStart;
            Visit(Text.sliced(nameStart, nameEnd + 1 - nameStart), quote, at + 1, close);
            at = close + 1;
        }
        pos = at;
    }
}

// What XML reads in [From, To) of an attribute value, in UTF-8, into Value; false when a
// reference there is not one XML reads.
bool ReadValue(QByteArrayView Text, qsizetype From, qsizetype To, QByteArray& Value) {
    Value.clear();
    for (qsizetype at = From; at < To;) {
        const TReadBytes read = ReadBytesAt(Text, at);
        if (read.Count == 0)
            return false;
        Value.append(read.Bytes.data(), read.Count);
        at += read.Length;
    }
    return true;
}

}  // namespace

bool XmlRewrite(QByteArrayView Text, const TXmlChanges& Changes, const TXmlPlaces& Places,
                const std::function<void(QByteArrayView)>& Put) {
    const std::vector<QByteArray> froms = FromValues(Changes);
    qsizetype copied = 0;
    bool changed = false;
    if (Places.WholeAttributeValues) {
        QHash<QByteArray, int> byValue;
        for (int i = 0; i < Changes.size(); ++i)
            if (!froms[size_t(i)].isEmpty() && !byValue.contains(froms[size_t(i)]))
                byValue.insert(froms[size_t(i)], i);
        const QByteArray name = Places.AttributeName.toUtf8();
        QByteArray value;  // reused
        const auto visit = [&](QByteArrayView attribute, char quote, qsizetype from, qsizetype to) {
            if ((!name.isEmpty() && attribute != name) || !ReadValue(Text, from, to, value))
                return;
            const auto found = byValue.constFind(value);
            if (found == byValue.constEnd())
                return;
            Put(Text.sliced(copied, from - copied));
            Put(XmlEscaped(Changes[*found].To, quote == '"' ? TXmlEscape::Attr : TXmlEscape::Everywhere).toUtf8());
            copied = to;
            changed = true;
        };
        if (!byValue.isEmpty())
            ForEachAttributeValue(Text, visit);
    } else {
        const TChangeTree tree(Changes, froms);
        // Each change written the usual way, and as references, the first time it is met.
        std::vector<std::array<QByteArray, 3>> forms(size_t(Changes.size()));
        ForEachMatch(Text, tree, [&](qsizetype pos, qsizetype end, int change) {
            const TXmlChange& c = Changes[change];
            std::array<QByteArray, 3>& form = forms[size_t(change)];
            if (form[0].isNull()) {
                form[0] = XmlEscaped(c.From, TXmlEscape::Text).toUtf8();
                form[1] = XmlEscaped(c.To, TXmlEscape::Text).toUtf8();
                form[2] = XmlEscaped(c.To, TXmlEscape::Everywhere).toUtf8();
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

bool XmlContains(QByteArrayView Text, QStringView Decoded) {
    const TXmlChanges changes{TXmlChange{Decoded.toString(), QString()}};
    bool found = false;
    ForEachMatch(Text, TChangeTree(changes, FromValues(changes)), [&found](qsizetype, qsizetype, int) {
        found = true;
        return false;
    });
    return found;
}
