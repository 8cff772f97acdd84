// The writer of the document layer: the saved line layout, escaping, encodings, an element's markup.

#include "documents/hwlayer.h"
#include "documents/map.h"
#include "documents/text_encoding.h"
#include "documents/virm2m.h"
#include "documents/xml_escape.h"
#include "documents/xml_node.h"
#include "documents_test_util.h"

using namespace documents_test;

// The source is indented with two blanks and ends its lines with a line feed, while the expected
// text has tabs and CRLF, so the layout comes from the writer and not from the file. Mixed stays
// on one line because a break or tab between its parts would become part of its text. An element
// with neither text nor children shrinks to the short form, as Empty does.
TEST(XmlDocument, SavedTextEscapesAndKeepsEverything) {
    // Declaration, comments, instructions, doctype, CDATA, mixed content, entities and line
    // breaks in text all survive a save; attributes escape & < > " as entities.
    const QString source = QStringLiteral(
        "<?xml version='1.0' encoding=\"utf-16\"?>\n"
        "<!-- head -->\n"
        "<!DOCTYPE Configuration>\n"
        "<Configuration>\n"
        "  <?app keep?>\n"
        "  <Item Tag='a&amp;&lt;&gt;&quot;b' Tab='x&#9;y&#10;z'><Label>Линия 1\nЛиния 2</Label>"
        "<Mixed>один <b>два</b> три</Mixed><Data><![CDATA[<raw>]]></Data><Empty></Empty></Item>\n"
        "</Configuration>\n");
    TXMLDocumentPtr doc = ParseText(source);
    const QString saved = doc->SaveToText();
    EXPECT_EQ(saved, QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
        "<!-- head -->\r\n"
        "<!DOCTYPE Configuration>\r\n"
        "<Configuration>\r\n"
        "\t<?app keep?>\r\n"
        "\t<Item Tag=\"a&amp;&lt;&gt;&quot;b\" Tab=\"x&#9;y&#10;z\">\r\n"
        "\t\t<Label>Линия 1\r\nЛиния 2</Label>\r\n"
        "\t\t<Mixed>один <b>два</b> три</Mixed>\r\n"
        "\t\t<Data><![CDATA[<raw>]]></Data>\r\n"
        "\t\t<Empty/>\r\n"
        "\t</Item>\r\n"
        "</Configuration>\r\n"));
    // Saved text reads back as the same document.
    EXPECT_EQ(ParseText(saved)->SaveToText(), saved);
    const TXMLDocumentPtr reread = ParseText(saved);  // the nodes live as long as it does
    const pugi::xml_node item = reread->Document().document_element().child("Item");
    // A parser turns a raw tab or line feed inside an attribute into a blank, so the value comes
    // back as x, tab, y, line feed, z just because the writer stored both as character references.
    EXPECT_EQ(std::string(item.attribute("Tab").value()), "x\ty\nz");
    // Text needs no such reference: the CRLF written inside Label is read back as a single line
    // feed, which leaves the value in memory equal to the source's.
    EXPECT_EQ(std::string(item.child_value("Label")), "Линия 1\nЛиния 2");
}

// One name with markup characters, both kinds of quote, a tab and a control character goes into an
// attribute and into a child element, because XmlEscaped has a separate mode for each of the two
// places.
TEST(XmlDocument, SavedValuesAreWhatTheRenamesSearchFor) {
    // The renames find a name in a saved file by escaping it: the writer must write it the same way.
    const QString name = QStringLiteral("A&B <\"1\"> 'x'\t\x02");
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("hwlayer.conf"), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Configuration><N/></Configuration>\n"));
    TXMLDocumentPtr doc = TXMLDocument::Load(path);
    TProbe root(doc, doc->Root("Configuration"));
    root.SetAttrText("Tag", name);
    root.SetChildText("N", name);
    doc->SaveToFile(path);
    const QString saved = testing_support::ReadLines(path).join(u'\n');
    // The search text includes the quotes here, and the surrounding tags below, so a value that is
    // escaped differently at either end or has extra characters around it does not match.
    EXPECT_TRUE(saved.contains(QStringLiteral("Tag=\"") + XmlEscaped(name, TXmlEscape::Attr) + u'"')) << saved.toStdString();
    EXPECT_TRUE(saved.contains(u'>' + XmlEscaped(name, TXmlEscape::Text) + QStringLiteral("</N>"))) << saved.toStdString();
}

// XML() leaves out the blanks and line breaks between elements, the spaces around the equals sign
// and the single quotes of the source. The Cyrillic letter stays a plain character, and the quote
// inside the value stays an entity because the attribute is now enclosed in double quotes.
TEST(XmlDocument, XmlOfAnElementIsOneLine) {
    TProbe root = RootOf(QStringLiteral("<r>\n  <a  x = 'Щ&quot;'>\n    <b/>\n    <c>t</c>\n  </a>\n</r>"));
    EXPECT_EQ(root.XML(), QStringLiteral("<r><a x=\"Щ&quot;\"><b/><c>t</c></a></r>"));
}

// Each case goes through a full round: write the file in one format, load it, change a tag, save
// it and compare. The declaration names the encoding "x", which fits none of the cases, so the
// format has to be recognised without its help, and the save must keep the declaration as it was.
TEST(XmlDocument, EncodingAndMarkSurviveSaving) {
    struct TCase {
        const char* Name;
        TTextFormat Format;
    };
    // The flag beside the encoding tells whether the file starts with a byte-order mark. UTF-16 LE
    // and UTF-8 come both with and without one, since a save must neither add nor drop it.
    const TCase cases[] = {
        {"UTF-16 BE", {TEncoding::Utf16BE, true}},
        {"UTF-16 LE", {TEncoding::Utf16LE, true}},
        {"UTF-16 LE без метки", {TEncoding::Utf16LE, false}},
        {"Windows-1251", {TEncoding::Windows1251, false}},
        {"UTF-8", {TEncoding::Utf8, true}},
        {"UTF-8 без метки", {TEncoding::Utf8, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDocFolder folder;
        const QString path = folder.Write(QStringLiteral("hwlayer.conf"),
                                          QStringLiteral("<?xml version=\"1.0\" encoding=\"x\"?>\n<Configuration>\n"
                                                         "\t<OPCLayer>\n\t\t<Item Tag=\"Котёл\"/>\n\t</OPCLayer>\n"
                                                         "</Configuration>\n"),
                                          c.Format);
        hwlayer::TXMLConfigurationType root = LoadHwLayerDocument(path);
        EXPECT_EQ(root.OwnerDocument()->Format(), c.Format);
        EXPECT_EQ(root.OPCLayer().Item(0).Tag(), QStringLiteral("Котёл"));
        // The new tag uses characters that Windows-1251 also has, № included, so the same value
        // can be saved in every format of the table.
        root.OPCLayer().Item(0).SetTag(QStringLiteral("Насос №2"));
        root.OwnerDocument()->SaveToFile(path);
        const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"x\"?>\r\n<Configuration>\r\n"
                                                "\t<OPCLayer>\r\n\t\t<Item Tag=\"Насос №2\"/>\r\n\t</OPCLayer>\r\n"
                                                "</Configuration>\r\n");
        // Bytes are compared instead of decoded text, so a wrong encoding, a missing or added mark
        // and a bare line feed all show up.
        EXPECT_EQ(testing_support::ReadBytes(path), EncodeText(expected, c.Format, path));
    }
}

TEST(XmlDocument, Windows1251CannotTakeEveryCharacter) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("hwlayer.conf"), QStringLiteral("<Configuration Name=\"Котёл\"/>"),
                                      {TEncoding::Windows1251, false});
    hwlayer::TXMLConfigurationType root = LoadHwLayerDocument(path);
    // This character has no code in Windows-1251. The change itself succeeds, as it touches the
    // document in memory; the save is what has to fail.
    root.OPCLayer().Add().SetTag(QStringLiteral("漢"));
    const QByteArray before = testing_support::ReadBytes(path);
    EXPECT_TRUE(ErrorOf([&] { root.OwnerDocument()->SaveToFile(path); }).contains(path));
    // A failed save must leave the old file whole, so the text has to be found unencodable before
    // the target is overwritten.
    EXPECT_EQ(testing_support::ReadBytes(path), before);
}

// The loaded root holds nothing but a line break, so every tab in the expected lines comes from
// the writer. The child elements stand in the order in which the setters were called.
TEST(XmlDocument, SavingAlwaysIndentsAddedElements) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("virm2m.conf"), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Configuration version=\"1.1\">\n</Configuration>\n"));
    virm2m::TXMLConfigurationType root = LoadVirm2mDocument(path);
    virm2m::TXMLControllerType controller = root.Add();
    controller.SetID(QStringLiteral("{1}"));
    controller.SetName(QStringLiteral("K1"));
    controller.SetIP(QStringLiteral("10.0.0.1"));
    controller.SetLuvertBaseID(7);
    controller.SetVIRM4_8(1);
    root.OwnerDocument()->SaveToFile(path);
    EXPECT_EQ(testing_support::ReadLines(path),
              Strings({"<?xml version=\"1.0\" encoding=\"utf-16\"?>", "<Configuration version=\"1.1\">",
                           "\t<Controller ID=\"{1}\">", "\t\t<Name>K1</Name>", "\t\t<IP>10.0.0.1</IP>",
                           "\t\t<LuvertBaseID>7</LuvertBaseID>", "\t\t<VIRM4_8>1</VIRM4_8>", "\t</Controller>",
                           "</Configuration>"}));
}

// The source is a single line without breaks, so each line break checked below was put there by
// the writer.
TEST(XmlDocument, MapKeepsItsLineLayout) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("map.conf"), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?><Configuration><Container id=\"R\" title=\"Корень\">"
        "<Object type=\"t\"><Tag>DA.[h{c}].K1</Tag></Object>"
        "<Container title=\"A\" id=\"A\"><Container id=\"A1\"/><Container id=\"A2\"><Grid/></Container></Container>"
        "<Container id=\"B\"><Container id=\"B1\"></Container></Container></Container></Configuration>"));
    map::TXMLConfigurationType root = LoadMapDocument(path);
    // A view that loses its last nested view is still written over two lines.
    map::TXMLContainerType b = root.Container().Container().Container(1);
    EXPECT_EQ(b.Container().Remove(b.Container().Container(0)), 0);
    root.OwnerDocument()->SaveToFile(path);

    const QStringList lines = testing_support::ReadLines(path);
    // An assertion that ends the test, because the checks below index the first three lines and
    // the last but one.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>"));
    EXPECT_EQ(lines[1], QStringLiteral("<Configuration>"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\t<Container id=\"R\"")));
    EXPECT_EQ(lines.last(), QStringLiteral("</Configuration>"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("\t</Container>"));
    QStringList startTags;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // A closing tag does not count here, since "</Container" does not contain "<Container".
        // Two start tags on one line would mean that a nested view was not moved to its own line.
        EXPECT_LE(line.count(QStringLiteral("<Container")), 1) << line.toStdString();
        if (trimmed.startsWith(QStringLiteral("<Container"))) {
            EXPECT_TRUE(trimmed.contains(QStringLiteral("id=\""))) << line.toStdString();
            // This covers A1, which is empty in the source, and B, which became empty above: a
            // view gets a separate closing tag even without content.
            EXPECT_FALSE(trimmed.endsWith(QStringLiteral("/>"))) << line.toStdString();
            EXPECT_FALSE(trimmed.contains(QStringLiteral("</"))) << line.toStdString();
            // Takes the text between the first and second quote: the start tag of A1 gives "A1".
            // View A begins with its title, which equals its id, so the list reads as ids. B1 is
            // missing from it because it was removed.
            startTags << trimmed.section(u'"', 1, 1);
        }
    }
    EXPECT_EQ(startTags, Strings({"R", "A", "A1", "A2", "B"}));  // first attribute of each start tag

    // With every view and object gone, the root view still spans two lines before the last one.
    map::TXMLConfigurationType again = LoadMapDocument(path);
    // The file saved above is loaded again, so this also shows that the written layout reads back
    // before the view is emptied.
    again.Container().Container().Clear();
    again.Container().Object().Clear();
    again.OwnerDocument()->SaveToFile(path);
    EXPECT_EQ(testing_support::ReadLines(path),
              Strings({"<?xml version=\"1.0\" encoding=\"utf-16\"?>", "<Configuration>",
                           "\t<Container id=\"R\" title=\"Корень\">", "\t</Container>", "</Configuration>"}));
}
