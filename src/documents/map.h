/*
 * Typed access to a map's elements, layered over XML nodes. The classes add no fields; getters and
 * setters pass the element or attribute name to the base class, so the names here are the file's
 * own spelling. From the root, Container gives the root view, and the Container and Object lists
 * lead down from there, each kind able to nest in itself. An element read as a single one comes
 * through Child, while repeated ones come through a collection over their parent's node.
 */
#pragma once

#include "documents/text_encoding.h"
#include "documents/xml_node.h"

// "map.conf": the graphical map of a workstation, a tree of views (Container) and the objects
// drawn on them. Saving keeps one start tag per view line, which the text merge of maps relies on.
namespace map {

// The snap value is passed on as text, with no number conversion in either direction.
class TXMLGridType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString snap() const { return AttrText("snap"); }
    void Setsnap(const QString& Value) { SetAttrText("snap", Value); }
};

// Both coordinates are whole numbers held as attributes, unlike the fractional text of Delta1 and
// Delta2.
class TXMLOriginType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 x() const { return AttrInt("x"); }
    qint32 y() const { return AttrInt("y"); }
    void Setx(qint32 Value) { SetAttrInt("x", Value); }
    void Sety(qint32 Value) { SetAttrInt("y", Value); }
};

// XML names are case-sensitive: the position is in lower-case x and y, the size in capitalised
// Width and Height.
class TXMLRectType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 x() const { return AttrInt("x"); }
    qint32 y() const { return AttrInt("y"); }
    qint32 Width() const { return AttrInt("Width"); }
    qint32 Height() const { return AttrInt("Height"); }
    void Setx(qint32 Value) { SetAttrInt("x", Value); }
    void Sety(qint32 Value) { SetAttrInt("y", Value); }
    void SetWidth(qint32 Value) { SetAttrInt("Width", Value); }
    void SetHeight(qint32 Value) { SetAttrInt("Height", Value); }
};

// The colour is an attribute of the element, while everything else about the font is a child
// element with its own text.
class TXMLFontType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString color() const { return AttrText("color"); }
    // Kept as text although the neighbouring font values are integers, so a caller that needs a
    // number has to convert it.
    QString Height() const { return ChildText("Height"); }
    qint32 Weight() const { return ChildInt("Weight"); }
    qint32 Charset() const { return ChildInt("Charset"); }
    qint32 OutPrecision() const { return ChildInt("OutPrecision"); }
    qint32 ClipPrecision() const { return ChildInt("ClipPrecision"); }
    qint32 Quality() const { return ChildInt("Quality"); }
    qint32 PitchAndFamily() const { return ChildInt("PitchAndFamily"); }
    QString FaceName() const { return ChildText("FaceName"); }
    void Setcolor(const QString& Value) { SetAttrText("color", Value); }
    void SetHeight(const QString& Value) { SetChildText("Height", Value); }
    void SetWeight(qint32 Value) { SetChildInt("Weight", Value); }
    void SetCharset(qint32 Value) { SetChildInt("Charset", Value); }
    void SetOutPrecision(qint32 Value) { SetChildInt("OutPrecision", Value); }
    void SetClipPrecision(qint32 Value) { SetChildInt("ClipPrecision", Value); }
    void SetQuality(qint32 Value) { SetChildInt("Quality", Value); }
    void SetPitchAndFamily(qint32 Value) { SetChildInt("PitchAndFamily", Value); }
    void SetFaceName(const QString& Value) { SetChildText("FaceName", Value); }
};

// The attribute is lower-case width here, whereas Rect spells it Width; exchanging the two would
// address a different attribute.
class TXMLPenType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 width() const { return AttrInt("width"); }
    QString color() const { return AttrText("color"); }
    void Setwidth(qint32 Value) { SetAttrInt("width", Value); }
    void Setcolor(const QString& Value) { SetAttrText("color", Value); }
};

class TXMLBrushType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString color() const { return AttrText("color"); }
    void Setcolor(const QString& Value) { SetAttrText("color", Value); }
};

// Has the same x and y attributes as an origin or a point, but here they give the rounding of a
// rectangle's corners.
class TXMLRadiusType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 x() const { return AttrInt("x"); }
    qint32 y() const { return AttrInt("y"); }
    void Setx(qint32 Value) { SetAttrInt("x", Value); }
    void Sety(qint32 Value) { SetAttrInt("y", Value); }
};

// Delta1 and Delta2 hold fractions such as "-70.7": text, not numbers.
class TXMLDelta1Type : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString x() const { return AttrText("x"); }
    QString y() const { return AttrText("y"); }
    void Setx(const QString& Value) { SetAttrText("x", Value); }
    void Sety(const QString& Value) { SetAttrText("y", Value); }
};

// The same shape as TXMLDelta1Type, kept as a separate type so that the two cannot be mixed up in
// a call.
class TXMLDelta2Type : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString x() const { return AttrText("x"); }
    QString y() const { return AttrText("y"); }
    void Setx(const QString& Value) { SetAttrText("x", Value); }
    void Sety(const QString& Value) { SetAttrText("y", Value); }
};

// Rows and cols are attributes; the Brush child uses the same type as an object's Brush, but the
// deltas occur only here.
class TXMLNotificationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 rows() const { return AttrInt("rows"); }
    qint32 cols() const { return AttrInt("cols"); }
    // Unlike an object's Pen, a notification's Pen is plain text.
    QString Pen() const { return ChildText("Pen"); }
    TXMLBrushType Brush() const { return Child<TXMLBrushType>("Brush"); }
    TXMLDelta1Type Delta1() const { return Child<TXMLDelta1Type>("Delta1"); }
    TXMLDelta2Type Delta2() const { return Child<TXMLDelta2Type>("Delta2"); }
    void Setrows(qint32 Value) { SetAttrInt("rows", Value); }
    void Setcols(qint32 Value) { SetAttrInt("cols", Value); }
    void SetPen(const QString& Value) { SetChildText("Pen", Value); }
};

class TXMLPointType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    qint32 x() const { return AttrInt("x"); }
    qint32 y() const { return AttrInt("y"); }
    void Setx(qint32 Value) { SetAttrInt("x", Value); }
    void Sety(qint32 Value) { SetAttrInt("y", Value); }
};

// The Points element is itself the list of its Point children.
class TXMLPointsType : public TXMLNodeCollection<TXMLPointType> {
public:
    TXMLPointsType() = default;
    // Takes the node of the Points element itself, unlike the Host constructors of the other
    // lists, which collect straight from the parent. For <Points><Point x="1" y="2"/></Points> the
    // list is bound to Points and holds one entry.
    TXMLPointsType(TXMLDocumentPtr Doc, pugi::xml_node Node) : TXMLNodeCollection(std::move(Doc), Node, "Point") {}
    TXMLPointType Point(int Index) const { return Item(Index); }
};

// Declared ahead because an object holds a list of objects, and the list is defined first.
class TXMLObjectType;

// The "Object" children of a view or of an object.
class TXMLObjectTypeList : public TXMLNodeCollection<TXMLObjectType> {
public:
    TXMLObjectTypeList() = default;
    explicit TXMLObjectTypeList(const TXMLNode& Host) : TXMLNodeCollection(Host, "Object") {}
    // The body has to wait until TXMLObjectType is complete, as it is returned by value.
    TXMLObjectType Object(int Index) const;
};

// One class serves every kind of object, told apart by Type, so it offers the elements of them
// all. Simple values have setters here; a compound element such as Rect or Pen has none and is
// changed through the setters of the object its getter returns.
class TXMLObjectType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // The attribute is lower-case type, although the accessor is capitalised.
    QString Type() const { return AttrText("type"); }
    TXMLOriginType Origin() const { return Child<TXMLOriginType>("Origin"); }
    QString SoundFile() const { return ChildText("SoundFile"); }
    QString Tag() const { return ChildText("Tag"); }
    TXMLRectType Rect() const { return Child<TXMLRectType>("Rect"); }
    QString Label() const { return ChildText("Label"); }
    TXMLFontType Font() const { return Child<TXMLFontType>("Font"); }
    QString DefaultLabel() const { return ChildText("DefaultLabel"); }
    QString Transformation() const { return ChildText("Transformation"); }
    qint32 SensorType() const { return ChildInt("SensorType"); }
    // Collects the Object children found directly under this node; deeper ones are reached by
    // calling Object on each entry in turn.
    TXMLObjectTypeList Object() const { return TXMLObjectTypeList(*this); }
    qint32 Priority() const { return ChildInt("Priority"); }
    // Holds the id of the view that a link object leads to, so renaming a view by Setid does not
    // update the links that name it.
    QString AttachedView() const { return ChildText("AttachedView"); }
    TXMLPenType Pen() const { return Child<TXMLPenType>("Pen"); }
    TXMLBrushType Brush() const { return Child<TXMLBrushType>("Brush"); }
    TXMLRadiusType Radius() const { return Child<TXMLRadiusType>("Radius"); }
    TXMLNotificationType Notification() const { return Child<TXMLNotificationType>("Notification"); }
    TXMLPointsType Points() const { return Child<TXMLPointsType>("Points"); }
    void SetType(const QString& Value) { SetAttrText("type", Value); }
    void SetSoundFile(const QString& Value) { SetChildText("SoundFile", Value); }
    void SetTag(const QString& Value) { SetChildText("Tag", Value); }
    void SetLabel(const QString& Value) { SetChildText("Label", Value); }
    void SetDefaultLabel(const QString& Value) { SetChildText("DefaultLabel", Value); }
    void SetTransformation(const QString& Value) { SetChildText("Transformation", Value); }
    void SetSensorType(qint32 Value) { SetChildInt("SensorType", Value); }
    void SetPriority(qint32 Value) { SetChildInt("Priority", Value); }
    void SetAttachedView(const QString& Value) { SetChildText("AttachedView", Value); }
};

// Inline so that the definition may appear in every source file that includes the header.
inline TXMLObjectType TXMLObjectTypeList::Object(int Index) const {
    return Item(Index);
}

// Needed by the list below, since views nest in views just as objects do in objects.
class TXMLContainerType;

// The nested views of a view.
class TXMLContainerTypeList : public TXMLNodeCollection<TXMLContainerType> {
public:
    TXMLContainerTypeList() = default;
    explicit TXMLContainerTypeList(const TXMLNode& Host) : TXMLNodeCollection(Host, "Container") {}
    TXMLContainerType Container(int Index) const;
};

// A view carries its identity and look in attributes, and its content in child elements. Its
// objects and its nested views are separate lists over the same node, so reading one never yields
// entries of the other.
class TXMLContainerType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString id() const { return AttrText("id"); }
    QString title() const { return AttrText("title"); }
    QString backgroundColor() const { return AttrText("backgroundColor"); }
    TXMLGridType Grid() const { return Child<TXMLGridType>("Grid"); }
    TXMLObjectTypeList Object() const { return TXMLObjectTypeList(*this); }
    // Gives nested views; the method of the same name on the root returns a single view instead.
    TXMLContainerTypeList Container() const { return TXMLContainerTypeList(*this); }
    void Setid(const QString& Value) { SetAttrText("id", Value); }
    void Settitle(const QString& Value) { SetAttrText("title", Value); }
    void SetbackgroundColor(const QString& Value) { SetAttrText("backgroundColor", Value); }
};

// Placed after TXMLContainerType, whose full definition the return by value requires.
inline TXMLContainerType TXMLContainerTypeList::Container(int Index) const {
    return Item(Index);
}

class TXMLConfigurationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // The root view.
    TXMLContainerType Container() const { return Child<TXMLContainerType>("Container"); }
};

}  // namespace map

// Loads the file and binds its root "Configuration"; throws EMergeError when it cannot be read, is
// not well-formed or has another root.
map::TXMLConfigurationType LoadMapDocument(const QString& FileName);
// The same for a map the run holds, read and checked already (see TXMLDocument::LoadChecked).
map::TXMLConfigurationType LoadCheckedMapDocument(const TSettingsText& Text, const QString& FileName);
