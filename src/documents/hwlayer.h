#pragma once

#include "documents/xml_node.h"

// "hwlayer.conf": the devices of a workstation's OPC server, one Item each.
namespace hwlayer {

class TXMLItemType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString ID() const { return AttrText("ID"); }
    QString Type() const { return AttrText("Type"); }
    QString Tag() const { return AttrText("Tag"); }
    QString Class() const { return ChildText("Class"); }
    QString ControllerType() const { return ChildText("ControllerType"); }
    void SetID(const QString& Value) { SetAttrText("ID", Value); }
    void SetType(const QString& Value) { SetAttrText("Type", Value); }
    void SetTag(const QString& Value) { SetAttrText("Tag", Value); }
    void SetClass(const QString& Value) { SetChildText("Class", Value); }
    void SetControllerType(const QString& Value) { SetChildText("ControllerType", Value); }
};

class TXMLOPCLayerType : public TXMLNodeCollection<TXMLItemType> {
public:
    TXMLOPCLayerType() = default;
    TXMLOPCLayerType(TXMLDocumentPtr Doc, pugi::xml_node Node) : TXMLNodeCollection(std::move(Doc), Node, "Item") {}
};

class TXMLConfigurationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLOPCLayerType OPCLayer() const { return Child<TXMLOPCLayerType>("OPCLayer"); }
};

}  // namespace hwlayer

// Loads the file and binds its root "Configuration"; throws EMergeError when it cannot be read, is
// not well-formed or has another root.
hwlayer::TXMLConfigurationType LoadHwLayerDocument(const QString& FileName);
