#include "documents/xml_node.h"

#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/xml_check.h"
#include "documents/xml_escape.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

// Whitespace-only text between elements is dropped: saving lays the tree out anew. Fragment mode
// keeps text that stands outside the root, so that it can be reported instead of being lost.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_fragment;

QString Utf8(const char* Text) {
    return QString::fromUtf8(Text, qsizetype(std::strlen(Text)));
}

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
        if (c == u'\n' || (c == u'\r' && !(i + 1 < n && Text[i + 1] == u'\n')))
            ++line;
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return line;
}

// The first element nested deeper than kMaxElementDepth; null when none is.
pugi::xml_node TooDeep(const pugi::xml_document& Document) {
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
        while (!node.next_sibling()) {
            node = node.parent();
            if (--depth == 0)
                return {};
        }
        node = node.next_sibling();
    }
    return {};
}

EMergeError ParseError(const QString& FileName, int Line, const QString& Reason) {
    return EMergeError(QStringLiteral("Файл %1 не является правильным XML: строка %2: %3")
                           .arg(FileName).arg(Line).arg(Reason));
}
EMergeError ParseError(const QString& FileName, const TTextPosition& At, const QString& Reason) {
    return EMergeError(XmlFaultMessage(FileName, At, Reason));
}

bool IsBlank(const char* S) {
    for (; *S; ++S)
        if (*S != ' ' && *S != '\t' && *S != '\r' && *S != '\n')
            return false;
    return true;
}

// Decimal with an optional sign; blanks around the number are allowed.
bool ParseInt32(const char* Text, qint32& Value) {
    const char* begin = Text;
    const char* end = Text + std::strlen(Text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin < end && *begin == '-')
            return false;
    }
    if (begin == end)
        return false;
    const auto [ptr, ec] = std::from_chars(begin, end, Value, 10);
    return ec == std::errc() && ptr == end;
}

struct TIntText {
    std::array<char, 16> Buffer;
    size_t Size;
    explicit TIntText(qint32 Value) {
        Size = size_t(std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr - Buffer.data());
    }
};

// Writes a pugixml tree as text (UTF-8). The line layout of a file, on which the text-level merges
// rely (the gluing of maps inserts whole lines before a view's end tag, the merged opcclient.conf
// before the line holding "</opc_da_server_list>", the view list reads ids line by line):
//   - every line ends with CR LF, and each level is indented by one tab;
//   - one element per line: a start tag, with all its attributes as name="value", is on a line of
//     its own, and so is the end tag of an element with child elements;
//   - an element with text (mixed content included) keeps its content as it is (a line break in
//     it as CR LF), right after its start tag, and ends on the line where its content ends;
//   - an empty element is written "<name .../>", except the names in KeepOpen, whose start and
//     end tags then stand on two lines (a view always has a line to insert before);
//   - comments and instructions stand on lines of their own, their line breaks as CR LF.
// In raw mode (an element's XML) nothing is added at all: the markup comes on one line.
class TXMLTextWriter {
public:
    TXMLTextWriter(std::string& Out, bool File, const std::vector<std::string>* KeepOpen, int BaseDepth = 0)
        : FOut(Out), FFile(File), FKeepOpen(KeepOpen), FBaseDepth(BaseDepth) {}

    // Hands the text written so far to Spill whenever it has grown past a piece's worth, so that a
    // large document is never held whole as text; Spill empties it.
    static constexpr size_t kPieceSize = size_t(1) << 20;
    void SetSpill(std::function<void(std::string&)> Spill) { FSpill = std::move(Spill); }

    void WriteDocument(pugi::xml_node Document) {
        for (pugi::xml_node child = Document.first_child(); child; child = child.next_sibling())
            if (child.type() != pugi::node_pcdata || !IsBlank(child.value()))  // blanks outside the root mean nothing
                WriteTree(child, !FFile);
    }

    // Iterative, so that deep nesting cannot exhaust the stack.
    void WriteTree(pugi::xml_node Top, bool Raw) {
        pugi::xml_node node = Top;
        int depth = 0;
        int rawFrom = Raw ? 0 : -1;  // depth from which the content is written as it is
        for (;;) {
            if (FSpill && FOut.size() >= kPieceSize)
                FSpill(FOut);
            const bool raw = rawFrom >= 0 && depth >= rawFrom;
            if (IsComplex(node)) {
                Indent(depth, raw);
                StartTag(node);
                FOut += '>';
                if (!raw) {
                    if (HasText(node))
                        rawFrom = depth + 1;
                    else
                        LineEnd();
                }
                node = node.first_child();
                ++depth;
                continue;
            }
            WriteLeaf(node, depth, raw);
            while (node != Top && !node.next_sibling()) {
                node = node.parent();
                --depth;
                if (rawFrom == depth + 1) {
                    rawFrom = -1;  // a mixed element's end tag follows its content directly
                    EndTag(node);
                    LineEnd();
                } else if (rawFrom >= 0 && depth >= rawFrom) {
                    EndTag(node);
                } else {
                    Indent(depth, false);
                    EndTag(node);
                    LineEnd();
                }
            }
            if (node == Top)
                break;
            node = node.next_sibling();
        }
    }

    // The start tag of an element whose children are elements, and its end tag, as WriteTree
    // writes them for such an element.
    void OpenElement(pugi::xml_node Element) {
        const bool raw = !FFile;
        Indent(0, raw);
        StartTag(Element);
        FOut += '>';
        if (!raw)
            LineEnd();
    }
    void CloseElement(pugi::xml_node Element) {
        const bool raw = !FFile;
        Indent(0, raw);
        EndTag(Element);
        if (!raw)
            LineEnd();
    }

private:
    static bool IsText(pugi::xml_node Node) {
        return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
    }
    static bool HasText(pugi::xml_node Element) {
        for (pugi::xml_node child = Element.first_child(); child; child = child.next_sibling())
            if (IsText(child))
                return true;
        return false;
    }
    // An element whose children are written on lines of their own (or raw, for mixed content).
    static bool IsComplex(pugi::xml_node Node) {
        if (Node.type() != pugi::node_element)
            return false;
        const pugi::xml_node first = Node.first_child();
        return first && !(IsText(first) && !first.next_sibling());
    }

    bool KeepOpen(const char* Name) const {
        if (!FKeepOpen)
            return false;
        return std::any_of(FKeepOpen->begin(), FKeepOpen->end(),
                           [Name](const std::string& open) { return open == Name; });
    }

    void Indent(int Depth, bool Raw) {
        if (!Raw)
            FOut.append(size_t(FBaseDepth + Depth), '\t');
    }
    void LineEnd() { FOut += "\r\n"; }

    void StartTag(pugi::xml_node Element) {
        FOut += '<';
        FOut += Element.name();
        Attributes(Element);
    }
    void EndTag(pugi::xml_node Element) {
        FOut += "</";
        FOut += Element.name();
        FOut += '>';
    }
    void Attributes(pugi::xml_node Node) {
        for (pugi::xml_attribute attr = Node.first_attribute(); attr; attr = attr.next_attribute()) {
            FOut += ' ';
            FOut += attr.name();
            FOut += "=\"";
            Escaped(attr.value(), TXmlEscape::Attr);
            FOut += '"';
        }
    }

    void Escaped(const char* S, TXmlEscape Kind) {
        AppendXmlEscaped(FOut, std::string_view(S), Kind, FFile ? "\r\n" : "\n");
    }
    // Comments, instructions and the like are written as they are, with CR LF in a file.
    void Verbatim(const char* S) {
        if (!FFile) {
            FOut += S;
            return;
        }
        // An instruction keeps the line breaks it was read with (CR LF, CR): each becomes one CR LF,
        // so that saving again writes the same text.
        for (;;) {
            const char* br = std::strpbrk(S, "\r\n");
            if (!br) {
                FOut += S;
                return;
            }
            FOut.append(S, size_t(br - S));
            FOut += "\r\n";
            S = br + (br[0] == '\r' && br[1] == '\n' ? 2 : 1);
        }
    }
    void Cdata(const char* S) {
        FOut += "<![CDATA[";
        // "]]>" cannot stand inside a section: split it across two sections.
        for (const char* end; (end = std::strstr(S, "]]>")) != nullptr; S = end + 2) {
            const std::string part(S, size_t(end - S) + 2);
            Verbatim(part.c_str());
            FOut += "]]><![CDATA[";
        }
        Verbatim(S);
        FOut += "]]>";
    }
    void TextNode(pugi::xml_node Node) {
        if (Node.type() == pugi::node_cdata)
            Cdata(Node.value());
        else if (IsBlank(Node.value()))
            References(Node.value());
        else
            Escaped(Node.value(), TXmlEscape::Text);
    }
    // Text of blanks alone (it came from references such as "&#10;") is dropped when a file is read:
    // written as references again, it is read back as it was.
    void References(const char* S) {
        for (; *S; ++S) {
            FOut += "&#";
            FOut += std::to_string(int(static_cast<unsigned char>(*S)));
            FOut += ';';
        }
    }

    void WriteLeaf(pugi::xml_node Node, int Depth, bool Raw) {
        Indent(Depth, Raw || Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata);
        switch (Node.type()) {
        case pugi::node_element: {
            StartTag(Node);
            const pugi::xml_node text = Node.first_child();
            if (text) {
                FOut += '>';
                TextNode(text);
                EndTag(Node);
            } else if (!Raw && KeepOpen(Node.name())) {
                FOut += '>';
                LineEnd();
                Indent(Depth, false);
                EndTag(Node);
            } else
                FOut += "/>";
            break;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata: TextNode(Node); break;
        case pugi::node_comment:
            FOut += "<!--";
            Verbatim(Node.value());
            FOut += "-->";
            break;
        case pugi::node_pi:
            FOut += "<?";
            FOut += Node.name();
            if (*Node.value()) {
                FOut += ' ';
                Verbatim(Node.value());
            }
            FOut += "?>";
            break;
        case pugi::node_declaration:
            FOut += "<?";
            FOut += Node.name();
            Attributes(Node);
            FOut += "?>";
            break;
        case pugi::node_doctype:
            FOut += "<!DOCTYPE";
            if (*Node.value()) {
                FOut += ' ';
                Verbatim(Node.value());
            }
            FOut += '>';
            break;
        default: break;
        }
        if (!Raw)
            LineEnd();
    }

    std::string& FOut;
    bool FFile;
    const std::vector<std::string>* FKeepOpen;
    int FBaseDepth;  // the level of the nodes written, in their document
    std::function<void(std::string&)> FSpill;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXMLDocument

TXMLDocumentPtr TXMLDocument::Load(const QString& FileName, TJudging Judging) {
    TTextFormat format;
    QByteArray utf8 = ReadFileUtf8(FileName, &format);
    return LoadUtf8(std::move(utf8), format, FileName, Judging);
}

TXMLDocumentPtr TXMLDocument::LoadUtf8(QByteArray Utf8, const TTextFormat& Format, const QString& FileName,
                                       TJudging Judging) {
    // The decoded text only names the line of an error: the file is read again for that.
    return ParseUtf8(
        std::move(Utf8), Format, ShownFileName(FileName),
        [&FileName] { return DecodeText(ReadFileBytes(FileName), nullptr, FileName); }, Judging);
}

TXMLDocumentPtr TXMLDocument::Parse(QStringView Text, const TTextFormat& Format, const QString& FileName) {
    return ParseUtf8(Text.toUtf8(), Format, ShownPath(FileName), [Text] { return Text.toString(); });
}

TXMLDocumentPtr TXMLDocument::ParseUtf8(QByteArray Utf8, const TTextFormat& Format, const QString& FileName,
                                        const std::function<QString()>& TextForErrors, TJudging Judging) {
    // Judged before pugixml parses in place, which changes the text.
    if (Judging == TJudging::Judge)
        if (const std::optional<TXmlFault> fault = FindXmlFault(Utf8))
            throw ParseError(FileName, PositionAt(Utf8, fault->Offset), fault->Reason);
    TXMLDocumentPtr doc(new TXMLDocument(FileName, Format));
    doc->FBuffer = std::move(Utf8);
    const pugi::xml_parse_result result = doc->FDocument.load_buffer_inplace(
        doc->FBuffer.data(), size_t(doc->FBuffer.size()), kParseOptions, pugi::encoding_utf8);
    if (!result)
        throw ParseError(FileName, LineAt(TextForErrors(), result.offset), ParseReason(result.status));
    doc->CheckTopLevel(TextForErrors);
    return doc;
}

// Fragment mode lets through what a document may not hold outside its root: report it.
void TXMLDocument::CheckTopLevel(const std::function<QString()>& TextForErrors) const {
    const char* base = FBuffer.constData();
    bool rootSeen = false;
    for (pugi::xml_node node = FDocument.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            if (rootSeen)
                throw ParseError(FFileName, LineAt(TextForErrors(), node.name() - base),
                                 QStringLiteral("второй корневой элемент «%1»").arg(Utf8(node.name())));
            rootSeen = true;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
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
    if (!rootSeen)
        throw ParseError(FFileName, LineAt(TextForErrors(), FBuffer.size()), ParseReason(pugi::status_no_document_element));
    if (const pugi::xml_node deep = TooDeep(FDocument))
        throw ParseError(FFileName, LineAt(TextForErrors(), deep.name() - base),
                         QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxElementDepth));
}

namespace {
void CheckRootName(const QString& FileName, const char* Found, const char* Expected) {
    if (std::strcmp(Found, Expected) != 0)
        throw EMergeError(QStringLiteral("Файл %1: корневой элемент «%2», а ожидается «%3»")
                              .arg(FileName, Utf8(Found), Utf8(Expected)));
}
}  // namespace

void TXMLDocument::Check(const QString& FileName, const char* ExpectedRoot) {
    const QByteArray utf8 = ReadFileUtf8(FileName, nullptr);
    const QString shown = ShownFileName(FileName);
    QByteArray root;
    if (const std::optional<TXmlFault> fault = FindXmlFault(utf8, &root))
        throw ParseError(shown, PositionAt(utf8, fault->Offset), fault->Reason);
    CheckRootName(shown, root.constData(), ExpectedRoot);
}

void TXMLDocument::CheckText(QStringView Text, const QString& FileName, const char* ExpectedRoot) {
    const QString shown = ShownFileName(FileName);
    TXmlJudge judge;
    judge.FeedText(Text);
    if (const std::optional<TXmlFault> fault = judge.Finish())
        throw ParseError(shown, PositionAt(Text.toUtf8(), fault->Offset), fault->Reason);
    CheckRootName(shown, judge.RootName().constData(), ExpectedRoot);
}

pugi::xml_node TXMLDocument::Root(const char* ExpectedName) const {
    const pugi::xml_node root = FDocument.document_element();
    CheckRootName(FFileName, root.name(), ExpectedName);
    return root;
}

std::string TXMLDocument::Serialize() const {
    std::string out;
    out.reserve(size_t(FBuffer.size()) + size_t(FBuffer.size()) / 8 + 4096);
    TXMLTextWriter(out, true, &FKeepOpen).WriteDocument(FDocument);
    return out;
}

QString TXMLDocument::SaveToText() const {
    const std::string text = Serialize();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray TXMLDocument::SaveToUtf8() const {
    const std::string text = Serialize();
    return QByteArray(text.data(), qsizetype(text.size()));
}

void TXMLDocument::SaveToFile(const QString& FileName) const {
    SaveTo(FileName, nullptr);
}

void TXMLDocument::SaveToFile(const QString& FileName, QByteArray& Utf8) const {
    Utf8.clear();
    Utf8.reserve(FBuffer.size() + FBuffer.size() / 8 + 4096);
    SaveTo(FileName, &Utf8);
}

void TXMLDocument::SaveTo(const QString& FileName, QByteArray* Utf8) const {
    // Written piece by piece as it is serialised: a large map is never held whole as text, unless
    // the caller keeps it.
    TTextWriter file(FileName, FFormat);
    std::string piece;
    piece.reserve(TXMLTextWriter::kPieceSize + TXMLTextWriter::kPieceSize / 4);
    const auto put = [&file, Utf8](const std::string& text) {
        const QByteArrayView bytes(text.data(), qsizetype(text.size()));
        file.WriteUtf8(bytes);
        if (Utf8)
            Utf8->append(bytes);
    };
    TXMLTextWriter writer(piece, true, &FKeepOpen);
    writer.SetSpill([&put](std::string& text) {
        put(text);
        text.clear();
    });
    writer.WriteDocument(FDocument);
    put(piece);
    file.Commit();
}

// ---------------------------------------------------------------------------------------------
// Stretches of a document

bool ParseXmlStretch(pugi::xml_document& Nodes, std::string_view Markup) {
    return bool(Nodes.load_buffer(Markup.data(), Markup.size(), kParseOptions, pugi::encoding_utf8));
}

void WriteXmlNode(std::string& Out, pugi::xml_node Node, const TXMLLayout& Layout) {
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth).WriteTree(Node, !Layout.File);
}

void WriteXmlStartTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout) {
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth).OpenElement(Element);
}

void WriteXmlEndTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout) {
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth).CloseElement(Element);
}

// ---------------------------------------------------------------------------------------------
// TXMLNode

QString TXMLNode::NodeName() const {
    if (!FNode && !FMissing.empty())
        return Utf8(FMissing.back().c_str());
    return Utf8(FNode.name());
}

QString TXMLNode::XML() const {
    const std::string out = XMLUtf8();
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

std::string TXMLNode::XMLUtf8() const {
    std::string out;
    // Room for the whole document's text: the markup of a map's root view is nearly all of it,
    // and growing it step by step would copy it over and over. Room never written costs nothing.
    if (FDoc)
        out.reserve(size_t(FDoc->FBuffer.size()) + size_t(FDoc->FBuffer.size()) / 8 + 64);
    const pugi::xml_node element = Existing();
    if (element)  // an absent element has no markup
        TXMLTextWriter(out, false, nullptr).WriteTree(element, true);
    return out;
}

void TXMLNode::AppendCopy(const TXMLNode& Source) {
    const pugi::xml_node element = Source.Element();
    if (element.type() != pugi::node_element)
        Fail(QStringLiteral("копировать можно только элемент"));
    if (!Element().append_copy(element))
        Fail(QStringLiteral("не удалось добавить копию элемента «%1» в элемент «%2»")
                 .arg(Source.NodeName(), NodeName()));
}

pugi::xml_node TXMLNode::Element() const {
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
        throw EMergeError(FDoc ? QStringLiteral("Файл %1: обращение к несуществующему элементу").arg(FDoc->FileName())
                               : QStringLiteral("Обращение к несуществующему элементу документа"));
    return FNode;
}

pugi::xml_node TXMLNode::Existing() const {
    if (!FNode && FAnchor) {
        // Another handle may have created it meanwhile.
        pugi::xml_node node = FAnchor;
        for (const std::string& name : FMissing)
            if (!(node = node.child(name.c_str())))
                return {};
        FNode = node;
        FAnchor = pugi::xml_node();
        FMissing.clear();
    }
    return FNode ? FNode : Element();  // an empty handle: the error
}

void TXMLNode::Fail(const QString& Text) const {
    throw EMergeError(FDoc ? QStringLiteral("Файл %1: %2").arg(FDoc->FileName(), Text) : Text);
}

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

pugi::xml_node TXMLNode::ChildElement(const char* Name) const {
    pugi::xml_node element = Element();
    pugi::xml_node child = element.child(Name);
    return child ? child : element.append_child(Name);
}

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
    if (!text)
        text = child.append_child(pugi::node_pcdata);
    text.set_value(utf8.constData(), size_t(utf8.size()));
}

qint32 TXMLNode::ChildInt(const char* Name) const {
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
    int count = 0;
    for (pugi::xml_node item = Existing().child(ItemName); item; item = item.next_sibling(ItemName))
        ++count;
    return count;
}

pugi::xml_node TXMLNode::ItemAt(const char* ItemName, int Index) const {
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

pugi::xml_node TXMLNode::AddItem(const char* ItemName) const {
    pugi::xml_node host = Element();
    return host.append_child(ItemName);
}

pugi::xml_node TXMLNode::InsertItem(const char* ItemName, int Index) const {
    pugi::xml_node host = Element();
    int i = 0;
    for (pugi::xml_node child = host.first_child(); child; child = child.next_sibling(), ++i)
        if (i == Index)
            return host.insert_child_before(ItemName, child);
    if (i == Index)
        return host.append_child(ItemName);
    Fail(QStringLiteral("позиция %1 вне элемента «%2» (дочерних узлов: %3)").arg(Index).arg(NodeName()).arg(i));
}

int TXMLNode::RemoveItem(const char* ItemName, pugi::xml_node Item) const {
    pugi::xml_node host = Existing();
    int i = 0;
    for (pugi::xml_node item = host.child(ItemName); item; item = item.next_sibling(ItemName), ++i)
        if (item == Item) {
            host.remove_child(item);
            return i;
        }
    return -1;
}

void TXMLNode::DeleteItem(const char* ItemName, int Index) const {
    pugi::xml_node host = Existing();
    host.remove_child(ItemAt(ItemName, Index));
}

void TXMLNode::ClearItems(const char* ItemName) const {
    pugi::xml_node host = Existing();
    for (pugi::xml_node item = host.child(ItemName); item;) {
        const pugi::xml_node next = item.next_sibling(ItemName);
        host.remove_child(item);
        item = next;
    }
}
