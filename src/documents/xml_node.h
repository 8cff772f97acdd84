#pragma once

#include "documents/settings_text.h"
#include "documents/text_encoding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXMLDocument;
using TXMLDocumentPtr = std::shared_ptr<TXMLDocument>;

// How a document, and a stretch of one, is parsed; the writer (xml_writer.cpp) relies on it.
namespace xml_parsing {
// Whitespace-only text between elements is dropped: saving lays the tree out anew. Fragment mode
// keeps text that stands outside the root, so that it can be reported instead of being lost.
inline constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_fragment;
// Whether a text is blanks alone: space, tab, CR and LF.
inline bool IsBlank(const char* S) {
    for (; *S; ++S)
        if (*S != ' ' && *S != '\t' && *S != '\r' && *S != '\n')
            return false;
    return true;
}
}  // namespace xml_parsing

// A loaded settings file: the pugixml tree and what it takes to write the file back the way it
// was read (its encoding and byte-order mark).
class TXMLDocument {
public:
    // Reads, decodes and parses a file. Throws EMergeError naming the file: the system's message
    // when it cannot be read, the line and the reason when it is not well-formed XML.
    static TXMLDocumentPtr Load(const QString& FileName);
    // Parses a text the run holds, read and checked already (ReadCheckedSettingsText), as Load
    // would parse its file; it is not checked again. FileName names the file it was read from.
    static TXMLDocumentPtr LoadChecked(const TSettingsText& Text, const QString& FileName);
    // Parses text that is already decoded; FileName names the document in messages.
    static TXMLDocumentPtr Parse(QStringView Text, const TTextFormat& Format, const QString& FileName);
    // Parses the UTF-8 form of a text in place. TextForErrors gives the text itself; it is called
    // only to name the line of an error, so that a large text need not be kept for that.
    static TXMLDocumentPtr ParseUtf8(QByteArray Utf8, const TTextFormat& Format, const QString& FileName,
                                     const std::function<QString()>& TextForErrors, bool Checked = false);

    // Validates a file as Load would, well-formedness and root name, without building a tree: one
    // streamed pass, for files that are only to be checked. Throws as Load and Root do.
    static void Check(const QString& FileName, const char* ExpectedRoot);
    // The same for a file's text, read already as UTF-8.
    static void CheckUtf8(QByteArrayView Utf8, const QString& FileName, const char* ExpectedRoot);

    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // The root element; throws naming the file, the expected and the found root when the name differs.
    pugi::xml_node Root(const char* ExpectedName) const;

    // Writes the whole document in its own encoding and byte-order mark, in the line layout that
    // TXMLTextWriter (xml_writer.cpp) describes. Atomic.
    void SaveToFile(const QString& FileName) const;
    // The same, and the text written, as UTF-8, in Utf8 (for the run's next step).
    void SaveToFile(const QString& FileName, QByteArray& Utf8) const;
    // The text SaveToFile encodes.
    QString SaveToText() const;
    // The same text as UTF-8.
    QByteArray SaveToUtf8() const;

    const QString& FileName() const { return FFileName; }
    const TTextFormat& Format() const { return FFormat; }

    // Elements of this name are written with their start and end tags on lines of their own even
    // when empty, so that text-level merges always find a line to insert after (the map's views).
    void KeepOpenWhenEmpty(const char* ElementName) { FKeepOpen.emplace_back(ElementName); }

    pugi::xml_document& Document() { return FDocument; }
    const pugi::xml_document& Document() const { return FDocument; }

private:
    TXMLDocument(QString FileName, TTextFormat Format) : FFileName(std::move(FileName)), FFormat(Format) {}
    void CheckTopLevel(const std::function<QString()>& TextForErrors) const;
    std::string Serialize() const;
    void SaveTo(const QString& FileName, QByteArray* Utf8) const;

    QString FFileName;
    TTextFormat FFormat;
    std::vector<std::string> FKeepOpen;
    QByteArray FBuffer;  // parsed in place: the tree's strings point into it, so it lives as long as the tree
    friend class TXMLNode;  // sizes an element's markup by the document's text
    pugi::xml_document FDocument;
};

// An element of a loaded document: a cheap value handle that keeps its document alive. A single
// child that the file does not have is a handle to its place: it reads as an empty element and
// is created, with the absent elements above it, by the first write. Reading never writes.
class TXMLNode {
public:
    TXMLNode() = default;
    TXMLNode(TXMLDocumentPtr Doc, pugi::xml_node Node) : FDoc(std::move(Doc)), FNode(Node) {}

    // No element in the document (yet).
    bool IsNull() const { return !Node(); }
    QString NodeName() const;
    // The element's markup from its start tag to its end tag, on one line, nothing added.
    QString XML() const;
    // The same markup in UTF-8, as the document holds its text.
    std::string XMLUtf8() const;
    TXMLDocumentPtr OwnerDocument() const { return FDoc; }
    // Appends a deep copy of Element, which may belong to another document, as the last child.
    void AppendCopy(const TXMLNode& Element);

    // The element; null while it is absent.
    pugi::xml_node Node() const { return FNode ? FNode : Placed(); }
    const TXMLDocumentPtr& Doc() const { return FDoc; }

    // Two handles are equal when they name the same element.
    friend bool operator==(const TXMLNode& A, const TXMLNode& B) { return A.Node() == B.Node(); }

protected:
    // Attributes: an absent one reads as empty text.
    QString AttrText(const char* Name) const;
    void SetAttrText(const char* Name, const QString& Value);
    // Empty or non-numeric text throws, naming the attribute and the text.
    qint32 AttrInt(const char* Name) const;
    void SetAttrInt(const char* Name, qint32 Value);

    // Text of the first child element of that name: an absent child reads as empty text; a child
    // that holds anything but one text throws. A write creates the child when absent.
    QString ChildText(const char* Name) const;
    void SetChildText(const char* Name, const QString& Value);
    qint32 ChildInt(const char* Name) const;
    void SetChildInt(const char* Name, qint32 Value);

    // The first child element of that name; when absent, a handle to its place (see above).
    template <class T>
    T Child(const char* Name) const {
        T child(FDoc, FNode.child(Name));
        if (child.FNode)
            return child;
        TXMLNode& place = child;
        place.FAnchor = FNode ? FNode : FAnchor;
        place.FMissing = FMissing;
        place.FMissing.emplace_back(Name);
        return child;
    }
    // The first child element of that name, appended empty when absent: for writes only.
    pugi::xml_node ChildElement(const char* Name);
    // The text node of Child (null when empty); throws when Child holds anything but one text.
    pugi::xml_node TextOf(pugi::xml_node Child) const;

    // This element as the host of a list: its child elements named ItemName, in document order.
    int ItemCount(const char* ItemName) const;
    pugi::xml_node ItemAt(const char* ItemName, int Index) const;
    pugi::xml_node AddItem(const char* ItemName);
    // Index counts every child node of the host, not only the items.
    pugi::xml_node InsertItem(const char* ItemName, int Index);
    int RemoveItem(const char* ItemName, pugi::xml_node Item);
    void DeleteItem(const char* ItemName, int Index);
    void ClearItems(const char* ItemName);

    // The element, or an error when the handle is empty. An absent child is created first, with
    // the absent elements above it, and the handle holds it from then on: for writes.
    pugi::xml_node Element();
    // The element for a read: null while it is absent; an error when the handle is empty.
    pugi::xml_node Existing() const;
    [[noreturn]] void Fail(const QString& Text) const;

private:
    // The element at an absent child's place, when another handle has created it since; else null.
    pugi::xml_node Placed() const;

    TXMLDocumentPtr FDoc;
    pugi::xml_node FNode;
    // An absent child: the nearest element that exists and the names below it, down to this one.
    pugi::xml_node FAnchor;
    std::vector<std::string> FMissing;
};

// The host element's children of one item name, as a list of typed items. Other children of the
// host are neither counted nor indexed and keep their places.
template <class T>
class TXMLNodeCollection : public TXMLNode {
public:
    TXMLNodeCollection() = default;
    TXMLNodeCollection(TXMLDocumentPtr Doc, pugi::xml_node Host, const char* ItemName)
        : TXMLNode(std::move(Doc), Host), FItemName(ItemName) {}
    // The items of the element Host names, which may be an absent child's place: the list then
    // reads as empty, and its first write creates the host.
    TXMLNodeCollection(const TXMLNode& Host, const char* ItemName) : TXMLNode(Host), FItemName(ItemName) {}

    int Count() const { return ItemCount(FItemName); }
    // Throws when Index is outside 0 to Count - 1.
    T Item(int Index) const { return T(Doc(), ItemAt(FItemName, Index)); }
    // A new empty item as the last child of the host.
    T Add() { return T(Doc(), AddItem(FItemName)); }
    // A new empty item at position Index among all child nodes of the host.
    T Insert(int Index) { return T(Doc(), InsertItem(FItemName, Index)); }
    // Removes the item from the document and returns its former index; -1 when it is not an item here.
    int Remove(const T& Element) { return RemoveItem(FItemName, Element.Node()); }
    void Delete(int Index) { DeleteItem(FItemName, Index); }
    void Clear() { ClearItems(FItemName); }

    const char* ItemName() const { return FItemName; }

    // The items in document order, one sibling step at a time. Removing the item an iterator
    // stands on ends that walk: collect the items first when the loop removes some.
    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        using reference = T;
        using pointer = void;

        iterator() = default;
        iterator(TXMLDocumentPtr Doc, pugi::xml_node Node, const char* ItemName)
            : FDoc(std::move(Doc)), FNode(Node), FName(ItemName) {}
        T operator*() const { return T(FDoc, FNode); }
        iterator& operator++() {
            FNode = FNode.next_sibling(FName);
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const iterator& A, const iterator& B) { return A.FNode == B.FNode; }

    private:
        TXMLDocumentPtr FDoc;
        pugi::xml_node FNode;
        const char* FName = "";
    };
    // An absent host has no items: reading never creates it.
    iterator begin() const { return iterator(Doc(), Node().child(FItemName), FItemName); }
    iterator end() const { return iterator(Doc(), pugi::xml_node(), FItemName); }

private:
    const char* FItemName = "";
};
