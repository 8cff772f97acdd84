#include "documents/xml_text.h"

#include "documents/xml_escape.h"

#include <algorithm>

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

qsizetype XmlMatchAt(QStringView Text, qsizetype Pos, QStringView Decoded) {
    const qsizetype size = Text.size();
    qsizetype at = Pos;
    char16_t pending = 0;
    for (const QChar wanted : Decoded) {
        int unit = pending;
        qsizetype length = 0;
        if (pending) {
            pending = 0;
        } else {
            if (at >= size)
                return -1;
            unit = XmlCharAt(Text, at, &length, &pending);
            if ((unit == u'"' || unit == u'\'') && length == 1)
                return -1;
        }
        if (unit != wanted.unicode())
            return -1;
        at += length;
    }
    // A reference beyond the BMP read only halfway is no match.
    return pending ? -1 : at;
}

namespace {

// Calls Visit(pos, end) for every stretch that reads as Decoded, left to right, without overlaps;
// Visit returns false to stop.
template <class TVisit>
void ForEachMatch(QStringView Text, QStringView Decoded, TVisit Visit) {
    if (Decoded.isEmpty())
        return;
    const QChar first = Decoded.front();
    qsizetype nextPlain = Text.indexOf(first);
    qsizetype nextReference = first == u'&' ? -1 : Text.indexOf(u'&');
    while (nextPlain >= 0 || nextReference >= 0) {
        const qsizetype pos = nextPlain < 0        ? nextReference
                              : nextReference < 0 ? nextPlain
                                                  : std::min(nextPlain, nextReference);
        qsizetype next = pos + 1;
        const qsizetype end = XmlMatchAt(Text, pos, Decoded);
        if (end >= 0) {
            if (!Visit(pos, end))
                return;
            next = end;
        }
        if (nextPlain >= 0 && nextPlain < next)
            nextPlain = Text.indexOf(first, next);
        if (nextReference >= 0 && nextReference < next)
            nextReference = Text.indexOf(u'&', next);
    }
}

}  // namespace

bool XmlContains(QStringView Text, QStringView Decoded) {
    bool found = false;
    ForEachMatch(Text, Decoded, [&found](qsizetype, qsizetype) {
        found = true;
        return false;
    });
    return found;
}

bool XmlReplace(QStringView Text, QStringView Decoded, QStringView To, QString& Result) {
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    ForEachMatch(Text, Decoded, [&](qsizetype pos, qsizetype end) {
        result.append(Text.sliced(copied, pos - copied)).append(To);
        copied = end;
        replaced = true;
        return true;
    });
    if (!replaced)
        return false;
    result.append(Text.sliced(copied));
    Result = std::move(result);
    return true;
}

bool XmlReplaceAttributeValues(QStringView Text, QStringView Decoded, QStringView To, QString& Result) {
    const QString to = XmlEscaped(To, TXmlEscape::Attr);
    const QStringView text = Text;
    const qsizetype size = text.size();
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    const auto skipPast = [&](qsizetype from, QStringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? size : at + end.size();
    };
    for (qsizetype pos = text.indexOf(u'<'); pos >= 0 && pos < size; pos = text.indexOf(u'<', pos)) {
        const QStringView rest = text.sliced(pos);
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
        // A tag: its values are the quoted stretches up to its closing ">".
        qsizetype at = pos + 1;
        while (at < size && text[at] != u'>') {
            const QChar quote = text[at];
            if (quote != u'"' && quote != u'\'') {
                ++at;
                continue;
            }
            const qsizetype close = text.indexOf(quote, at + 1);
            if (close < 0)
                return false;  // no well-formed file
            if (XmlMatchAt(text, at + 1, Decoded) == close) {
                result.append(text.sliced(copied, at + 1 - copied)).append(to);
                copied = close;
                replaced = true;
            }
            at = close + 1;
        }
        pos = at;
    }
    if (!replaced)
        return false;
    result.append(text.sliced(copied));
    Result = std::move(result);
    return true;
}
