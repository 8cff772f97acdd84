/*
 * Turns XML text into a pugixml tree and reads and edits its elements through light handles,
 * reporting what it refuses as an EMergeError. Load, LoadChecked and Parse all end in ParseUtf8,
 * which validates the bytes unless told they were checked, parses them in place in a buffer the
 * document keeps, and then checks what stands at the top level. A handle holds either a real
 * element in FNode or a place for one: an existing FAnchor plus the FMissing names below it. Reads
 * and removals go through Existing and create nothing; setters and insertions go through Element,
 * which first creates the missing path.
 */
#include "documents/xml_node.h"

#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/xml_check.h"
#include "documents/xml_writer.h"

#include <array>
#include <charconv>
#include <cstring>

using xml_parsing::IsBlank;
using xml_parsing::kParseOptions;

namespace {

// Text must not be null. pugixml gives an empty string, not null, for the name or value of an
// empty handle, so those can be passed directly.
QString Utf8(const char* Text) {
    return QString::fromUtf8(Text, qsizetype(std::strlen(Text)));
}

// Used for pugixml's own parse failures; CheckTopLevel also calls it with
// status_no_document_element when it finds no root itself.
QString ParseReason(pugi::xml_parse_status Status) {
    switch (Status) {
    case pugi::status_out_of_memory: return QStringLiteral("недостаточно памяти");
    case pugi::status_unrecognized_tag: return QStringLiteral("нераспознанный тег");
    case pugi::status_bad_pi: return QStringLiteral("ошибка в объявлении XML или инструкции обработки");
    case pugi::status_bad_comment: return QStringLiteral("ошибка в комментарии");
    case pugi::status_bad_cdata: return QStringLiteral("ошибка в секции CDATA");
    case pugi::status_bad_doctype: return QStringLiteral("ошибка в объявлении типа документа");
    case pugi::status_bad_pcdata: return QStringLiteral("ошибка в тексте");
    case pugi::status_bad_start_element: return QStringLiteral("ошибка в открывающем теге");
    case pugi::status_bad_attribute: return QStringLiteral("ошибка в атрибуте");
    case pugi::status_bad_end_element: return QStringLiteral("ошибка в закрывающем теге");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("закрывающий тег не соответствует открывающему или элемент не закрыт");
    case pugi::status_no_document_element: return QStringLiteral("нет корневого элемента");
    default: return QStringLiteral("внутренняя ошибка разбора");
    }
}

// The 1-based line of a byte offset into the UTF-8 form of Text; CR LF, CR and LF each end a line.
int LineAt(QStringView Text, ptrdiff_t Utf8Offset) {
    int line = 1;
    ptrdiff_t bytes = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n && bytes < Utf8Offset; ++i) {
        const char16_t c = Text[i].unicode();
        // The CR of a CR LF pair is passed over here and the LF after it counts, so the pair ends
        // one line, not two.
        if (c == u'\n' || (c == u'\r' && !(i + 1 < n && Text[i + 1] == u'\n')))
            ++line;
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Text[i + 1].unicode())) {
            // A surrogate pair is one character of four bytes in two units. Without the extra step
            // the low half would be counted again as three bytes and later lines would come out
            // too early.
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return line;
}

// The first element nested deeper than kMaxElementDepth; null when none is.
pugi::xml_node TooDeep(const pugi::xml_document& Document) {
    // Walks the tree in document order with a loop instead of recursion, so that the search for
    // excessive depth cannot itself exhaust the stack. Depth is 1 for nodes directly under the
    // document; with the limit at 256, the first element at depth 257 is returned.
    pugi::xml_node node = Document.first_child();
    int depth = 1;
    while (node) {
        if (depth > kMaxElementDepth && node.type() == pugi::node_element)
            return node;
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until some ancestor has a next sibling. Depth 0 means the document node itself is
        // reached, so the whole tree has been seen.
        while (!node.next_sibling()) {
            node = node.parent();
            if (--depth == 0)
                return {};
        }
        node = node.next_sibling();
    }
    return {};
}

// For errors found by pugixml or CheckTopLevel, where only a line is known; the overload below
// serves the validator's faults, which have a column too.
EMergeError ParseError(const QString& FileName, int Line, const QString& Reason) {
    return EMergeError(QStringLiteral("Файл %1 не является правильным XML: строка %2: %3")
                           .arg(FileName).arg(Line).arg(Reason));
}
EMergeError ParseError(const QString& FileName, const TTextPosition& At, const QString& Reason) {
    return EMergeError(XmlFaultMessage(FileName, At, Reason));
}


// Decimal with an optional sign; blanks around the number are allowed.
bool ParseInt32(const char* Text, qint32& Value) {
    // The whole text must be one number in the range of qint32: " +7 " gives 7, while "12a",
    // "2147483648" and blank text give false.
    const char* begin = Text;
    const char* end = Text + std::strlen(Text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    // std::from_chars takes a minus but no plus, so the plus is removed here. A minus right after
    // it is refused, or "+-5" would be read as -5.
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && *begin == '-')
            return false;
    }
    if (begin == end)
        return false;
    // Success needs both conditions: ec reports no digits or overflow, and ptr short of end means
    // something follows the digits.
    const auto [ptr, ec] = std::from_chars(begin, end, Value, 10);
    return ec == std::errc() && ptr == end;
}

// A handle that names no element at all, not even an absent child's place.
EMergeError NoElement(const TXMLDocumentPtr& Doc) {
    return EMergeError(Doc ? QStringLiteral("Файл %1: обращение к несуществующему элементу").arg(Doc->FileName())
                           : QStringLiteral("Обращение к несуществующему элементу документа"));
}

// Decimal text of a number without a heap allocation. The longest value, -2147483648, takes 11 of
// the 16 characters. No terminating null is written, so Buffer must be used together with Size.
struct TIntText {
    std::array<char, 16> Buffer;
    size_t Size;
    explicit TIntText(qint32 Value) {
        Size = size_t(std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr - Buffer.data());
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXMLDocument

namespace {
// The decoded text only names the line of an error: the file is read again for that.
std::function<QString()> TextForErrorsOf(const QString& FileName) {
    // The name is captured by value, and the file is read only if the function is called, so a
    // load without errors pays nothing for it.
    return [FileName] { return DecodeText(ReadFileBytes(FileName), nullptr, FileName); };
}
}  // namespace

// The real name is used for reading, also when an error needs the text again, and the shown name
// for messages. The root's name is not compared here; Root does that.
TXMLDocumentPtr TXMLDocument::Load(const QString& FileName) {
    TTextFormat format;
    QByteArray utf8 = ReadFileUtf8(FileName, &format);
    return ParseUtf8(std::move(utf8), format, ShownFileName(FileName), TextForErrorsOf(FileName));
}

// The last argument skips FindXmlFault, so the caller must have validated the text already. The
// parse and the top-level check still run.
TXMLDocumentPtr TXMLDocument::LoadChecked(const TSettingsText& Text, const QString& FileName) {
    return ParseUtf8(Text.Utf8, Text.Format, ShownFileName(FileName), TextForErrorsOf(FileName), true);
}

// The lambda keeps only a view of Text. That is enough because ParseUtf8 calls it, if at all,
// before returning.
TXMLDocumentPtr TXMLDocument::Parse(QStringView Text, const TTextFormat& Format, const QString& FileName) {
    return ParseUtf8(Text.toUtf8(), Format, ShownPath(FileName), [Text] { return Text.toString(); });
}

TXMLDocumentPtr TXMLDocument::ParseUtf8(QByteArray Utf8, const TTextFormat& Format, const QString& FileName,
                                        const std::function<QString()>& TextForErrors, bool Checked) {
    // Checked before pugixml parses in place, which changes the text.
    if (!Checked)
        if (const std::optional<TXmlFault> fault = FindXmlFault(Utf8))
            throw ParseError(FileName, PositionAt(Utf8, fault->Offset), fault->Reason);
    TXMLDocumentPtr doc(new TXMLDocument(FileName, Format));
    // The tree's names and values point into this buffer, so it must live as long as FDocument and
    // must not be changed or reallocated after the parse.
    doc->FBuffer = std::move(Utf8);
    const pugi::xml_parse_result result = doc->FDocument.load_buffer_inplace(
        doc->FBuffer.data(), size_t(doc->FBuffer.size()), kParseOptions, pugi::encoding_utf8);
    // The parse has already altered the buffer, so lines can no longer be counted in it; the
    // original text is fetched for that.
    if (!result)
        throw ParseError(FileName, LineAt(TextForErrors(), result.offset), ParseReason(result.status));
    doc->CheckTopLevel(TextForErrors);
    return doc;
}

// Fragment mode lets through what a document may not hold outside its root: report it.
void TXMLDocument::CheckTopLevel(const std::function<QString()>& TextForErrors) const {
    // Parsing in place leaves names and values inside FBuffer, so a pointer minus base is a byte
    // offset into the original text.
    const char* base = FBuffer.constData();
    bool rootSeen = false;
    for (pugi::xml_node node = FDocument.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            if (rootSeen)
                throw ParseError(FFileName, LineAt(TextForErrors(), node.name() - base),
                                 QStringLiteral("второй корневой элемент «%1»").arg(Utf8(node.name())));
            rootSeen = true;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            // Blank text between top-level nodes is allowed, but a CDATA section there is refused
            // even when blank.
            if (node.type() == pugi::node_pcdata && IsBlank(node.value()))
                continue;
            // The value starts where the text starts; its line breaks are already single LFs.
            const char* value = node.value();
            int line = LineAt(TextForErrors(), value - base);
            for (const char* s = value; *s == ' ' || *s == '\t' || *s == '\n'; ++s)
                line += *s == '\n';
            throw ParseError(FFileName, line, QStringLiteral("текст вне корневого элемента"));
        }
    }
    // Nothing marks the place of a root that is absent, so the end of the text is reported.
    if (!rootSeen)
        throw ParseError(FFileName, LineAt(TextForErrors(), FBuffer.size()), ParseReason(pugi::status_no_document_element));
    if (const pugi::xml_node deep = TooDeep(FDocument))
        throw ParseError(FFileName, LineAt(TextForErrors(), deep.name() - base),
                         QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxElementDepth));
}

namespace {
// The comparison is exact, including case.
void CheckRootName(const QString& FileName, const char* Found, const char* Expected) {
    if (std::strcmp(Found, Expected) != 0)
        throw EMergeError(QStringLiteral("Файл %1: корневой элемент «%2», а ожидается «%3»")
                              .arg(FileName, Utf8(Found), Utf8(Expected)));
}
}  // namespace

// Validates a file and its root's name without building a tree or keeping a document.
void TXMLDocument::Check(const QString& FileName, const char* ExpectedRoot) {
    CheckUtf8(ReadFileUtf8(FileName, nullptr), FileName, ExpectedRoot);
}

void TXMLDocument::CheckUtf8(QByteArrayView Utf8, const QString& FileName, const char* ExpectedRoot) {
    const QString shown = ShownFileName(FileName);
    QByteArray root;
    if (const std::optional<TXmlFault> fault = FindXmlFault(Utf8, &root))
        throw ParseError(shown, PositionAt(Utf8, fault->Offset), fault->Reason);
    CheckRootName(shown, root.constData(), ExpectedRoot);
}

pugi::xml_node TXMLDocument::Root(const char* ExpectedName) const {
    const pugi::xml_node root = FDocument.document_element();
    CheckRootName(FFileName, root.name(), ExpectedName);
    return root;
}

// ---------------------------------------------------------------------------------------------
// TXMLNode

QString TXMLNode::NodeName() const {
    // For an element not created yet, the last missing name is the element's own, so messages can
    // name it.
    if (!FNode && !FMissing.empty())
        return Utf8(FMissing.back().c_str());
    return Utf8(FNode.name());
}

QString TXMLNode::XML() const {
    const std::string out = XMLUtf8();
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

std::string TXMLNode::XMLUtf8() const {
    // Reserves an eighth more than the source text plus 64 bytes: 8000 bytes of text give 9064.
    std::string out;
    // Room for the whole document's text: the markup of a map's root view is nearly all of it,
    // and growing it step by step would copy it over and over. Room never written costs nothing.
    if (FDoc)
        out.reserve(size_t(FDoc->FBuffer.size()) + size_t(FDoc->FBuffer.size()) / 8 + 64);
    const pugi::xml_node element = Existing();
    if (element)  // an absent element has no markup
        WriteXmlNode(out, element, TXMLLayout{.File = false});
    return out;
}

void TXMLNode::AppendCopy(const TXMLNode& Source) {
    // The source is checked before Element is called, so a refused copy does not create the
    // target's missing path.
    const pugi::xml_node element = Source.Existing();  // an absent one is no element to copy
    if (element.type() != pugi::node_element)
        Fail(QStringLiteral("копировать можно только элемент"));
    if (!Element().append_copy(element))
        Fail(QStringLiteral("не удалось добавить копию элемента «%1» в элемент «%2»")
                 .arg(Source.NodeName(), NodeName()));
}

// Makes the handle's element real. With FMissing holding b and c, and b already under the anchor,
// only c is appended. The result is then kept in FNode and the path cleared, so later calls return
// it at once.
pugi::xml_node TXMLNode::Element() {
    if (!FNode && FAnchor) {
        pugi::xml_node node = FAnchor;
        for (const std::string& name : FMissing) {
            pugi::xml_node child = node.child(name.c_str());
            node = child ? child : node.append_child(name.c_str());
        }
        FNode = node;
        FAnchor = pugi::xml_node();
        FMissing.clear();
    }
    if (!FNode)
        throw NoElement(FDoc);
    return FNode;
}

// Throws only for a handle with neither element nor anchor. An element that is merely absent comes
// back as an empty pugixml handle, on which lookups find nothing, so the readers need no separate
// case for it.
pugi::xml_node TXMLNode::Existing() const {
    if (!FNode && !FAnchor)
        throw NoElement(FDoc);
    return Node();
}

// Follows the missing names down from the anchor without creating any; empty as soon as one is not
// there.
pugi::xml_node TXMLNode::Placed() const {
    // Another handle may have created it meanwhile.
    pugi::xml_node node = FAnchor;
    for (const std::string& name : FMissing)
        if (!(node = node.child(name.c_str())))
            return {};
    return node;
}

// Always throws. ItemAt and InsertItem rely on this and end with it in place of a return.
void TXMLNode::Fail(const QString& Text) const {
    throw EMergeError(FDoc ? QStringLiteral("Файл %1: %2").arg(FDoc->FileName(), Text) : Text);
}

// An absent attribute gives a null QString.
QString TXMLNode::AttrText(const char* Name) const {
    const pugi::xml_attribute attr = Existing().attribute(Name);
    return attr ? Utf8(attr.value()) : QString();
}

void TXMLNode::SetAttrText(const char* Name, const QString& Value) {
    pugi::xml_node element = Element();
    pugi::xml_attribute attr = element.attribute(Name);
    if (!attr)
        attr = element.append_attribute(Name);
    const QByteArray utf8 = Value.toUtf8();
    attr.set_value(utf8.constData(), size_t(utf8.size()));
}

qint32 TXMLNode::AttrInt(const char* Name) const {
    const pugi::xml_attribute attr = Existing().attribute(Name);  // absent: empty text
    qint32 value = 0;
    // An absent attribute reads as empty text, so it gets the same message as an empty one. A
    // value of blanks alone takes the second message, which quotes it.
    if (!ParseInt32(attr.value(), value)) {
        if (!*attr.value())
            Fail(QStringLiteral("атрибут «%1» элемента «%2» пуст, а должен содержать целое число")
                     .arg(Utf8(Name), NodeName()));
        Fail(QStringLiteral("атрибут «%1» элемента «%2» содержит «%3» вместо целого числа")
                 .arg(Utf8(Name), NodeName(), Utf8(attr.value())));
    }
    return value;
}

void TXMLNode::SetAttrInt(const char* Name, qint32 Value) {
    pugi::xml_node element = Element();
    pugi::xml_attribute attr = element.attribute(Name);
    if (!attr)
        attr = element.append_attribute(Name);
    const TIntText text(Value);
    attr.set_value(text.Buffer.data(), text.Size);
}

// Takes the first child of that name, or appends a new one after all the other children.
pugi::xml_node TXMLNode::ChildElement(const char* Name) {
    pugi::xml_node element = Element();
    pugi::xml_node child = element.child(Name);
    return child ? child : element.append_child(Name);
}

// Gives the single text or CDATA node of Child, or an empty handle when Child is absent or has no
// content. Anything else is refused, so callers never read or overwrite just one part of mixed
// content.
pugi::xml_node TXMLNode::TextOf(pugi::xml_node Child) const {
    const pugi::xml_node text = Child.first_child();
    if (text && (text.next_sibling() || (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)))
        Fail(QStringLiteral("элемент «%1» в элементе «%2» должен содержать только текст")
                 .arg(Utf8(Child.name()), NodeName()));
    return text;
}

QString TXMLNode::ChildText(const char* Name) const {
    const pugi::xml_node text = TextOf(Existing().child(Name));
    return text ? Utf8(text.value()) : QString();
}

void TXMLNode::SetChildText(const char* Name, const QString& Value) {
    // The child is created even for an empty value: setting an empty text leaves an empty element,
    // not an absent one.
    pugi::xml_node child = ChildElement(Name);
    pugi::xml_node text = TextOf(child);
    if (Value.isEmpty()) {
        if (text)
            child.remove_child(text);
        return;
    }
    const QByteArray utf8 = Value.toUtf8();
    if (text && text.type() == pugi::node_cdata && utf8.contains("]]>")) {
        // One section cannot hold "]]>": keep the value one text node.
        child.remove_child(text);
        text = pugi::xml_node();
    }
    // TextOf has ensured there was at most one node, so the appended text is the child's only
    // content. An existing CDATA node that can hold the value stays CDATA.
    if (!text)
        text = child.append_child(pugi::node_pcdata);
    text.set_value(utf8.constData(), size_t(utf8.size()));
}

qint32 TXMLNode::ChildInt(const char* Name) const {
    // An absent child, and one without text, are both reported as empty.
    const pugi::xml_node text = TextOf(Existing().child(Name));
    const char* value = text ? text.value() : "";
    qint32 number = 0;
    if (!ParseInt32(value, number)) {
        if (!*value)
            Fail(QStringLiteral("элемент «%1» в элементе «%2» пуст, а должен содержать целое число")
                     .arg(Utf8(Name), NodeName()));
        Fail(QStringLiteral("элемент «%1» в элементе «%2» содержит «%3» вместо целого числа")
                 .arg(Utf8(Name), NodeName(), Utf8(value)));
    }
    return number;
}

void TXMLNode::SetChildInt(const char* Name, qint32 Value) {
    const TIntText text(Value);
    SetChildText(Name, QString::fromLatin1(text.Buffer.data(), qsizetype(text.Size)));
}

// ---------------------------------------------------------------------------------------------
// Lists hosted on this element

int TXMLNode::ItemCount(const char* ItemName) const {
    // Counts direct children of this name only; an absent element has 0.
    int count = 0;
    for (pugi::xml_node item = Existing().child(ItemName); item; item = item.next_sibling(ItemName))
        ++count;
    return count;
}

pugi::xml_node TXMLNode::ItemAt(const char* ItemName, int Index) const {
    // Index counts only children named ItemName, from 0, and each call walks the list from its
    // start. A negative index goes straight to the error.
    if (Index >= 0) {
        int i = 0;
        for (pugi::xml_node item = Existing().child(ItemName); item; item = item.next_sibling(ItemName), ++i)
            if (i == Index)
                return item;
    }
    Fail(QStringLiteral("индекс %1 вне списка «%2» элемента «%3» (элементов в списке: %4)")
             .arg(Index)
             .arg(Utf8(ItemName), NodeName())
             .arg(ItemCount(ItemName)));
}

pugi::xml_node TXMLNode::AddItem(const char* ItemName) {
    pugi::xml_node host = Element();
    return host.append_child(ItemName);
}

pugi::xml_node TXMLNode::InsertItem(const char* ItemName, int Index) {
    pugi::xml_node host = Element();
    // Here Index counts child nodes of every kind, unlike in ItemAt. With children item, text,
    // item, position 1 is before the text, while ItemAt's index 1 is the third node. Position 3
    // appends, and 4 or -1 fails.
    int i = 0;
    for (pugi::xml_node child = host.first_child(); child; child = child.next_sibling(), ++i)
        if (i == Index)
            return host.insert_child_before(ItemName, child);
    if (i == Index)
        return host.append_child(ItemName);
    Fail(QStringLiteral("позиция %1 вне элемента «%2» (дочерних узлов: %3)").arg(Index).arg(NodeName()).arg(i));
}

// Finds Item by identity among the children of that name and returns the index it had among them,
// or -1 with nothing removed when it is not one of them.
int TXMLNode::RemoveItem(const char* ItemName, pugi::xml_node Item) {
    pugi::xml_node host = Existing();
    int i = 0;
    for (pugi::xml_node item = host.child(ItemName); item; item = item.next_sibling(ItemName), ++i)
        if (item == Item) {
            host.remove_child(item);
            return i;
        }
    return -1;
}

void TXMLNode::DeleteItem(const char* ItemName, int Index) {
    pugi::xml_node host = Existing();
    // ItemAt throws for an index out of range, before anything is removed.
    host.remove_child(ItemAt(ItemName, Index));
}

void TXMLNode::ClearItems(const char* ItemName) {
    pugi::xml_node host = Existing();
    for (pugi::xml_node item = host.child(ItemName); item;) {
        // The next item must be taken first, since removing a node frees it and its sibling link.
        const pugi::xml_node next = item.next_sibling(ItemName);
        host.remove_child(item);
        item = next;
    }
}
