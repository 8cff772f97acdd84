#include "expat_judge.h"

#include "fuzz_support.h"
#include "documents/file_io.h"
#include "documents/merge_error.h"

#include <expat.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

namespace fuzz_support {

namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr qsizetype kMarkSize = 3;

struct TJudge {
    XML_Parser Parser = nullptr;
    QByteArrayView Text;  // as fed to expat, the mark first
    std::optional<TExpatFault> Fault;

    void Stop(const QString& Reason) {
        if (!Fault)
            Fault = TExpatFault{qMax<qsizetype>(0, qsizetype(XML_GetCurrentByteIndex(Parser)) - kMarkSize), Reason};
        XML_StopParser(Parser, XML_FALSE);
    }

    // Expat drops an undeclared entity in an attribute value without a word when the document
    // has an external DTD; the program refuses it. The raw markup of the event tells: the start
    // tag, or for a default in the DTD (where expat gives no length) the literal it points at.
    void CheckReferences(const char* Where) {
        const qsizetype at = qsizetype(XML_GetCurrentByteIndex(Parser));
        qsizetype count = XML_GetCurrentByteCount(Parser);
        if (at < 0 || at >= Text.size())
            return;
        if (count <= 0) {
            const char quote = Text[at];
            if (quote != '"' && quote != '\'')
                return;
            count = Text.indexOf(quote, at + 1) + 1 - at;
        }
        if (count <= 0 || at + count > Text.size())
            return;
        const QByteArrayView raw = Text.sliced(at, count);
        for (qsizetype i = raw.indexOf('&'); i >= 0; i = raw.indexOf('&', i + 1)) {
            if (i + 1 < raw.size() && raw[i + 1] == '#')
                continue;
            const qsizetype end = raw.indexOf(';', i);
            const QByteArrayView name = raw.sliced(i + 1, (end < 0 ? raw.size() : end) - i - 1);
            if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
                return Stop(QStringLiteral("reference to the undeclared entity &%1; in %2")
                                .arg(QString::fromUtf8(name), QLatin1StringView(Where)));
        }
    }
};

TJudge& Of(void* Data) {
    return *static_cast<TJudge*>(Data);
}

void OnEntityDeclaration(void* Data, const XML_Char* Name, int Parameter, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
    Of(Data).Stop(QStringLiteral("entity declaration <!ENTITY %1%2>")
                      .arg(Parameter ? QStringLiteral("% ") : QString(), QString::fromUtf8(Name)));
}

void OnSkippedEntity(void* Data, const XML_Char* Name, int Parameter) {
    Of(Data).Stop(QStringLiteral("reference to the undeclared entity %1%2;")
                      .arg(Parameter ? u'%' : u'&')
                      .arg(QString::fromUtf8(Name)));
}

void OnStartElement(void* Data, const XML_Char*, const XML_Char**) {
    Of(Data).CheckReferences("a start tag");
}

void OnAttributeDeclaration(void* Data, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char* Default,
                            int) {
    if (Default)
        Of(Data).CheckReferences("an attribute default");
}

// Name characters as XML 1.0 (fifth edition) has them, which libxml2 follows.
bool IsNameStart(char32_t C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == ':' || C == '_' || (C >= 0xC0 && C <= 0xD6) ||
           (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF) || (C >= 0x370 && C <= 0x37D) ||
           (C >= 0x37F && C <= 0x1FFF) || (C >= 0x200C && C <= 0x200D) || (C >= 0x2070 && C <= 0x218F) ||
           (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF) || (C >= 0xF900 && C <= 0xFDCF) ||
           (C >= 0xFDF0 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0xEFFFF);
}
bool IsNameChar(char32_t C) {
    return IsNameStart(C) || C == '-' || C == '.' || (C >= '0' && C <= '9') || C == 0xB7 ||
           (C >= 0x300 && C <= 0x36F) || (C >= 0x203F && C <= 0x2040);
}

// By hand: Qt's conversions take a leading U+FEFF for a byte-order mark and drop it.
QByteArray Utf8Of(char32_t C) {
    QByteArray out;
    if (C < 0x80) {
        out += char(C);
    } else if (C < 0x800) {
        out += char(0xC0 | (C >> 6));
        out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        out += char(0xE0 | (C >> 12));
        out += char(0x80 | ((C >> 6) & 0x3F));
        out += char(0x80 | (C & 0x3F));
    } else {
        out += char(0xF0 | (C >> 18));
        out += char(0x80 | ((C >> 12) & 0x3F));
        out += char(0x80 | ((C >> 6) & 0x3F));
        out += char(0x80 | (C & 0x3F));
    }
    return out;
}

// The character that starts at a byte of UTF-8 text, and the one before it; 0 where there is none.
char32_t CharAt(QByteArrayView Utf8, qsizetype At) {
    if (At < 0 || At >= Utf8.size())
        return 0;
    const auto byte = [&](qsizetype i) { return i < Utf8.size() ? char32_t(static_cast<unsigned char>(Utf8[i])) : 0; };
    const char32_t b = byte(At);
    if (b < 0x80)
        return b;
    if (b >= 0xF0)
        return ((b & 0x07) << 18) | ((byte(At + 1) & 0x3F) << 12) | ((byte(At + 2) & 0x3F) << 6) | (byte(At + 3) & 0x3F);
    if (b >= 0xE0)
        return ((b & 0x0F) << 12) | ((byte(At + 1) & 0x3F) << 6) | (byte(At + 2) & 0x3F);
    if (b >= 0xC0)
        return ((b & 0x1F) << 6) | (byte(At + 1) & 0x3F);
    return 0;  // inside a character
}
char32_t CharBefore(QByteArrayView Utf8, qsizetype At) {
    qsizetype start = At - 1;
    while (start > 0 && (static_cast<unsigned char>(Utf8[start]) & 0xC0) == 0x80)
        --start;
    return CharAt(Utf8, start);
}

// Expat's verdict once every character that the fifth edition's name rules take in a name, and
// expat's older tables (the appendix of the earlier editions, nothing beyond U+FFFF) do not, is
// renamed. The renaming is one to one, to a letter both take that the text does not hold, so that
// tags still match and attributes stay unique; it stops at a fault of any other kind.
std::optional<TExpatFault> FaultBeyondNewerNames(QByteArray Utf8, std::optional<TExpatFault> Fault) {
    for (int round = 0; Fault && round < 64; ++round) {
        const char32_t c = CharAt(Utf8, Fault->Offset);
        if (c < 0x80)
            break;
        const bool start = !IsNameChar(CharBefore(Utf8, Fault->Offset));
        if (start ? !IsNameStart(c) : !IsNameChar(c))
            break;
        // Whether expat's own tables refuse the character where it stands.
        if (!ExpatFault((start ? QByteArray("<") : QByteArray("<a")) + Utf8Of(c) + QByteArray("/>")))
            break;
        char32_t fresh = 0x100;  // Latin Extended-A: letters in both editions' tables
        while (fresh <= 0x131 && Utf8.contains(Utf8Of(fresh)))
            ++fresh;
        if (fresh > 0x131)
            break;
        Utf8.replace(Utf8Of(c), Utf8Of(fresh));
        Fault = ExpatFault(Utf8);
    }
    return Fault;
}

// Expat takes any version made of name characters; XML 1.0 wants "1." and digits, as libxml2 does.
bool HasWrongVersion(QByteArrayView Utf8) {
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*([\"'])([^\"']*)\\1"));
    static const QRegularExpression number(QStringLiteral("^1\\.[0-9]+$"));
    const QString start = QString::fromUtf8(Utf8.first(qMin<qsizetype>(200, Utf8.size())));
    const QRegularExpressionMatch match = declaration.match(start);
    return match.hasMatch() && !number.match(match.captured(2)).hasMatch();
}

}  // namespace

std::optional<TExpatFault> ExpatFault(QByteArrayView Utf8) {
    // The text the program judges had its mark taken off; a mark still there is a character before
    // the document, which expat would take for the mark had it not got one already.
    QByteArray text(kMark, kMarkSize);
    text += Utf8;
    TJudge judge;
    judge.Text = text;
    // "UTF-8" overrides the encoding the declaration names; no namespace processing (XML 1.0 only).
    judge.Parser = XML_ParserCreate("UTF-8");
    if (!judge.Parser)
        Fail("creating an expat parser");
    XML_SetUserData(judge.Parser, &judge);
    // References to parameter entities are looked up (and so reported when skipped), but nothing
    // external is read: there is no external entity handler.
    XML_SetParamEntityParsing(judge.Parser, XML_PARAM_ENTITY_PARSING_ALWAYS);
    XML_SetEntityDeclHandler(judge.Parser, OnEntityDeclaration);
    XML_SetSkippedEntityHandler(judge.Parser, OnSkippedEntity);
    XML_SetStartElementHandler(judge.Parser, OnStartElement);
    XML_SetAttlistDeclHandler(judge.Parser, OnAttributeDeclaration);
    if (XML_Parse(judge.Parser, text.constData(), int(text.size()), XML_TRUE) != XML_STATUS_OK && !judge.Fault) {
        const XML_Error code = XML_GetErrorCode(judge.Parser);
        judge.Fault = TExpatFault{qMax<qsizetype>(0, qsizetype(XML_GetCurrentByteIndex(judge.Parser)) - kMarkSize),
                                  QStringLiteral("%1 (expat error %2), line %3, column %4")
                                      .arg(QString::fromUtf8(XML_ErrorString(code)))
                                      .arg(int(code))
                                      .arg(XML_GetCurrentLineNumber(judge.Parser))
                                      .arg(XML_GetCurrentColumnNumber(judge.Parser))};
    }
    XML_ParserFree(judge.Parser);
    return judge.Fault;
}

bool IsWellFormednessError(const QString& Message) {
    return Message.contains(QStringLiteral("не является правильным XML")) &&
           !Message.contains(QStringLiteral("элементы вложены глубже ")) &&
           !Message.contains(QStringLiteral("элементы вложены слишком глубоко"));
}

void CheckXmlVerdict(const QString& File, const std::optional<QString>& Refusal, const char* What) {
    if (Refusal && !IsWellFormednessError(*Refusal))
        return;
    QByteArray utf8;
    try {
        utf8 = ReadFileUtf8(File, nullptr);
    } catch (const EMergeError&) {
        return;
    }
    const std::optional<TExpatFault> fault = ExpatFault(utf8);
    const QString text = QString::fromUtf8(utf8.left(4000));
    if (Refusal && !fault && !HasWrongVersion(utf8))
        Fail("expat refuses what the program refuses as not well-formed",
             QString::fromLatin1(What) + QStringLiteral(": ") + *Refusal + QStringLiteral("\n--- text:\n") + text);
    if (!Refusal && fault && FaultBeyondNewerNames(utf8, fault))
        Fail("expat accepts what the program accepts",
             QString::fromLatin1(What) + QStringLiteral(": expat at byte %1: ").arg(fault->Offset) + fault->Reason +
                 QStringLiteral("\n--- text:\n") + text);
}

}  // namespace fuzz_support
