// ApplyMapChanges, the map's renames matched in the text as XML reads it: against a plain
// reference written from its description, against the document layer's reading of a well-formed
// map, against the plain substitution where the text holds no reference, and its protocol.

#include "fuzz_support.h"

#include "common/working_copies.h"
#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "documents/xml_check.h"
#include "documents/xml_node.h"
#include "server_merge/rename_propagation.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>

namespace {

// One piece of the text as XML reads it: a reference that decodes or one UTF-16 unit. Chars is
// what it stands for; empty for a "<" or an "&" that begins no reference (they match nothing).
struct TUnit {
    qsizetype Begin = 0;
    qsizetype End = 0;
    QString Chars;
};

bool IsHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The character of "&#digits;" or "&#xhex;" at Pos (any number of leading zeros, as XML allows):
// a Unicode scalar value other than 0. Sets end past the ";".
std::optional<char32_t> CharacterReference(const QString& text, qsizetype pos, qsizetype* end) {
    qsizetype at = pos + 2;
    const bool hex = at < text.size() && text[at] == u'x';
    if (hex)
        ++at;
    const qsizetype digits = at;
    char32_t value = 0;
    bool tooLarge = false;
    for (; at < text.size() && (hex ? IsHex(text[at]) : (text[at] >= u'0' && text[at] <= u'9')); ++at) {
        const char16_t d = text[at].toLower().unicode();
        value = value * (hex ? 16 : 10) + char32_t(d <= u'9' ? d - u'0' : d - u'a' + 10);
        tooLarge = tooLarge || value > 0x10FFFF;
        if (tooLarge)
            value = 0x110000;
    }
    if (at == digits || at >= text.size() || text[at] != u';')
        return std::nullopt;
    *end = at + 1;
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

QList<TUnit> Units(const QString& text) {
    QList<TUnit> units;
    for (qsizetype pos = 0; pos < text.size();) {
        TUnit unit{pos, pos + 1, QString()};
        const QChar c = text[pos];
        if (c == u'&') {
            static const std::pair<QString, QChar> named[] = {
                {QStringLiteral("&lt;"), u'<'},   {QStringLiteral("&gt;"), u'>'},    {QStringLiteral("&amp;"), u'&'},
                {QStringLiteral("&quot;"), u'"'}, {QStringLiteral("&apos;"), u'\''},
            };
            for (const auto& [reference, ch] : named)
                if (QStringView(text).sliced(pos).startsWith(reference)) {
                    unit.End = pos + reference.size();
                    unit.Chars = ch;
                }
            qsizetype end = 0;
            if (unit.Chars.isEmpty() && pos + 1 < text.size() && text[pos + 1] == u'#')
                if (const std::optional<char32_t> value = CharacterReference(text, pos, &end)) {
                    unit.End = end;
                    // By hand: Qt's conversion would drop U+FEFF as a byte-order mark.
                    if (*value > 0xFFFF)
                        unit.Chars = QString(QChar(QChar::highSurrogate(*value))) + QChar(QChar::lowSurrogate(*value));
                    else
                        unit.Chars = QChar(char16_t(*value));
                }
        } else if (c != u'<') {
            unit.Chars = c;
        }
        units << unit;
        pos = unit.End;
    }
    return units;
}

// The new name with & < > " ' as named references and every control character as a decimal one.
QString AllEscaped(const QString& name) {
    QString out;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        default: out += c.unicode() < 32 ? QStringLiteral("&#%1;").arg(c.unicode()) : QString(c);
        }
    }
    return out;
}

// At each unit the rename whose "].old." the following units spell out, decoded, exactly; the
// longest wins, the first among equal ones. A tag written as MapChanges writes it gets MapChanges'
// text, except in a tag when the new name holds what an attribute value reads otherwise (a quote, a
// tab, a line break); any other spelling, and those, the fully escaped new name. In a tag a raw
// quote is markup: it spells nothing.
// Whether a position is in a tag's markup: the last "<" or ">" before it is a "<".
bool InTag(const QString& text, qsizetype pos) {
    bool inTag = false;
    for (qsizetype i = 0; i < pos; ++i) {
        if (text[i] == u'<')
            inTag = true;
        else if (text[i] == u'>')
            inTag = false;
    }
    return inTag;
}

QString ReferenceRenamed(const QString& text, const TDeviceRenames& renames) {
    const TChanges usual = MapChanges(renames);
    const QList<TUnit> units = Units(text);
    // Only the own server's tags are renamed: "].old." right after "DA.[localhost{CLSID}", as XML
    // reads the text before it.
    const QString owner = LocalServerTagPrefix.chopped(2);
    QString readSoFar;
    QString out;
    for (qsizetype u = 0; u < units.size();) {
        int best = -1;
        qsizetype bestSize = 0, bestUnits = 0;
        for (int i = 0; i < renames.size(); ++i) {
            const QString search = QStringLiteral("].") + renames[i].From + u'.';
            QString spelled;
            qsizetype k = u;
            const auto rawQuote = [&](const TUnit& unit) {
                return unit.End - unit.Begin == 1 && (unit.Chars == u"\"" || unit.Chars == u"'");
            };
            while (k < units.size() && spelled.size() < search.size() && !units[k].Chars.isEmpty() &&
                   !(rawQuote(units[k]) && InTag(text, units[u].Begin)))
                spelled += units[k++].Chars;
            if (spelled == search && readSoFar.endsWith(owner) && (best < 0 || search.size() > bestSize)) {
                best = i;
                bestSize = search.size();
                bestUnits = k - u;
            }
        }
        if (best < 0) {
            out += QStringView(text).sliced(units[u].Begin, units[u].End - units[u].Begin);
            readSoFar += units[u].Chars;
            ++u;
            continue;
        }
        for (qsizetype k = u; k < u + bestUnits; ++k)
            readSoFar += units[k].Chars;
        const qsizetype begin = units[u].Begin, end = units[u + bestUnits - 1].End;
        const QString& name = renames[best].To;
        const bool fitsAttributes = !name.contains(u'"') && !name.contains(u'\'') && !name.contains(u'\t') &&
                                    !name.contains(u'\n') && !name.contains(u'\r');
        if (QStringView(text).sliced(begin, end - begin) == usual[best].From && (fitsAttributes || !InTag(text, begin)))
            out += usual[best].To;
        else
            out += QStringLiteral("].") + AllEscaped(renames[best].To) + u'.';
        u += bestUnits;
    }
    return out;
}

// The plain text substitution of the changes, in one pass.
QString PlainSimultaneously(const QString& text, const TChanges& changes) {
    QStringList froms;
    for (const TChange& c : changes)
        froms << c.From;
    return fuzz_support::ReplacedLongestFirst(text, froms, [&changes](int i) { return changes[i].To; });
}

// Document order walk of two trees that must have the same shape; value maps the first tree's
// text or attribute value to the one the second must hold. raw, a second reading of the first
// text without XML's white-space normalisation of attribute values, tells which attributes that
// normalisation touched: they are not compared.
void CompareTrees(pugi::xml_node in, pugi::xml_node raw, pugi::xml_node out, const TChanges& plainRenames,
                  const QString& context) {
    const auto value = [&](const char* v) {
        return PlainSimultaneously(QString::fromUtf8(v), plainRenames);
    };
    const QString where = context + QStringLiteral(" / ") + QString::fromUtf8(in.name());
    FUZZ_CHECK(in.type() == out.type() && QByteArrayView(in.name()) == QByteArrayView(out.name()),
               where + QStringLiteral(" became ") + QString::fromUtf8(out.name()));
    if (in.type() == pugi::node_pcdata)
        FUZZ_CHECK(value(in.value()) == QString::fromUtf8(out.value()),
                   where + QStringLiteral("\ntext: ") + QString::fromUtf8(in.value()) + QStringLiteral("\nexpected: ") +
                       value(in.value()) + QStringLiteral("\ngot: ") + QString::fromUtf8(out.value()));
    pugi::xml_attribute a = in.first_attribute(), r = raw.first_attribute(), b = out.first_attribute();
    for (; a && b; a = a.next_attribute(), r = r.next_attribute(), b = b.next_attribute()) {
        FUZZ_CHECK(QByteArrayView(a.name()) == QByteArrayView(b.name()), where + QStringLiteral(" @") + QString::fromUtf8(a.name()));
        if (QByteArrayView(a.value()) == QByteArrayView(r.value()))
            FUZZ_CHECK(value(a.value()) == QString::fromUtf8(b.value()),
                       where + QStringLiteral(" @") + QString::fromUtf8(a.name()) + QStringLiteral("\nvalue: ") +
                           QString::fromUtf8(a.value()) + QStringLiteral("\nexpected: ") + value(a.value()) +
                           QStringLiteral("\ngot: ") + QString::fromUtf8(b.value()));
    }
    FUZZ_CHECK(!a && !b, where + QStringLiteral(": the attributes differ in number"));
    pugi::xml_node x = in.first_child(), y = raw.first_child(), z = out.first_child();
    for (; x && z; x = x.next_sibling(), y = y.next_sibling(), z = z.next_sibling())
        CompareTrees(x, y, z, plainRenames, where);
    FUZZ_CHECK(!x && !z, where + QStringLiteral(": the children differ in number"));
}

// Inside these XML decodes no reference, so the one-pass matcher cannot be right there; known.
bool HasUndecodedParts(pugi::xml_node node) {
    const pugi::xml_node_type t = node.type();
    if (t == pugi::node_comment || t == pugi::node_cdata || t == pugi::node_pi || t == pugi::node_doctype)
        return true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (HasUndecodedParts(child))
            return true;
    return false;
}

// A well-formed map stays well-formed, and its values read by the document layer are the old ones
// with every "].old." put as "].new.".
void CheckDocument(const QString& before, const QString& after, const TDeviceRenames& renames) {
    const QByteArray utf8 = before.toUtf8();
    if (FindXmlFault(utf8))
        return;
    TXMLDocumentPtr in;
    try {
        in = TXMLDocument::Parse(before, kTemplateFormat, QStringLiteral("map.conf"));
    } catch (const EMergeError&) {
        return;  // refused for another reason (a second root, text outside it)
    }
    if (HasUndecodedParts(in->Document()))
        return;
    // A new name with a character XML cannot hold at all (a control character, U+FFFF) cannot give
    // a well-formed map; the check before success refuses the result then.
    for (const TDeviceRename& r : renames)
        for (const QChar c : r.To)
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() >= 0xFFFE)
                return;
    const std::optional<TXmlFault> fault = FindXmlFault(after.toUtf8());
    FUZZ_CHECK(!fault, QStringLiteral("a well-formed map stays well-formed: ") + (fault ? fault->Reason : QString()) +
                           QStringLiteral("\nbefore: ") + before + QStringLiteral("\nafter: ") + after);
    TXMLDocumentPtr out;
    try {
        out = TXMLDocument::Parse(after, kTemplateFormat, QStringLiteral("map.conf"));
    } catch (const EMergeError& e) {
        fuzz_support::Fail("the renamed map parses", e.Message() + QStringLiteral("\nafter: ") + after);
    }
    // XML reads a line break in the file as LF where the matcher sees CR LF, as RewriteSettingsFile
    // does; an old name with a line break is left to the reference and to that comparison.
    TChanges plain;
    for (const TDeviceRename& r : renames) {
        if (r.From.contains(u'\r') || r.From.contains(u'\n'))
            return;
        // The own server's tags only.
        const QString owner = LocalServerTagPrefix.chopped(2);
        plain << TChange{owner + QStringLiteral("].") + r.From + u'.', owner + QStringLiteral("].") + r.To + u'.'};
    }
    pugi::xml_document raw;
    FUZZ_CHECK(raw.load_buffer(utf8.constData(), size_t(utf8.size()),
                               (pugi::parse_full | pugi::parse_fragment) & ~pugi::parse_wconv_attribute, pugi::encoding_utf8),
               QStringLiteral("a second reading of a well-formed map"));
    CompareTrees(in->Document(), raw, out->Document(), plain, QString());
}

// Control characters but tab and line breaks as \xNN, so that a NUL does not end the report.
QString Shown(QStringView s) {
    QString out;
    for (const QChar c : s)
        out += c.unicode() < 32 && c != u'\t' && c != u'\r' && c != u'\n'
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

// The renames and the two results from their first difference on, for the report.
QString Difference(const QString& text, const QString& expected, const QString& got, const TDeviceRenames& renames) {
    QString out;
    for (const TDeviceRename& r : renames)
        out += QStringLiteral("rename «%1» -> «%2»\n").arg(Shown(r.From), Shown(r.To));
    qsizetype at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    return out + QStringLiteral("text: ") + Shown(text) + QStringLiteral("\nfrom unit %1 on, expected: ").arg(at) +
           Shown(QStringView(expected).mid(from, 120)) + QStringLiteral("\ngot: ") + Shown(QStringView(got).mid(from, 120));
}

QString Some(FuzzedDataProvider& in, size_t maxBytes) {
    const std::string s = in.ConsumeRandomLengthString(maxBytes);
    // Mostly short names in UTF-8; now and then the bytes as UTF-16, to reach any unit.
    if (in.ConsumeBool() && s.size() >= 2)
        return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size() / 2));
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One character (a surrogate pair counts as one) written in a way chosen by Pick: as it is, by
// name, decimal or hex with leading zeros, or in a spelling XML does not take as a reference.
QString Spelled(char32_t c, const std::function<unsigned(unsigned)>& pick) {
    static const std::pair<char32_t, const char*> named[] = {
        {U'<', "&lt;"}, {U'>', "&gt;"}, {U'&', "&amp;"}, {U'"', "&quot;"}, {U'\'', "&apos;"}};
    const QString zeros(qsizetype(pick(8) == 0 ? 10 + pick(8) : pick(3)), u'0');
    switch (pick(10)) {
    case 0: case 1: case 2: break;
    case 3:
        for (const auto& [ch, reference] : named)
            if (ch == c)
                return QString::fromLatin1(reference);
        break;
    case 4: case 5: return QStringLiteral("&#") + zeros + QString::number(uint(c)) + u';';
    case 6: return QStringLiteral("&#x") + zeros + QString::number(uint(c), 16) + u';';
    case 7: return QStringLiteral("&#x") + zeros + QString::number(uint(c), 16).toUpper() + u';';
    case 8: {
        static const char* const wrong[] = {"&#X%1;", "&#x0x%1;", "&#x+%1;", "&# x%1;", "&#x%1", "&#x %1;", "&#x%1 ;"};
        return QString::fromLatin1(wrong[pick(std::size(wrong))]).arg(QString::number(uint(c), 16));
    }
    default: {
        static const char* const wrong[] = {"&#+%1;", "&# %1;", "&#%1", "&#-%1;", "&#%1.0;", "&#0%1x;"};
        return QString::fromLatin1(wrong[pick(std::size(wrong))]).arg(QString::number(uint(c)));
    }
    }
    return QString::fromUcs4(&c, 1);
}

// A tag "].old." of a rename, in the form MapChanges writes, as it is, or character by character.
QString Tag(const TDeviceRename& rename, unsigned seed) {
    const auto pick = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Mostly a tag of the own server, whose devices the renames are; now and then another's.
    const QString server = pick(8) == 0 ? QStringLiteral("DA.[10.0.0.5{188D08EC-72CB-425B-8EA8-EE2308736440}")
                                        : LocalServerTagPrefix.chopped(2);
    switch (pick(4)) {
    case 0: return server + MapChanges({rename}).front().From;
    case 1: return server + QStringLiteral("].") + rename.From + u'.';
    default: {
        QString out = server;
        const QList<uint> chars = (QStringLiteral("].") + rename.From + u'.').toUcs4();
        for (const uint c : chars)
            out += Spelled(char32_t(c), pick);
        return out;
    }
    }
}

const TTextFormat kFormats[] = {
    {TEncoding::Utf8, false},    {TEncoding::Utf8, true},     {TEncoding::Utf16LE, true},
    {TEncoding::Utf16BE, true},  {TEncoding::Utf16LE, false}, {TEncoding::Windows1251, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange(0, 4);
    TDeviceRenames renames;
    for (int i = 0; i < count; ++i) {
        TDeviceRename rename;
        rename.From = Some(in, 16);
        rename.To = Some(in, 16);
        renames << rename;
    }
    const TTextFormat wanted = kFormats[in.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
    const std::string rest = in.ConsumeRemainingBytesAsString();
    // U+0001 followed by a character stands for a tag of rename (character % count), spelled as
    // the character chooses, so that matches are common.
    const QString pattern = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\x01' && count > 0 && i + 1 < pattern.size()) {
            const unsigned c = pattern[++i].unicode();
            text += Tag(renames[int(c % unsigned(count))], c / unsigned(count));
        } else {
            text += pattern[i];
        }
    }

    const QString file = fuzz_support::TempPath(QStringLiteral("map.tmp"));
    QByteArray bytes;
    try {
        bytes = EncodeText(text, wanted, file);
    } catch (const EMergeError&) {
        return 0;  // this text has no Windows-1251 form
    }
    fuzz_support::WriteFile(file, bytes);
    // The text as the run holds it (the detection may choose another format; a lone surrogate,
    // which no XML text holds, reads as the UTF-8 conversion gives it).
    TTextFormat format;
    QString read;
    try {
        read = QString::fromUtf8(ReadFileUtf8(file, &format));
    } catch (const EMergeError&) {
        return 0;
    }

    const QString normalized = JoinLines(SplitLines(read));
    const QString expected = JoinLines(SplitLines(ReferenceRenamed(normalized, renames)));
    QByteArray expectedBytes;
    bool encodable = true;
    try {
        expectedBytes = EncodeText(expected, format, file);
    } catch (const EMergeError&) {
        encodable = false;
    }

    QStringList log{QStringLiteral("Вношу изменения в файл: ") + file};
    for (const TChange& change : MapChanges(renames))
        log << change.From + QStringLiteral(" --> ") + change.To;
    QStringList written;
    try {
        TSettingsText text = TSettingsText::Read(file);
        ApplyMapChanges(file, renames, [&written](const QString& line) { written << line; }, text);
    } catch (const EMergeError& e) {
        FUZZ_CHECK(!encodable, QStringLiteral("only a text that cannot be encoded fails: ") + e.Message());
        FUZZ_CHECK(fuzz_support::ReadFile(file) == bytes, QStringLiteral("a failed change leaves the file as it was"));
        return 0;
    }
    FUZZ_CHECK(encodable, QStringLiteral("a text that cannot be encoded is not written"));
    FUZZ_CHECK(written == log, written.join(u'\n'));
    const QByteArray result = fuzz_support::ReadFile(file);
    FUZZ_CHECK(result == expectedBytes, Difference(normalized, expected, DecodeText(result, format, file), renames));

    // Without a reference in the text, and with names that MapChanges writes as they are, the map's
    // renames are the plain ones. (A name with ">" or a control character is also matched where
    // the text holds that character raw, which the plain search for its escaped form is not; a
    // quote, a tab or a line break reads otherwise in a tag, where the plain search is blind to it.)
    const auto tagSafe = [](const QString& name) {
        return !name.contains(u'"') && !name.contains(u'\'') && !name.contains(u'\t') && !name.contains(u'\n') &&
               !name.contains(u'\r');
    };
    bool asWritten = true;
    for (const TDeviceRename& r : renames)
        asWritten = asWritten && MapChanges({r}).front().From == QStringLiteral("].") + r.From + u'.' &&
                    tagSafe(r.From) && tagSafe(r.To);
    if (asWritten && !read.contains(u'&')) {
        TChanges ownServers = MapChanges(renames);  // the own server's tags only
        for (TChange& change : ownServers) {
            change.From.prepend(LocalServerTagPrefix.chopped(2));
            change.To.prepend(LocalServerTagPrefix.chopped(2));
        }
        const QString plain = JoinLines(SplitLines(PlainSimultaneously(normalized, ownServers)));
        const QString got = DecodeText(result, format, file);
        FUZZ_CHECK(plain == got, QStringLiteral("as the plain substitution\n") + Difference(normalized, plain, got, renames));
    }

    CheckDocument(normalized, DecodeText(result, format, file), renames);
    return 0;
}
