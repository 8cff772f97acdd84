/*
 * Typed access to a concentrator configuration, as thin classes over XML nodes. None of them adds
 * a field: a getter asks the base class for an attribute or child element by name, and its setter
 * passes the same name. From the root, Device gives a list of devices, and each device gives
 * further lists of its own devices and items, so the tree can be walked to whatever depth the file
 * has. The list classes differ only in the child name they collect and the type they return.
 */
#pragma once

#include "documents/xml_node.h"

// "iprslayer.conf": the ГЛОР-IP and RS concentrators of a workstation's OPC server, with their
// nested devices and channel items.
namespace iprslayer {

// ID, Tag and the two numbers are attributes of the element, while the rest are child elements
// with text. A getter and its setter must stay on the same side, or a written value would not be
// read back.
class TXMLItemType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString ID() const { return AttrText("ID"); }
    QString Tag() const { return AttrText("Tag"); }
    qint32 DeviceNumber() const { return AttrInt("DeviceNumber"); }
    qint32 InterfaceUART() const { return AttrInt("InterfaceUART"); }
    QString Class() const { return ChildText("Class"); }
    qint32 ChannelID() const { return ChildInt("ChannelID"); }
    QString Category() const { return ChildText("Category"); }
    QString Label() const { return ChildText("Label"); }
    qint32 Inverted() const { return ChildInt("Inverted"); }
    // Returns one nested element of this same type, not a list as TXMLDeviceType::Item does.
    TXMLItemType Item() const { return Child<TXMLItemType>("Item"); }
    void SetID(const QString& Value) { SetAttrText("ID", Value); }
    void SetTag(const QString& Value) { SetAttrText("Tag", Value); }
    void SetDeviceNumber(qint32 Value) { SetAttrInt("DeviceNumber", Value); }
    void SetInterfaceUART(qint32 Value) { SetAttrInt("InterfaceUART", Value); }
    void SetClass(const QString& Value) { SetChildText("Class", Value); }
    void SetChannelID(qint32 Value) { SetChildInt("ChannelID", Value); }
    void SetCategory(const QString& Value) { SetChildText("Category", Value); }
    void SetLabel(const QString& Value) { SetChildText("Label", Value); }
    void SetInverted(qint32 Value) { SetChildInt("Inverted", Value); }
};

// The "Item" children of a Device.
class TXMLItemTypeList : public TXMLNodeCollection<TXMLItemType> {
public:
    TXMLItemTypeList() = default;
    // The list is bound to the host's own node: Item elements stand directly among the host's
    // other children, with no wrapping element.
    explicit TXMLItemTypeList(const TXMLNode& Host) : TXMLNodeCollection(Host, "Item") {}
};

// Declared ahead because the list below and the device refer to each other.
class TXMLDeviceType;

// The "Device" children of the root or of a Device.
class TXMLDeviceTypeList : public TXMLNodeCollection<TXMLDeviceType> {
public:
    TXMLDeviceTypeList() = default;
    explicit TXMLDeviceTypeList(const TXMLNode& Host) : TXMLNodeCollection(Host, "Device") {}
    // Only declared here, since returning a device by value needs the complete class; the body
    // follows it.
    TXMLDeviceType Device(int Index) const;
};

class TXMLDeviceType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString ID() const { return AttrText("ID"); }
    QString Tag() const { return AttrText("Tag"); }
    qint32 DeviceNumber() const { return AttrInt("DeviceNumber"); }
    qint32 InterfaceUART() const { return AttrInt("InterfaceUART"); }
    QString Name() const { return AttrText("Name"); }
    QString DeviceIP() const { return AttrText("DeviceIP"); }
    QString Class() const { return ChildText("Class"); }
    // Built from this same node, so a device may hold devices, which is what makes the structure
    // recursive.
    TXMLDeviceTypeList Device() const { return TXMLDeviceTypeList(*this); }
    TXMLItemTypeList Item() const { return TXMLItemTypeList(*this); }
    QString Address() const { return ChildText("Address"); }
    void SetID(const QString& Value) { SetAttrText("ID", Value); }
    void SetTag(const QString& Value) { SetAttrText("Tag", Value); }
    void SetDeviceNumber(qint32 Value) { SetAttrInt("DeviceNumber", Value); }
    void SetInterfaceUART(qint32 Value) { SetAttrInt("InterfaceUART", Value); }
    void SetName(const QString& Value) { SetAttrText("Name", Value); }
    void SetDeviceIP(const QString& Value) { SetAttrText("DeviceIP", Value); }
    void SetClass(const QString& Value) { SetChildText("Class", Value); }
    void SetAddress(const QString& Value) { SetChildText("Address", Value); }
};

// Must be inline, as the header may be included by several source files.
inline TXMLDeviceType TXMLDeviceTypeList::Device(int Index) const {
    return Item(Index);
}

class TXMLDriverType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString ID() const { return AttrText("ID"); }
    qint32 Version() const { return AttrInt("Version"); }
    void SetID(const QString& Value) { SetAttrText("ID", Value); }
    void SetVersion(qint32 Value) { SetAttrInt("Version", Value); }
};

// Settings and its Driver each carry a Version attribute of their own; setting one leaves the
// other alone.
class TXMLSettingsType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 Version() const { return AttrInt("Version"); }
    TXMLDriverType Driver() const { return Child<TXMLDriverType>("Driver"); }
    void SetVersion(qint32 Value) { SetAttrInt("Version", Value); }
};

class TXMLConfigurationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLSettingsType Settings() const { return Child<TXMLSettingsType>("Settings"); }
    TXMLDeviceTypeList Device() const { return TXMLDeviceTypeList(*this); }
};

}  // namespace iprslayer

// Loads the file and binds its root "Configuration"; throws EMergeError when it cannot be read, is
// not well-formed or has another root.
iprslayer::TXMLConfigurationType LoadIprsLayerDocument(const QString& FileName);
