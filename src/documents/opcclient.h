#pragma once

#include "documents/xml_node.h"

// "opcclient.conf": the OPC DA servers a SCADA workstation reads its tags from.
namespace opcclient {

class TXMLServerType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString host() const { return AttrText("host"); }
    QString catid() const { return AttrText("catid"); }
    QString clsid() const { return AttrText("clsid"); }
    qint32 enabled() const { return AttrInt("enabled"); }
    QString authInfo() const { return ChildText("authInfo"); }
    void Sethost(const QString& Value) { SetAttrText("host", Value); }
    void Setcatid(const QString& Value) { SetAttrText("catid", Value); }
    void Setclsid(const QString& Value) { SetAttrText("clsid", Value); }
    void Setenabled(qint32 Value) { SetAttrInt("enabled", Value); }
    void SetauthInfo(const QString& Value) { SetChildText("authInfo", Value); }
};

class TXMLOpc_da_server_listType : public TXMLNodeCollection<TXMLServerType> {
public:
    TXMLOpc_da_server_listType() = default;
    TXMLOpc_da_server_listType(TXMLDocumentPtr Doc, pugi::xml_node Node)
        : TXMLNodeCollection(std::move(Doc), Node, "server") {}
    TXMLServerType server(int Index) const { return Item(Index); }
};

class TXMLOpcclientType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 OnlineTimeout() const { return AttrInt("OnlineTimeout"); }
    TXMLOpc_da_server_listType opc_da_server_list() const {
        return Child<TXMLOpc_da_server_listType>("opc_da_server_list");
    }
    void SetOnlineTimeout(qint32 Value) { SetAttrInt("OnlineTimeout", Value); }
};

}  // namespace opcclient

// Loads the file and binds its root "opcclient"; throws EMergeError when it cannot be read, is not
// well-formed or has another root.
opcclient::TXMLOpcclientType LoadOpcClientDocument(const QString& FileName);
