// The generic typed-document layer: access rules, lists, loading and errors.

#include "documents/hwlayer.h"
#include "documents/map.h"
#include "documents/text_encoding.h"
#include "documents/virm2m.h"
#include "documents/xml_escape.h"
#include "documents/xml_node.h"
#include "documents/xml_text.h"
#include "documents_test_util.h"

#include <QFile>

#include <functional>

using namespace documents_test;

namespace {

// Items is pasted in as raw markup, so a test can mix items with other elements, text and
// comments. The local document pointer ends with the function; the returned layer is what keeps
// the document alive.
hwlayer::TXMLOPCLayerType LayerOf(const QString& Items) {
    TXMLDocumentPtr doc = ParseText(QStringLiteral("<Configuration><OPCLayer>") + Items + QStringLiteral("</OPCLayer></Configuration>"));
    return hwlayer::TXMLConfigurationType(doc, doc->Root("Configuration")).OPCLayer();
}

// Goes through Count and Item, so a comparison of the tags checks the size, the order and the
// indexing of the list together.
QStringList Tags(const hwlayer::TXMLOPCLayerType& Layer) {
    QStringList tags;
    for (int i = 0; i < Layer.Count(); ++i)
        tags << Layer.Item(i).Tag();
    return tags;
}

}  // namespace

TEST(XmlAccess, AbsentAttributeReadsEmptyAndStaysAbsent) {
    TProbe root = RootOf(QStringLiteral("<r a=\"1\"/>"));
    // QString compares a null string equal to an empty one, so the check holds for either and does
    // not tell them apart.
    EXPECT_EQ(root.AttrText("b"), QString());
    EXPECT_EQ(root.XML(), QStringLiteral("<r a=\"1\"/>"));
    // An attribute that is new goes after the existing ones, while one already there is changed in
    // place: a keeps its position before c although it is written last.
    root.SetAttrText("c", QStringLiteral("Щ"));
    root.SetAttrText("a", QStringLiteral("2"));
    EXPECT_EQ(root.XML(), QStringLiteral("<r a=\"2\" c=\"Щ\"/>"));
}

TEST(XmlAccess, AbsentChildReadsEmptyAndStaysAbsent) {
    TProbe root = RootOf(QStringLiteral("<r><x>1</x></r>"));
    // The absent child is read before the XML is compared, so a read that created an empty y would
    // show up there.
    EXPECT_EQ(root.ChildText("y"), QString());
    EXPECT_EQ(root.ChildText("x"), QStringLiteral("1"));
    EXPECT_EQ(root.XML(), QStringLiteral("<r><x>1</x></r>"));
    // A write appends, after what is there, and an empty text leaves the element empty.
    root.SetChildText("z", QStringLiteral("v"));
    root.SetChildText("x", QString());
    EXPECT_EQ(root.XML(), QStringLiteral("<r><x/><z>v</z></r>"));
}

// A typed child the file lacks reads as an empty element, however deep the reads go, and only a
// write creates it, with what is missing above it.
TEST(XmlAccess, AnAbsentTypedChildIsCreatedByTheFirstWriteOnly) {
    TXMLDocumentPtr doc = ParseText(QStringLiteral("<Configuration><Container id=\"R\"><Object type=\"T\"/></Container></Configuration>"));
    map::TXMLConfigurationType root(doc, doc->Root("Configuration"));
    map::TXMLObjectType object = root.Container().Object().Item(0);
    // Taken before the reads below, so that the later comparison catches an element created by any
    // of them, even an empty one deep under Notification.
    const QString before = root.XML();
    EXPECT_EQ(object.Font().FaceName(), QString());
    EXPECT_EQ(object.Notification().Brush().color(), QString());
    // An absent text can read as empty, but there is no integer to stand for absence, so a numeric
    // read fails instead of returning zero.
    EXPECT_FALSE(ErrorOf([&] { object.Font().Weight(); }).isEmpty());
    EXPECT_EQ(object.Tag(), QString());
    EXPECT_EQ(object.Points().Count(), 0);
    EXPECT_TRUE(object.Font().IsNull());
    EXPECT_EQ(root.XML(), before);

    // Both handles are taken while Notification and Brush are missing. The first Setcolor creates
    // the two elements; from then on the other handles must resolve to that same Brush and not
    // create a second one.
    map::TXMLBrushType brush = object.Notification().Brush();
    const map::TXMLBrushType early = object.Notification().Brush();
    brush.Setcolor(QStringLiteral("#fff"));
    object.Notification().Brush().Setcolor(QStringLiteral("#000"));  // another handle finds it
    EXPECT_FALSE(brush.IsNull());
    EXPECT_EQ(early.color(), QStringLiteral("#000"));  // and so does one taken while it was absent
    // One Brush remains, holding the last colour written, #000 over #fff. There is no Font or
    // Points either, as those were only read.
    EXPECT_EQ(object.XML(), QStringLiteral("<Object type=\"T\"><Notification><Brush color=\"#000\"/></Notification></Object>"));
}

// Reading never writes: the lists of an element the file lacks read as empty, whoever reads
// them, and only a write through one creates the element, with what is missing above it.
TEST(XmlAccess, ListsOfAnAbsentElementReadEmptyAndCreateNothing) {
    TXMLDocumentPtr doc = ParseText(QStringLiteral("<Configuration><Other/></Configuration>"));
    map::TXMLConfigurationType root(doc, doc->Root("Configuration"));
    // The handle is taken before the element exists and is kept through the write further down, to
    // check that it does not freeze its first answer.
    const map::TXMLContainerType view = root.Container();
    const QString before = root.XML();
    EXPECT_TRUE(view.IsNull());
    EXPECT_EQ(view.Object().Count(), 0);
    EXPECT_EQ(view.Container().Count(), 0);
    EXPECT_TRUE(view.Container().begin() == view.Container().end());
    // An empty list has no valid index, so asking for item 0 is an error, unlike Count or the
    // iterators, which treat the missing element as a list of none.
    EXPECT_FALSE(ErrorOf([&] { view.Object().Object(0); }).isEmpty());
    EXPECT_EQ(view.XML(), QString());
    EXPECT_EQ(root.XML(), before);

    // Add through the list of a missing element has to make two elements: the outer Container,
    // appended after Other, and the inner one that gets the id.
    root.Container().Container().Add().Setid(QStringLiteral("N"));
    EXPECT_EQ(root.XML(), QStringLiteral("<Configuration><Other/><Container><Container id=\"N\"/></Container></Configuration>"));
    EXPECT_FALSE(view.IsNull());  // a handle taken while it was absent finds it
    EXPECT_EQ(view.Container().Container(0).id(), QStringLiteral("N"));
    // The two lists of one element are told apart by element name, so the new inner Container does
    // not count as an Object.
    EXPECT_EQ(view.Object().Count(), 0);
}

TEST(XmlAccess, IntegersReadFromAttributesAndChildren) {
    struct TCase {
        const char* Text;
        bool Valid;
        qint32 Value;
    };
    // The limits are those of a signed 32-bit decimal: 2147483647 reads, and one more fails
    // instead of wrapping. Blanks around the number and a single sign are accepted; an empty text,
    // trailing letters, a fraction, two signs and a hexadecimal prefix are not.
    const TCase cases[] = {
        {"5", true, 5},          {"-3", true, -3},         {"+4", true, 4},
        {" 7 ", true, 7},        {"2147483647", true, 2147483647},
        {"", false, 0},          {"abc", false, 0},        {"12x", false, 0},
        {"1.5", false, 0},       {"2147483648", false, 0}, {"+-1", false, 0},
        {"0x10", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        // One text serves both as attribute and as child, both called n, so the two ways of
        // reading must agree on it. It is inserted without escaping, so a new row must not hold
        // markup characters.
        TProbe root = RootOf(QStringLiteral("<r n=\"") + text + QStringLiteral("\"><n>") + text + QStringLiteral("</n></r>"));
        if (c.Valid) {
            EXPECT_EQ(root.AttrInt("n"), c.Value);
            EXPECT_EQ(root.ChildInt("n"), c.Value);
            continue;
        }
        const QString attrError = ErrorOf([&] { root.AttrInt("n"); });
        const QString childError = ErrorOf([&] { root.ChildInt("n"); });
        // Either message has to name the document, the attribute or element, and the text that
        // would not read, since a person has to find the place in the file by it.
        for (const QString& error : {attrError, childError}) {
            EXPECT_TRUE(error.contains(QStringLiteral("память.conf"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("«n»"))) << error.toStdString();
            // An empty value leaves no text to quote, so only the names are required of the
            // message.
            if (!text.isEmpty()) {
                EXPECT_TRUE(error.contains(u'«' + text + u'»')) << error.toStdString();
            }
        }
    }
}

TEST(XmlAccess, AbsentIntegerFailsAndAddsNothing) {
    TProbe root = RootOf(QStringLiteral("<r/>"));
    // The failing reads come first and the XML is compared after both, so an element or attribute
    // made on the way to the error would be noticed.
    EXPECT_FALSE(ErrorOf([&] { root.AttrInt("a"); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { root.ChildInt("c"); }).isEmpty());
    EXPECT_EQ(root.XML(), QStringLiteral("<r/>"));
    root.SetAttrInt("a", -42);
    root.SetChildInt("c", 2147483647);
    // The writes that follow the failed reads create what was missing, and the sign and the
    // largest value come out in plain decimal.
    EXPECT_EQ(root.XML(), QStringLiteral("<r a=\"-42\"><c>2147483647</c></r>"));
}

TEST(XmlAccess, ChildTextMustBeOneText) {
    // In each row the child holds something other than a single piece of text: text beside an
    // element, an element alone, a comment before text, or text beside a CDATA section. Returning
    // just one part would drop the rest unnoticed, so the read fails.
    const char* bad[] = {"<c>a<b/></c>", "<c><b/></c>", "<c><!--x-->a</c>", "<c>a<![CDATA[b]]></c>"};
    for (const char* child : bad) {
        SCOPED_TRACE(child);
        TProbe root = RootOf(QStringLiteral("<r>") + QString::fromUtf8(child) + QStringLiteral("</r>"));
        const QString readError = ErrorOf([&] { root.ChildText("c"); });
        EXPECT_TRUE(readError.contains(QStringLiteral("«c»"))) << readError.toStdString();
        // The write is refused as well, because replacing the content would destroy the nested
        // markup.
        EXPECT_FALSE(ErrorOf([&] { root.SetChildText("c", QStringLiteral("x")); }).isEmpty());
        EXPECT_FALSE(ErrorOf([&] { root.ChildInt("c"); }).isEmpty());
    }
    // A CDATA section alone is text as well; it stays a section when rewritten.
    TProbe root = RootOf(QStringLiteral("<r><c><![CDATA[<a&b>]]></c></r>"));
    EXPECT_EQ(root.ChildText("c"), QStringLiteral("<a&b>"));
    root.SetChildText("c", QStringLiteral("<b>"));
    EXPECT_EQ(root.XML(), QStringLiteral("<r><c><![CDATA[<b>]]></c></r>"));
    // A text that cannot stand in one section becomes plain text, so that it still reads as one.
    root.SetChildText("c", QStringLiteral("x]]>y"));
    EXPECT_EQ(root.XML(), QStringLiteral("<r><c>x]]&gt;y</c></r>"));
    // Parsing the output again proves the escaped form: a raw ]]> is forbidden in text, so the
    // writer has to turn its > into &gt; for the value to come back whole.
    TXMLDocumentPtr reread = ParseText(root.XML());
    EXPECT_EQ(TProbe(reread, reread->Root("r")).ChildText("c"), QStringLiteral("x]]>y"));
}

TEST(XmlAccess, EmptyHandleFails) {
    // A default-made handle belongs to no document. It differs from the handle of an absent child,
    // for which IsNull is true too but whose reads give empty results: here even XML and AttrText
    // fail, as there is no parent under which a write could create anything.
    TProbe none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_FALSE(ErrorOf([&] { none.XML(); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { none.AttrText("a"); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { none.SetChildText("a", QStringLiteral("x")); }).isEmpty());
}

TEST(XmlCollection, ShowsOnlyItsItemsInDocumentOrder) {
    // Of the layer's children only the three direct Item elements count. Other has the wrong name,
    // the text and the comment are not elements, and the Item tagged n is a grandchild.
    hwlayer::TXMLOPCLayerType layer =
        LayerOf(QStringLiteral("<Item Tag=\"a\"/><Other Tag=\"x\"/>text<!--c--><Item Tag=\"b\"><Item Tag=\"n\"/></Item>"
                               "<Item Tag=\"c\"/>"));
    EXPECT_EQ(layer.Count(), 3);
    EXPECT_EQ(Tags(layer), Strings({"a", "b", "c"}));
}

TEST(XmlCollection, InsertCountsEveryChildNode) {
    struct TCase {
        int Index;
        const char* Expected;  // the layer's children afterwards, as markup
    };
    // The layer has four child nodes: a, Other, the comment and b. Insert takes a position among
    // these and not among the two items, so index 1 lands before Other, index 3 between the
    // comment and b, and 4, the number of children, appends.
    const TCase cases[] = {
        {0, "<Item/><Item Tag=\"a\"/><Other/><!--c--><Item Tag=\"b\"/>"},
        {1, "<Item Tag=\"a\"/><Item/><Other/><!--c--><Item Tag=\"b\"/>"},
        {3, "<Item Tag=\"a\"/><Other/><!--c--><Item/><Item Tag=\"b\"/>"},
        {4, "<Item Tag=\"a\"/><Other/><!--c--><Item Tag=\"b\"/><Item/>"},
    };
    const QString items = QStringLiteral("<Item Tag=\"a\"/><Other/><!--c--><Item Tag=\"b\"/>");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        hwlayer::TXMLOPCLayerType layer = LayerOf(items);
        // Setting the tag through the returned handle shows that Insert gives back the new element
        // and not a neighbour.
        layer.Insert(c.Index).SetTag(QStringLiteral("new"));
        QString expected = QString::fromUtf8(c.Expected);
        // The table writes the new element as a bare <Item/>; the others carry attributes, so the
        // replacement touches that one alone.
        expected.replace(QStringLiteral("<Item/>"), QStringLiteral("<Item Tag=\"new\"/>"));
        EXPECT_EQ(layer.XML(), QStringLiteral("<OPCLayer>") + expected + QStringLiteral("</OPCLayer>"));
    }
    // With four children the valid range is 0 to 4, so -1 and 5 are the nearest values outside it.
    // The count after the failure shows that no element was added before the check.
    for (int bad : {-1, 5}) {
        hwlayer::TXMLOPCLayerType layer = LayerOf(items);
        EXPECT_FALSE(ErrorOf([&] { layer.Insert(bad); }).isEmpty()) << bad;
        EXPECT_EQ(layer.Count(), 2);
    }
}

TEST(XmlCollection, AddRemoveDeleteClear) {
    const QString items = QStringLiteral("<Item Tag=\"a\"/><Other/><Item Tag=\"b\"/><Item Tag=\"c\"/>");
    hwlayer::TXMLOPCLayerType layer = LayerOf(items);
    layer.Add().SetTag(QStringLiteral("d"));
    EXPECT_EQ(Tags(layer), Strings({"a", "b", "c", "d"}));
    // Looks at the underlying node, as the list of tags could not show whether the new item stands
    // last among all children or only among the items.
    EXPECT_EQ(layer.Node().last_child().attribute("Tag").value(), std::string("d"));

    // Remove returns the position among the items: b is the third child because of Other, but item
    // number 1.
    EXPECT_EQ(layer.Remove(layer.Item(1)), 1);
    EXPECT_EQ(Tags(layer), Strings({"a", "c", "d"}));
    EXPECT_EQ(layer.Item(1).Tag(), QStringLiteral("c"));
    // An element that is not an item of this list is left alone.
    hwlayer::TXMLOPCLayerType other = LayerOf(items);
    EXPECT_EQ(layer.Remove(other.Item(0)), -1);
    EXPECT_EQ(other.Count(), 3);

    layer.Delete(0);
    EXPECT_EQ(Tags(layer), Strings({"c", "d"}));
    // Clear takes out the items and leaves other children standing, so Other is still there in the
    // XML.
    layer.Clear();
    EXPECT_EQ(layer.Count(), 0);
    EXPECT_EQ(layer.XML(), QStringLiteral("<OPCLayer><Other/></OPCLayer>"));
}

TEST(XmlCollection, IndexOutOfRangeFails) {
    hwlayer::TXMLOPCLayerType layer = LayerOf(QStringLiteral("<Item Tag=\"a\"/><Other/>"));
    // Index 1 is the telling one: the layer has a second child, Other, but just one item, so the
    // range ends at 0. Delete has to keep the same limits as Item.
    for (int index : {-1, 1, 2}) {
        SCOPED_TRACE(index);
        const QString error = ErrorOf([&] { layer.Item(index); });
        EXPECT_TRUE(error.contains(QString::number(index))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("«Item»"))) << error.toStdString();
        EXPECT_FALSE(ErrorOf([&] { layer.Delete(index); }).isEmpty());
    }
    EXPECT_EQ(layer.Count(), 1);
}

TEST(XmlDocument, AppendCopyFromAnotherDocument) {
    hwlayer::TXMLOPCLayerType target = LayerOf(QStringLiteral("<Item Tag=\"a\"/>"));
    {
        // The item has an escaped character and a child element, so the copy is checked both for
        // its decoded value and for what lies below it.
        hwlayer::TXMLOPCLayerType source = LayerOf(QStringLiteral("<Item Tag=\"Щ&amp;\"><Class>K</Class></Item>"));
        target.AppendCopy(source.Item(0));
        // Changing the source after the copy shows that the two share no element; the scope's end
        // then releases the source document while the copy is still in use.
        source.Item(0).SetTag(QStringLiteral("changed"));
    }
    // The source document is gone; the copy holds its own text.
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Item(1).Tag(), QStringLiteral("Щ&"));
    EXPECT_EQ(target.Item(1).Class(), QStringLiteral("K"));
    // The copy belongs to the document it was put into, so a handle to it keeps that document
    // alive and not the source.
    EXPECT_EQ(target.Item(1).OwnerDocument(), target.OwnerDocument());
}

TEST(XmlDocument, ElementKeepsItsDocumentAlive) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("hwlayer.conf"),
                                      QStringLiteral("<Configuration><OPCLayer><Item Tag=\"K1\"/></OPCLayer></Configuration>"));
    // A weak pointer observes the document without holding it, so it can tell when the last handle
    // lets go.
    std::weak_ptr<TXMLDocument> watch;
    {
        // The configuration and layer objects in this chain are temporaries, gone at the end of
        // the statement; from the next line on, the item alone holds the document.
        hwlayer::TXMLItemType item = LoadHwLayerDocument(path).OPCLayer().Item(0);
        watch = item.OwnerDocument();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(item.Tag(), QStringLiteral("K1"));
        item.SetTag(QStringLiteral("K2"));
        item.OwnerDocument()->SaveToFile(path);
    }
    // Expiry proves the other half of the ownership: handles hold the document, but nothing holds
    // it in return, so it is freed with the last handle.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(LoadHwLayerDocument(path).OPCLayer().Item(0).Tag(), QStringLiteral("K2"));
}

TEST(XmlEscape, EachKindEscapesItsOwnCharacters) {
    // The kinds differ by what a parser would change on reading. A literal CR becomes LF, so each
    // kind writes it as &#13;. In an attribute a tab or LF would turn into a space, so Attr writes
    // &#9; and &#10; while Text leaves them. Attr escapes the double quote only; Everywhere adds
    // the apostrophe, so its result fits either sort of quotes.
    const struct {
        const char16_t* value;
        const char16_t* text;
        const char16_t* attr;
        const char16_t* everywhere;
    } cases[] = {
        {u"a&b<c>d", u"a&amp;b&lt;c&gt;d", u"a&amp;b&lt;c&gt;d", u"a&amp;b&lt;c&gt;d"},
        {u"\"q'", u"\"q'", u"&quot;q'", u"&quot;q&apos;"},
        {u"t\tn\nr\r", u"t\tn\nr&#13;", u"t&#9;n&#10;r&#13;", u"t&#9;n&#10;r&#13;"},
        {u"Котёл\x01😀", u"Котёл&#1;😀", u"Котёл&#1;😀", u"Котёл&#1;😀"},
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        const std::pair<TXmlEscape, const char16_t*> kinds[] = {
            {TXmlEscape::Text, c.text}, {TXmlEscape::Attr, c.attr}, {TXmlEscape::Everywhere, c.everywhere}};
        for (const auto& [kind, expected] : kinds) {
            EXPECT_EQ(XmlEscaped(value, kind), QString::fromUtf16(expected));
            // The UTF-8 form that the writer uses gives the same text.
            std::string utf8;
            // The function appends, hence the fresh string for each kind. The view points into a
            // temporary that lives until the end of this statement, so the two must not be split.
            AppendXmlEscaped(utf8, std::string_view(value.toStdString()), kind);
            EXPECT_EQ(QString::fromStdString(utf8), QString::fromUtf16(expected));
        }
    }
}

// Everything XML 1.0 forbids is refused, whether or not the document model could make sense of
// it, with the line and column where the parser stopped and the reason.
TEST(XmlDocument, MalformedFileNamesFileLineColumnAndReason) {
    struct TCase {
        const char* Text;
        int Line;
        int Column;
        const char* Reason;
    };
    const TCase cases[] = {
        {"<?xml version=\"1.0\"?>\n<Configuration>\n\t<OPCLayer>\n</Configuration>\n", 4, 17, "«</Configuration>» не соответствует открывающему «<OPCLayer>»"},
        {"<Configuration>\n\t<Item Tag=\"a></Item>\n</Configuration>\n", 2, 15, "символ «<» в значении атрибута"},
        {"<Configuration>\n\t<Item Tag=\"a<b\"/>\n</Configuration>\n", 2, 14, "символ «<» в значении атрибута"},
        {"<Configuration>\n\t<Item Tag=a/>\n</Configuration>\n", 2, 12, "в кавычках"},
        {"<Configuration>\n\t<Item Tag=\"A\" Tag=\"B\"/>\n</Configuration>\n", 2, 23, "атрибут «Tag» повторяется"},
        {"<Configuration>\n\t<Label>a & b</Label>\n</Configuration>\n", 2, 12, "после «&» нет имени"},
        // Columns count characters, not the bytes of their UTF-8 form; CR alone ends a line too.
        {"<Configuration>\n\t<Label>Вид & b</Label>\n</Configuration>\n", 2, 14, "после «&» нет имени"},
        {"<Configuration>\r\t<OPCLayer>\r</Configuration>\r", 3, 17, "«</Configuration>» не соответствует открывающему «<OPCLayer>»"},
        {"<Configuration>\n\t<Label>a &amp b</Label>\n</Configuration>\n", 2, 15, "не закрыта символом «;»"},
        {"<Configuration>\n\t<Label>&nbsp;</Label>\n</Configuration>\n", 2, 15, "неизвестную сущность «&nbsp;»"},
        {"<Configuration>\n\t<Label>a\x01</Label>\n</Configuration>\n", 2, 10, "символ, недопустимый в XML"},
        {"<Configuration>\n\t<Label>&#0;</Label>\n</Configuration>\n", 2, 13, "ссылка на символ, недопустимый в XML"},
        {"<Configuration>\n\t<Label>&#x1F;</Label>\n</Configuration>\n", 2, 15, "ссылка на символ, недопустимый в XML"},
        {"<Configuration>\n\t<!-- a -- b -->\n</Configuration>\n", 2, 9, "«--» внутри комментария"},
        {"<Configuration>\n\t<!-- open\n</Configuration>\n", 4, 1, "комментарий не закрыт"},
        {"<Configuration>\n\t<Label>a]]>b</Label>\n</Configuration>\n", 2, 9, "«]]>» в тексте"},
        {"<Configuration>\n\t<Label>a</label>\n</Configuration>\n", 2, 18, "«</label>» не соответствует открывающему «<Label>»"},
        {"<Configuration>\n\t<1a/>\n</Configuration>\n", 2, 3, "ожидается имя XML"},
        {"<Configuration>\n\t<Item>\n\t\t<Name>\r\n\n", 5, 1, "файл кончается, а элемент «Name» не закрыт"},
        {"<Configuration/>\n<Configuration/>\n", 2, 1, "после корневого элемента допустимы только"},
        {"<Configuration/>\n\n  junk\n", 3, 3, "после корневого элемента допустимы только"},
        {"\n<?xml version=\"1.0\"?>\n<Configuration/>\n", 2, 6, "объявление XML допустимо только в самом начале"},
        {"<!DOCTYPE Configuration [<!ENTITY e \"x\">]>\n<Configuration>&e;</Configuration>\n", 1, 40, "объявления сущностей"},
        {"<!DOCTYPE Configuration SYSTEM \"c.dtd\">\n<Configuration>&e;</Configuration>\n", 2, 19, "неизвестную сущность «&e;»"},
        {"<!-- only -->\n", 2, 1, "нет корневого элемента"},
        {"", 1, 1, "нет корневого элемента"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TDocFolder folder;
        // Written as is, with LF only, in UTF-16; the line count must not depend on the encoding.
        const QString path = folder.Path(QStringLiteral("Откуда.conf"));
        testing_support::WriteBytes(path, EncodeText(QString::fromUtf8(c.Text), kTemplateFormat, path));
        // Loading and checking alone are separate ways in, and both have to report a fault at the
        // same place with the same reason.
        for (const auto& load : {std::function<void()>([&] { LoadHwLayerDocument(path); }),
                                  std::function<void()>([&] { TXMLDocument::Check(path, "Configuration"); })}) {
            const QString error = ErrorOf(load);
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            // The colon belongs to the sought text: without it an expected column 1 would also
            // match 12 or 17.
            EXPECT_TRUE(error.contains(QStringLiteral("строка %1, столбец %2:").arg(c.Line).arg(c.Column)))
                << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.Reason))) << error.toStdString();
        }
    }
}

// What XML allows loads, and the model holds what a conforming parser reads.
TEST(XmlDocument, WellFormedRaritiesLoad) {
    struct TCase {
        const char* Text;
        const char* Label;  // the Label text that must be read
    };
    // The first row declares windows-1251 but is written in UTF-16 like the rest, so the
    // declaration must not override the encoding of the bytes. Other rows sit next to something
    // forbidden: "]] >" has a space and is plain text, while "]]>" is a fault, and &#x10000; is
    // the first character beyond 16 bits, four bytes in UTF-8.
    const TCase cases[] = {
        {"<?xml version='1.0' encoding='windows-1251' standalone='yes'?><Configuration><Label>a</Label></Configuration>", "a"},
        {"<Configuration><Label>&#1050;&#x43E;&lt;&gt;&amp;&quot;&apos;</Label></Configuration>", "Ко<>&\"'"},
        {"<Configuration><Label><![CDATA[<not> & ]] markup]]></Label></Configuration>", "<not> & ]] markup"},
        {"<Configuration><Label>a ]] > b</Label></Configuration>", "a ]] > b"},
        {"<!-- before --><?pi data?><Configuration><!-- in --><Label>x</Label><?pi?></Configuration><!-- after --><?end?>\n", "x"},
        {"<!DOCTYPE Configuration SYSTEM \"c.dtd\"><Configuration><Label>x</Label></Configuration>", "x"},
        {"<Configuration xmlns:n='urn:n' n:a='1'><Label a='single \"quoted\"'>x</Label></Configuration>", "x"},
        // Namespaces are a layer above XML 1.0: a name may hold colons anywhere.
        {"<Configuration><a:b:c-1 x:y:-z='1' :q='2'/><Label>x</Label></Configuration>", "x"},
        {"<Configuration><Label>&#x10000;</Label></Configuration>", "\xF0\x90\x80\x80"},
        {"<Configuration><Label\n\ta=\"1\"\n>x</Label\n></Configuration >", "x"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TDocFolder folder;
        const QString path = folder.Path(QStringLiteral("virm2m.conf"));
        testing_support::WriteBytes(path, EncodeText(QString::fromUtf8(c.Text), kTemplateFormat, path));
        // Catching the error here turns it into a failure of one row with its message; uncaught,
        // it would end the test before the remaining rows.
        try {
            TXMLDocument::Check(path, "Configuration");
            const TXMLDocumentPtr doc = TXMLDocument::Load(path);
            EXPECT_EQ(QString::fromUtf8(doc->Root("Configuration").child("Label").text().get()), QString::fromUtf8(c.Label));
        } catch (const EMergeError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

// A working copy keeps its settings file's lines, so a message names the file the person can mend.
TEST(XmlDocument, AWorkingCopyIsNamedByItsSettingsFile) {
    TDocFolder folder;
    const QString copy = folder.Path(QStringLiteral("map.tmp"));
    // Only the .tmp file is written, so the name map.conf in the message has to be derived from
    // the path of the copy. The faulty < is the seventh character of the second line, after <a b="
    // with its six.
    testing_support::WriteBytes(copy, EncodeText(QStringLiteral("<Configuration>\n<a b=\"<\"/>\n</Configuration>"),
                                                 kTemplateFormat, copy));
    const QString error = ErrorOf([&] { LoadMapDocument(copy); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Файл ") + folder.Path(QStringLiteral("map.conf")) +
                                 QStringLiteral(" не является правильным XML: строка 2, столбец 7:")))
        << error.toStdString();
}

TEST(XmlDocument, UnreadableOrWrongRootFails) {
    TDocFolder folder;
    const QString missing = folder.Path(QStringLiteral("нет.conf"));
    // A file that cannot be read at all must still be named by its full path.
    EXPECT_TRUE(ErrorOf([&] { LoadMapDocument(missing); }).contains(missing));

    const QString other = folder.Write(QStringLiteral("map.conf"), QStringLiteral("<opcclient/>"));
    const QString error = ErrorOf([&] { LoadMapDocument(other); });
    // The text is well-formed, so the fault lies in the root alone, and the message has to give
    // both the name found and the name expected.
    EXPECT_TRUE(error.contains(other) && error.contains(QStringLiteral("«opcclient»")) &&
                error.contains(QStringLiteral("«Configuration»")))
        << error.toStdString();
}

namespace {

// XmlRewrite over a text given and returned as a QString; Replaced gets what it returns.
QString Rewritten(const QString& Text, const TXmlChanges& Changes, const TXmlPlaces& Places, bool* Replaced = nullptr) {
    QByteArray result;
    // XmlRewrite hands over its output in pieces, which are joined here; the conversion to QString
    // waits for the end, since a piece might stop in the middle of a UTF-8 character.
    const bool replaced = XmlRewrite(Text.toUtf8(), Changes, Places, [&result](QByteArrayView piece) { result += piece; });
    if (Replaced)
        *Replaced = replaced;
    return QString::fromUtf8(result);
}

}  // namespace

// Values are found as XML reads them, and only where they are values; a value put in is written
// as usual where the old one stood so and the new one reads so there, else with references.
TEST(XmlText, ReplacesWhatReadsAsTheValue) {
    // In the attribute rows the value sought is 1.2 and has to be the whole value, so 1.23 and the
    // text between the tags stay. The replacement follows the quotes around it: a'"b becomes
    // a&apos;&quot;b between apostrophes but a'&quot;b between double quotes.
    const struct {
        const char* name;
        bool attributes;  // whole attribute values (else any text)
        QString to, text, expected;  // expected empty: nothing replaced
    } cases[] = {
        {"both quotes", true, QStringLiteral("<X>"), QStringLiteral("<a h='1.2' g=\"1.2\" k=\"1.23\">1.2</a>"),
         QStringLiteral("<a h='&lt;X&gt;' g=\"&lt;X&gt;\" k=\"1.23\">1.2</a>")},
        {"a quote put in its own quotes", true, QStringLiteral("a'\"b"), QStringLiteral("<a h='1.2' g=\"1.2\"/>"),
         QStringLiteral("<a h='a&apos;&quot;b' g=\"a'&quot;b\"/>")},
        {"references", true, QStringLiteral("<X>"), QStringLiteral("<a h=\"1&#46;2\" g = \"&#x31;.2\"/>"),
         QStringLiteral("<a h=\"&lt;X&gt;\" g = \"&lt;X&gt;\"/>")},
        {"a value holding a >", true, QStringLiteral("<X>"), QStringLiteral("<a t=\"x>y\" h=\"1.2\"/>"),
         QStringLiteral("<a t=\"x>y\" h=\"&lt;X&gt;\"/>")},
        {"no attributes elsewhere", true, QStringLiteral("<X>"),
         QStringLiteral("<?pi h=\"1.2\"?><!-- h=\"1.2\" --><a>h=\"1.2\"<![CDATA[ h=\"1.2\" ]]></a>"), QString()},
        {"text and references", false, QStringLiteral("<X>"),
         QStringLiteral("<t>DA&#46;[1.2{K}]</t><t a=\"DA.[1&#x2e;2{K}]\"/>"),
         QStringLiteral("<t>&lt;X&gt;K}]</t><t a=\"&lt;X&gt;K}]\"/>")},
        {"as usual in text", false, QStringLiteral("a\"b"), QStringLiteral("<t>DA.[1.2{K}]</t>"),
         QStringLiteral("<t>a\"bK}]</t>")},
        {"with references where it stood otherwise", false, QStringLiteral("a\"b"),
         QStringLiteral("<t>DA&#46;[1.2{K}]</t>"), QStringLiteral("<t>a&quot;bK}]</t>")},
        {"with references in a tag, where a quote ends the value", false, QStringLiteral("a\"b"),
         QStringLiteral("<t a=\"DA.[1.2{K}]\"/>"), QStringLiteral("<t a=\"a&quot;bK}]\"/>")},
        {"a longer host", false, QStringLiteral("<X>"), QStringLiteral("<t>DA.[1.23{K}]</t>"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second value ends in an opening brace, which closes off the number: DA.[1.2{ is
        // found in DA.[1.2{K}], leaving K}] behind, but not in DA.[1.23{K}].
        const QString from = c.attributes ? QStringLiteral("1.2") : QStringLiteral("DA.[1.2{");
        bool replaced = false;
        const QString result = Rewritten(c.text, {{from, c.to}}, {c.attributes, QString()}, &replaced);
        EXPECT_EQ(replaced, !c.expected.isEmpty());
        // Even when no value matches, the pieces must add up to the whole input, so a caller gets
        // a complete text either way.
        EXPECT_EQ(result, replaced ? c.expected : c.text);
        // XmlContains looks for text anywhere, like the rewriting without attributes, so the two
        // must agree on whether there is a match; it has no counterpart for whole attribute
        // values.
        if (!c.attributes) {
            EXPECT_EQ(XmlContains(c.text.toUtf8(), from), replaced);
        }
    }
    // In a tag a raw quote ends a value and is no character of one; in text it is one.
    EXPECT_FALSE(XmlContains("<t a=\"x\"/>", u"x\""));
    EXPECT_TRUE(XmlContains("<t a=\"x&quot;\"/>", u"x\""));
    EXPECT_TRUE(XmlContains("<t>x\"</t>", u"x\""));
}

// A reference stands for its whole character, beyond ASCII and beyond 16 bits too; a character
// that only begins like the value's is no match.
TEST(XmlText, ReadsReferencesToAnyCharacter) {
    // &#1053; is Н, D0 9D in UTF-8, and &#1054; is О, D0 9E: the first byte agrees, so a
    // comparison that settled for it would match wrongly. The literals are split before b because
    // b is a hexadecimal digit and would be drawn into the escape before it.
    const struct {
        const char* name;
        const char* text;
        const char* from;
        const char* expected;  // with the value replaced by "X"
    } cases[] = {
        {"a Cyrillic letter", "<t>&#1053;асос-1</t><t a=\"Н&#x430;сос-1\"/>", "Насос-1", "<t>X</t><t a=\"X\"/>"},
        {"a letter beyond 16 bits", "<t>a&#x1F600;b a\xF0\x9F\x98\x80" "b</t>", "a\xF0\x9F\x98\x80" "b", "<t>X X</t>"},
        {"a letter sharing a first byte", "<t>&#1054;x Оx</t>", "Нx", "<t>&#1054;x Оx</t>"},
        {"a whole attribute value", "<i Tag=\"&#1053;1\" Tag2='Н&#49;'/>", "Н1", "<i Tag=\"X\" Tag2='X'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name selects the mode, so renaming that row or adding another for whole values
        // means changing this comparison too.
        const TXmlPlaces places{std::string_view(c.name) == "a whole attribute value", QString()};
        EXPECT_EQ(Rewritten(QString::fromUtf8(c.text), {{QString::fromUtf8(c.from), QStringLiteral("X")}}, places),
                  QString::fromUtf8(c.expected));
    }
    // A value that is no Unicode text matches nothing, not even the replacement character.
    const QString lone(QChar(0xD800));
    EXPECT_EQ(Rewritten(QStringLiteral("<t>\uFFFD</t>"), {{lone, QStringLiteral("X")}}, {}), QStringLiteral("<t>\uFFFD</t>"));
    EXPECT_FALSE(XmlContains("<t>\xEF\xBF\xBD</t>", lone));
}

// Only the attribute named, and every change in one pass.
TEST(XmlText, ChangesTheValuesOfOneAttributeAtOnce) {
    const QString text = QStringLiteral("<i Tag=\"A\" SubTag=\"A\"/><i Tag='B' x=\"B\"/><!-- Tag=\"A\" --><i Tag=\"AB\"/>");
    bool replaced = false;
    // The changes form a chain, A to B and B to C. The first Tag must end as B: applied one after
    // the other, the second change would pick up the new B and make it C. SubTag and x hold the
    // same values under other names, the comment is no tag, and AB is not the whole value A, so
    // these stay.
    const QString result = Rewritten(text, {{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}},
                                     {true, QStringLiteral("Tag")}, &replaced);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(result, QStringLiteral("<i Tag=\"B\" SubTag=\"A\"/><i Tag='C' x=\"B\"/><!-- Tag=\"A\" --><i Tag=\"AB\"/>"));
}
