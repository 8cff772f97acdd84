/*
 * Validates XML 1.0 text with libxml2's push parser, without building a tree, and reports the
 * first fault as a byte offset with a Russian reason. Text enters through Feed or FeedText in any
 * number of pieces, and Finish must close the run, since a text cut short shows only there. The
 * parser calls back into free functions that reach the shared TValidatorState through the user
 * pointer, record a fault there and stop the parser; further input is then ignored. FindXmlFault
 * runs this sequence for one text, and PositionAt and XmlFaultMessage turn the offset into a
 * message for people.
 */
#include "documents/xml_check.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

namespace {

// Null, which libxml2 uses for absent details, gives an empty string; trimming takes off the line
// break that ends its messages.
QString TrimmedUtf8(const char* S) {
    return S ? QString::fromUtf8(S).trimmed() : QString();
}

// The reason a person reads for a libxml2 error; its own English text only as a last resort.
QString Reason(const xmlError& Error, const xmlParserCtxt& Context) {
    const QString s1 = TrimmedUtf8(Error.str1);
    const QString s2 = TrimmedUtf8(Error.str2);
    const QString message = TrimmedUtf8(Error.message);
    switch (Error.code) {
    case XML_ERR_NO_MEMORY: return QStringLiteral("недостаточно памяти");
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY: return QStringLiteral("нет корневого элемента");
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        // Also what the parser says when the text ends early: which one, its state tells.
        if (Context.instate != XML_PARSER_EPILOG) {
            // The innermost open element is named: for "<a><b>" that is "b".
            if (Context.nameNr > 0 && Context.name)
                return QStringLiteral("файл кончается, а элемент «%1» не закрыт")
                    .arg(TrimmedUtf8(reinterpret_cast<const char*>(Context.name)));
            return QStringLiteral("нет корневого элемента");
        }
        return QStringLiteral("после корневого элемента допустимы только комментарии, инструкции обработки и пробелы");
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
        return QStringLiteral("ссылка на символ, недопустимый в XML");
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_ENTITY_CHAR_ERROR:
        // One code serves both a raw character and a reference to one, so only the message tells
        // them apart.
        if (message.contains(QLatin1StringView("CharRef")))
            return QStringLiteral("ссылка на символ, недопустимый в XML");
        return QStringLiteral("символ, недопустимый в XML");
    case XML_ERR_CHARREF_AT_EOF:
    case XML_ERR_CHARREF_IN_PROLOG:
    case XML_ERR_CHARREF_IN_EPILOG:
    case XML_ERR_ENTITYREF_AT_EOF:
    case XML_ERR_ENTITYREF_IN_PROLOG:
    case XML_ERR_ENTITYREF_IN_EPILOG:
        return QStringLiteral("ссылка вне корневого элемента");
    case XML_ERR_ENTITYREF_NO_NAME:
        return QStringLiteral("после «&» нет имени (сам символ «&» записывается как «&amp;»)");
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_PEREF_SEMICOL_MISSING:
        return QStringLiteral("ссылка не закрыта символом «;»");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return QStringLiteral("ссылка на неизвестную сущность «&%1;»").arg(s1);
    case XML_ERR_LT_IN_ATTRIBUTE:
        return QStringLiteral("символ «<» в значении атрибута (записывается как «&lt;»)");
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
        return QStringLiteral("значение атрибута должно стоять в кавычках");
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_LITERAL_NOT_FINISHED:
        return QStringLiteral("значение не закрыто кавычкой");
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return s1.isEmpty() ? QStringLiteral("атрибут повторяется") : QStringLiteral("атрибут «%1» повторяется").arg(s1);
    case XML_ERR_COMMENT_NOT_FINISHED: return QStringLiteral("комментарий не закрыт");
    case XML_ERR_HYPHEN_IN_COMMENT: return QStringLiteral("«--» внутри комментария");
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED:
        return QStringLiteral("ошибка в инструкции обработки");
    case XML_ERR_RESERVED_XML_NAME:
        return QStringLiteral("объявление XML допустимо только в самом начале файла");
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_VERSION_MISSING:
    case XML_ERR_STANDALONE_VALUE:
    case XML_ERR_ENCODING_NAME:
    case XML_ERR_MISSING_ENCODING:
    case XML_ERR_UNKNOWN_VERSION:
    case XML_ERR_VERSION_MISMATCH:
        return QStringLiteral("ошибка в объявлении XML");
    case XML_ERR_MISPLACED_CDATA_END:
        return QStringLiteral("«]]>» в тексте (записывается как «]]&gt;»)");
    case XML_ERR_CDATA_NOT_FINISHED: return QStringLiteral("секция CDATA не закрыта");
    case XML_ERR_DOCTYPE_NOT_FINISHED:
    case XML_ERR_EXT_SUBSET_NOT_FINISHED:
    case XML_ERR_NOTATION_NOT_STARTED:
    case XML_ERR_NOTATION_NOT_FINISHED:
    case XML_ERR_ATTLIST_NOT_STARTED:
    case XML_ERR_ATTLIST_NOT_FINISHED:
    case XML_ERR_MIXED_NOT_STARTED:
    case XML_ERR_MIXED_NOT_FINISHED:
    case XML_ERR_ELEMCONTENT_NOT_STARTED:
    case XML_ERR_ELEMCONTENT_NOT_FINISHED:
    case XML_ERR_CONDSEC_NOT_STARTED:
    case XML_ERR_CONDSEC_NOT_FINISHED:
    case XML_ERR_CONDSEC_INVALID:
    case XML_ERR_CONDSEC_INVALID_KEYWORD:
    case XML_ERR_PEREF_AT_EOF:
    case XML_ERR_PEREF_IN_PROLOG:
    case XML_ERR_PEREF_IN_EPILOG:
    case XML_ERR_PEREF_IN_INT_SUBSET:
    case XML_ERR_PEREF_NO_NAME:
    case XML_ERR_ENTITY_PE_INTERNAL:
    case XML_ERR_URI_REQUIRED:
    case XML_ERR_PUBID_REQUIRED:
    case XML_ERR_INVALID_URI:
        return QStringLiteral("ошибка в объявлении типа документа (DOCTYPE)");
    case XML_ERR_SPACE_REQUIRED: return QStringLiteral("нет обязательного пробела");
    case XML_ERR_NAME_REQUIRED:
    case XML_ERR_NMTOKEN_REQUIRED:
        // An "&" without a name can arrive under the same code as a bad tag name; the parser
        // function named in the message sets it apart.
        if (message.contains(QLatin1StringView("EntityRef")))
            return QStringLiteral("после «&» нет имени (сам символ «&» записывается как «&amp;»)");
        return QStringLiteral("ожидается имя XML (символ «<» в тексте записывается как «&lt;»)");
    case XML_ERR_LT_REQUIRED: return QStringLiteral("ожидается «<»");
    case XML_ERR_GT_REQUIRED: return QStringLiteral("ошибка в теге: ожидается «>» или «/>»");
    case XML_ERR_LTSLASH_REQUIRED: return QStringLiteral("ожидается закрывающий тег");
    case XML_ERR_EQUAL_REQUIRED: return QStringLiteral("ожидается «=» после имени атрибута");
    case XML_ERR_TAG_NAME_MISMATCH:
        // libxml2 gives the opening name first and the closing one second, while the sentence
        // needs them the other way round: "<a></b>" has s1 "a" and s2 "b".
        return QStringLiteral("закрывающий тег «</%1>» не соответствует открывающему «<%2>»").arg(s2, s1);
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_NOT_WELL_BALANCED:
        return s1.isEmpty() ? QStringLiteral("элемент не закрыт") : QStringLiteral("элемент «%1» не закрыт").arg(s1);
    case XML_ERR_NAME_TOO_LONG: return QStringLiteral("слишком длинное имя");
    case XML_ERR_INTERNAL_ERROR:
        if (message.contains(QLatin1StringView("depth"), Qt::CaseInsensitive))
            return QStringLiteral("элементы вложены слишком глубоко");
        break;
    default: break;
    }
    return QStringLiteral("нарушены правила XML (%1)").arg(message);
}

// Errors and warnings alike; the parser has recorded what it met as its last error.
void OnError(void* Data, const char*, ...);
void OnEntityDeclaration(void* Data, const xmlChar* Name, int, const xmlChar*, const xmlChar*, xmlChar*);
void OnStartElement(void* Data, const xmlChar* Name, const xmlChar** Attributes);
void OnEndElement(void* Data, const xmlChar*);
void OnCharacters(void* Data, const xmlChar* Chars, int Length);

constexpr QByteArrayView kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

// Shared by the validator and the C callbacks; it lives on the heap, so the pointer handed to
// libxml2 holds for the parser's lifetime.
struct TXmlValidator::TValidatorState {
    xmlParserCtxtPtr Context = nullptr;
    IXmlEvents* Events = nullptr;
    // Set once and not replaced: the first fault is the one reported.
    std::optional<TXmlFault> Fault;
    QByteArray RootName;
    QByteArray Head;  // the first bytes, held until a byte-order mark can be told from them
    bool Started = false;
    bool Finished = false;

    // Pieces already parsed and dropped count in `consumed`.
    qsizetype Offset() const {
        const xmlParserInputPtr input = Context->input;
        if (!input || !input->base || !input->cur)
            return 0;
        // With 4096 bytes dropped and cur 10 bytes into the buffer, the offset is 4106.
        return qsizetype(input->consumed) + qsizetype(input->cur - input->base);
    }
    void Stop(QString Reason) {
        // The offset is taken before xmlStopParser, after which the input can no longer be
        // measured.
        if (!Fault)
            Fault = TXmlFault{Offset(), std::move(Reason)};
        xmlStopParser(Context);
    }
    // A byte-order mark was taken off when the text was decoded: one still here is a character
    // before the document, which libxml2 would take for a mark.
    void Begin() {
        Started = true;
        // Fewer than three bytes, as in a tiny text, do not match and go to the parser as they
        // are.
        if (Head == kUtf8Mark)
            Fault = TXmlFault{0, QStringLiteral("символ U+FEFF перед началом документа")};
        else
            PushChunks(Head.constData(), Head.size(), false);
    }
    void PushChunks(const char* Data, qsizetype Size, bool Last) {
        // Streamed in pieces: the parser holds a piece at a time, never a copy of the whole text.
        constexpr qsizetype kPiece = qsizetype(1) << 20;
        // A text of 2.5 MiB goes in as 1, 1 and 0.5 MiB, each size within int. A fault raised by a
        // callback ends the loop.
        for (qsizetype at = 0; at < Size && !Fault; at += kPiece)
            xmlParseChunk(Context, Data + at, int(qMin(kPiece, Size - at)), 0);
        // The empty closing call makes the parser report what is still open.
        if (Last && !Fault)
            xmlParseChunk(Context, nullptr, 0, 1);
    }
};

namespace {

TXmlValidator::TValidatorState& StateOf(void* Data) {
    return *static_cast<TXmlValidator::TValidatorState*>(Data);
}

void OnError(void* Data, const char*, ...) {
    TXmlValidator::TValidatorState& check = StateOf(Data);
    // The format and its arguments are ignored; the parser's own record holds the code, level and
    // strings.
    const xmlError& error = check.Context->lastError;
    if (check.Fault || error.domain == XML_FROM_NAMESPACE)
        return;  // namespaces are a layer above XML 1.0, which is what is validated here
    // Other recoverable errors and warnings pass; an unknown entity stops the run even when
    // libxml2 does not call it fatal. Reason is evaluated before Stop, while the parser's state
    // and open element are still intact.
    if (error.level == XML_ERR_FATAL || error.code == XML_WAR_UNDECLARED_ENTITY || error.code == XML_ERR_UNDECLARED_ENTITY)
        check.Stop(Reason(error, *check.Context));
}

void OnEntityDeclaration(void* Data, const xmlChar* Name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // Refused at the declaration itself, so parsing ends before the entity can be used.
    StateOf(Data).Stop(
        QStringLiteral("объявления сущностей (<!ENTITY %1 …>) не поддерживаются").arg(TrimmedUtf8(reinterpret_cast<const char*>(Name))));
}

// The first start tag is the root's.
void OnStartElement(void* Data, const xmlChar* Name, const xmlChar** Attributes) {
    TXmlValidator::TValidatorState& check = StateOf(Data);
    // Done even without an event receiver, since RootName() serves plain validation too.
    if (check.RootName.isNull())
        check.RootName = QByteArray(reinterpret_cast<const char*>(Name));
    if (!check.Events || check.Fault)
        return;
    // A non-empty answer is the receiver's reason for refusing the element and is treated like a
    // fault of the XML. Attributes is libxml2's own array: names and values by turns up to a null,
    // or null itself when there are none.
    const QString wrong =
        check.Events->StartElement(reinterpret_cast<const char*>(Name), reinterpret_cast<const char* const*>(Attributes));
    if (!wrong.isEmpty())
        check.Stop(wrong);
}

void OnEndElement(void* Data, const xmlChar*) {
    TXmlValidator::TValidatorState& check = StateOf(Data);
    if (check.Events && !check.Fault)
        check.Events->EndElement();
}

// Chars has no closing zero, so Length must go with it; one run of text may arrive in several
// calls.
void OnCharacters(void* Data, const xmlChar* Chars, int Length) {
    TXmlValidator::TValidatorState& check = StateOf(Data);
    if (check.Events && !check.Fault)
        check.Events->Characters(reinterpret_cast<const char*>(Chars), Length);
}

}  // namespace

TXmlValidator::TXmlValidator(IXmlEvents* Events) : F(std::make_unique<TValidatorState>()) {
    xmlInitParser();
    F->Events = Events;
    // Only what validates: no tree, no callbacks but the errors, the declarations refused above and
    // the tags (the text too when events are asked for). The plain XML 1.0 interface (SAX1, not
    // the namespace-aware SAX2): read as namespace names, "a:b:c", a good XML name, would be refused.
    xmlSAXHandler sax;
    // Handlers left null are skipped by the parser, so the clearing must come before the
    // assignments.
    std::memset(&sax, 0, sizeof(sax));
    // Having 1 here instead of libxml2's SAX2 magic number is what selects the SAX1 callbacks.
    sax.initialized = 1;
    sax.error = OnError;
    sax.warning = OnError;
    sax.entityDecl = OnEntityDeclaration;
    sax.startElement = OnStartElement;
    if (Events) {
        sax.endElement = OnEndElement;
        sax.characters = OnCharacters;
        sax.cdataBlock = OnCharacters;
    }
    // No data is passed yet, so no callback runs before Context is set.
    F->Context = xmlCreatePushParserCtxt(&sax, F.get(), nullptr, 0, nullptr);
    if (!F->Context)
        throw std::bad_alloc();
    // Nothing is fetched (NONET, no external DTD), sizes are not capped (HUGE: a map is large), and
    // the text is UTF-8 whatever its declaration says (IGNORE_ENC).
    xmlCtxtUseOptions(F->Context, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC);
    // Set by hand since the declaration is ignored: a text converted to UTF-8 may still declare
    // its old encoding.
    xmlSwitchEncoding(F->Context, XML_CHAR_ENCODING_UTF8);
}

TXmlValidator::~TXmlValidator() {
    // An entity declaration makes libxml2 start a document of its own even without a tree, which
    // the context does not free.
    if (F->Context->myDoc)
        xmlFreeDoc(F->Context->myDoc);
    F->Context->myDoc = nullptr;
    xmlFreeParserCtxt(F->Context);
}

// False means a fault has been met; true only that none is known so far.
bool TXmlValidator::Feed(QByteArrayView Utf8) {
    if (F->Fault || F->Finished)
        return !F->Fault;
    if (!F->Started) {
        // Head fills up to three bytes across calls: after "<a", a second piece "/>" gives "/" to
        // Head and leaves ">" for the push below.
        const qsizetype take = qMin(Utf8.size(), kUtf8Mark.size() - F->Head.size());
        F->Head.append(Utf8.first(take));
        Utf8 = Utf8.sliced(take);
        if (F->Head.size() < kUtf8Mark.size())
            return true;
        F->Begin();
    }
    F->PushChunks(Utf8.data(), Utf8.size(), false);
    return !F->Fault;
}

bool TXmlValidator::FeedText(QStringView Decoded) {
    constexpr qsizetype kPart = qsizetype(1) << 18;
    for (qsizetype at = 0; at < Decoded.size() && !F->Fault;) {
        // A part has at most 262144 units, or one more for a pair, at up to 3 UTF-8 bytes each, so
        // it fits one piece of PushChunks.
        qsizetype n = qMin(kPart, Decoded.size() - at);
        if (at + n < Decoded.size() && Decoded[at + n - 1].isHighSurrogate())
            ++n;  // a pair of surrogates is converted whole
        Feed(Decoded.sliced(at, n).toUtf8());
        at += n;
    }
    return !F->Fault;
}

std::optional<TXmlFault> TXmlValidator::Finish() {
    // Repeated calls return the same result without parsing again.
    if (!F->Finished) {
        // A text under three bytes, an empty one included, is still waiting in Head.
        if (!F->Started)
            F->Begin();
        F->PushChunks(nullptr, 0, true);
        F->Finished = true;
        // Catches a refusal by the parser for which no handler recorded a reason.
        if (!F->Fault && !F->Context->wellFormed)
            F->Fault = TXmlFault{F->Offset(), QStringLiteral("нарушены правила XML")};
    }
    return F->Fault;
}

const QByteArray& TXmlValidator::RootName() const {
    return F->RootName;
}

std::optional<TXmlFault> FindXmlFault(QByteArrayView Utf8, QByteArray* RootName) {
    TXmlValidator validator;
    validator.Feed(Utf8);
    std::optional<TXmlFault> fault = validator.Finish();
    // Copied before the validator goes; with a fault it holds the root's name if its start tag was
    // reached, and is null otherwise.
    if (RootName)
        *RootName = validator.RootName();
    return fault;
}

// Counts from the start of the text, so each call costs a pass up to Offset; an Offset past the
// end gives the end position.
TTextPosition PositionAt(QByteArrayView Utf8, qsizetype Offset) {
    TTextPosition position;
    const qsizetype end = qMin(Offset, Utf8.size());
    for (qsizetype i = 0; i < end; ++i) {
        const char c = Utf8[i];
        // CR LF counts once, at the LF, and a lone CR counts by itself: in "a", CR, LF, "b" offset
        // 3 is column 1 of the next line.
        if (c == '\n' || (c == '\r' && !(i + 1 < Utf8.size() && Utf8[i + 1] == '\n'))) {
            ++position.Line;
            position.Column = 1;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++position.Column;  // continuation bytes belong to the character before them
        }
    }
    return position;
}

QString XmlFaultMessage(const QString& FileName, const TTextPosition& At, const QString& Reason) {
    return QStringLiteral("Файл %1 не является правильным XML: строка %2, столбец %3: %4")
        .arg(FileName)
        .arg(At.Line)
        .arg(At.Column)
        .arg(Reason);
}
