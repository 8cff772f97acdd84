/*
 * Gives typed access to an XML tree of controllers and their lines: the root holds "Controller"
 * elements, each controller has a "Lines" element, and that one holds "line" elements. The classes
 * declare no fields of their own; getters read the attribute or child element named in the call,
 * and setters write to the same place. Collections receive the document along with their node.
 */
#pragma once

#include "documents/xml_node.h"

// "virm2m.conf": the networked controllers of a workstation's OPC server.
namespace virm2m {

class TXMLLineType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 mode() const { return AttrInt("mode"); }
    QString filter() const { return AttrText("filter"); }
    // Kept as text, unlike mode, so the file's own spelling of the value passes through.
    QString ignore_subdevice_settings() const { return AttrText("ignore_subdevice_settings"); }
    void Setmode(qint32 Value) { SetAttrInt("mode", Value); }
    void Setfilter(const QString& Value) { SetAttrText("filter", Value); }
    void Setignore_subdevice_settings(const QString& Value) { SetAttrText("ignore_subdevice_settings", Value); }
};

class TXMLLinesType : public TXMLNodeCollection<TXMLLineType> {
public:
    TXMLLinesType() = default;
    // The name given here is that of the items; "Lines" itself is named by the controller.
    TXMLLinesType(TXMLDocumentPtr Doc, pugi::xml_node Node) : TXMLNodeCollection(std::move(Doc), Node, "line") {}
    TXMLLineType line(int Index) const { return Item(Index); }
};

class TXMLControllerType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // ID is an attribute, while the values below are child elements. A getter and its setter must
    // agree on this, or a written value would not be read back.
    QString ID() const { return AttrText("ID"); }
    QString Name() const { return ChildText("Name"); }
    QString IP() const { return ChildText("IP"); }
    qint32 LuvertBaseID() const { return ChildInt("LuvertBaseID"); }
    qint32 VIRM4_8() const { return ChildInt("VIRM4_8"); }
    TXMLLinesType Lines() const { return Child<TXMLLinesType>("Lines"); }
    void SetID(const QString& Value) { SetAttrText("ID", Value); }
    void SetName(const QString& Value) { SetChildText("Name", Value); }
    void SetIP(const QString& Value) { SetChildText("IP", Value); }
    void SetLuvertBaseID(qint32 Value) { SetChildInt("LuvertBaseID", Value); }
    void SetVIRM4_8(qint32 Value) { SetChildInt("VIRM4_8", Value); }
};

// The root is itself the list of controllers.
class TXMLConfigurationType : public TXMLNodeCollection<TXMLControllerType> {
public:
    TXMLConfigurationType() = default;
    TXMLConfigurationType(TXMLDocumentPtr Doc, pugi::xml_node Node)
        : TXMLNodeCollection(std::move(Doc), Node, "Controller") {}
    QString version() const { return AttrText("version"); }
    void Setversion(const QString& Value) { SetAttrText("version", Value); }
    TXMLControllerType Controller(int Index) const { return Item(Index); }
};

}  // namespace virm2m

// Loads the file and binds its root "Configuration"; throws EMergeError when it cannot be read, is
// not well-formed or has another root.
virm2m::TXMLConfigurationType LoadVirm2mDocument(const QString& FileName);
