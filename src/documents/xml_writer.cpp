#include "documents/xml_writer.h"

#include "documents/file_io.h"
#include "documents/xml_escape.h"
#include "documents/xml_node.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>

using xml_parsing::IsBlank;
using xml_parsing::kParseOptions;

namespace {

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
    TXMLTextWriter(std::string& Out, bool File, const std::vector<std::string>* KeepOpen, int BaseDepth = 0,
                   bool Inline = false)
        : FOut(Out), FFile(File), FInline(Inline), FKeepOpen(KeepOpen), FBaseDepth(BaseDepth) {}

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

    // The start tag of an element with children, and its end tag, as WriteTree writes them for
    // such an element: Mixed, with text among the children, its content follows the start tag and
    // its end tag follows the content.
    void OpenElement(pugi::xml_node Element, bool Mixed) {
        const bool raw = !FFile || FInline;
        Indent(0, raw);
        StartTag(Element);
        FOut += '>';
        if (!raw && !Mixed)
            LineEnd();
    }
    void CloseElement(pugi::xml_node Element, bool Mixed) {
        const bool raw = !FFile || FInline;
        Indent(0, raw || Mixed);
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
    bool FInline;  // the nodes stand inside a mixed element's content: written as they are
    const std::vector<std::string>* FKeepOpen;
    int FBaseDepth;  // the level of the nodes written, in their document
    std::function<void(std::string&)> FSpill;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving a document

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
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth, Layout.Inline).WriteTree(Node, !Layout.File || Layout.Inline);
}

void WriteXmlStartTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout, bool Mixed) {
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth, Layout.Inline).OpenElement(Element, Mixed);
}

void WriteXmlEndTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout, bool Mixed) {
    TXMLTextWriter(Out, Layout.File, Layout.KeepOpen, Layout.Depth, Layout.Inline).CloseElement(Element, Mixed);
}
