// The five settings documents: templates, the edge cases of each file, and the settings check.

#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/map.h"
#include "documents/opcclient.h"
#include "documents/settings_files.h"
#include "documents/text_encoding.h"
#include "documents/virm2m.h"
#include "documents_test_util.h"

#include <QDirIterator>
#include <QFile>

using namespace documents_test;

namespace {

const QString kOwnServer = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");
const QString kDaCategory = QStringLiteral("63D5F432-CFE4-11D1-B2C8-0060083BA1FB");

// Loads a file with the loader its name calls for and returns the loaded document.
TXMLDocumentPtr LoadByName(const QString& Path) {
    // The comparison is exact, letter case included, so callers have to keep a file's own name for
    // it to reach the right loader.
    const QString name = QFileInfo(Path).fileName();
    if (name == QStringLiteral("opcclient.conf"))
        return LoadOpcClientDocument(Path).OwnerDocument();
    if (name == QStringLiteral("hwlayer.conf"))
        return LoadHwLayerDocument(Path).OwnerDocument();
    if (name == QStringLiteral("virm2m.conf"))
        return LoadVirm2mDocument(Path).OwnerDocument();
    if (name == QStringLiteral("iprslayer.conf"))
        return LoadIprsLayerDocument(Path).OwnerDocument();
    // Any name not listed above is taken for a map; there is no error for an unknown one.
    return LoadMapDocument(Path).OwnerDocument();
}

}  // namespace

// Reads the templates through the typed accessors, which ties the element and attribute names in
// the code to those in the shipped files. A change to a template's values has to be repeated here.
TEST(SettingsTemplates, LoadWithTheirValues) {
    opcclient::TXMLOpcclientType opc = LoadOpcClientDocument(Template("opcclient.conf"));
    EXPECT_EQ(opc.OnlineTimeout(), 5);
    ASSERT_EQ(opc.opc_da_server_list().Count(), 1);
    opcclient::TXMLServerType server = opc.opc_da_server_list().server(0);
    EXPECT_EQ(server.host(), QStringLiteral("localhost"));
    EXPECT_EQ(server.catid(), kDaCategory);
    EXPECT_EQ(server.clsid(), kOwnServer);
    EXPECT_EQ(server.enabled(), 1);
    EXPECT_EQ(server.authInfo(), QString());
    // XML() gives the element on one line, with attributes in document order and an empty element
    // closed in place. The empty authInfo is still there, though its text reads as an empty
    // string.
    EXPECT_EQ(server.XML(), QStringLiteral("<server host=\"localhost\" catid=\"%1\" clsid=\"%2\" enabled=\"1\"><authInfo/></server>")
                                .arg(kDaCategory, kOwnServer));

    EXPECT_EQ(LoadHwLayerDocument(Template("hwlayer.conf")).OPCLayer().Count(), 0);

    virm2m::TXMLConfigurationType virm = LoadVirm2mDocument(Template("virm2m.conf"));
    EXPECT_EQ(virm.Count(), 0);
    EXPECT_EQ(virm.version(), QStringLiteral("1.1"));

    iprslayer::TXMLConfigurationType iprs = LoadIprsLayerDocument(Template("iprslayer.conf"));
    EXPECT_EQ(iprs.Settings().Version(), 1);
    EXPECT_EQ(iprs.Settings().Driver().ID(), QStringLiteral("74CEA1A0-A903-4CE3-A78C-69A78C9B1167"));
    EXPECT_EQ(iprs.Settings().Driver().Version(), 1);
    EXPECT_EQ(iprs.Device().Count(), 0);

    TDocFolder folder;
    QFile mapTemplate(Template("map.conf"));
    ASSERT_TRUE(mapTemplate.open(QIODevice::ReadOnly));
    // The map template holds "%s" where the view's identifier goes. It is filled in as decoded
    // text and encoded again, since a replacement on the raw bytes would depend on the encoding.
    QString mapText = DecodeText(mapTemplate.readAll(), kTemplateFormat, mapTemplate.fileName());
    const QString mapPath = folder.Path(QStringLiteral("map.conf"));
    testing_support::WriteBytes(mapPath, EncodeText(mapText.replace(QStringLiteral("%s"), QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF")),
                                                    kTemplateFormat, mapPath));
    map::TXMLContainerType view = LoadMapDocument(mapPath).Container();
    EXPECT_EQ(view.id(), QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    EXPECT_EQ(view.title(), QStringLiteral("Безымянный"));
    EXPECT_EQ(view.backgroundColor(), QStringLiteral("#ffcc00"));
    // Asks the tree itself: a pugixml node that doesn't exist converts to false, so this shows
    // that the template has no Grid element at all.
    EXPECT_FALSE(view.Node().child("Grid"));
    EXPECT_EQ(view.Object().Count(), 0);
    EXPECT_EQ(view.Container().Count(), 0);
}

// Loading and saving an unchanged template gives back its bytes: the saved layout is the
// template's own, so round trips never drift.
TEST(SettingsTemplates, SaveUnchangedGivesTheSameBytes) {
    for (const char* name : {"opcclient.conf", "hwlayer.conf", "virm2m.conf", "iprslayer.conf", "map.conf"}) {
        SCOPED_TRACE(name);
        TDocFolder folder;
        const QString copy = folder.Path(QString::fromLatin1(name));
        LoadByName(Template(name))->SaveToFile(copy);
        // Comparing bytes covers the encoding, the mark, the line breaks and the indents together,
        // which a comparison of parsed values would miss.
        EXPECT_EQ(testing_support::ReadBytes(copy), testing_support::ReadBytes(Template(name)));
    }
}

// Every settings file of the sample workstations loads, and saving it twice gives the same bytes.
TEST(SettingsTemplates, SamplesSurviveSaveAndReload) {
    QDirIterator it(QStringLiteral(LUVERT_EXAMPLES_DIR), {QStringLiteral("*.conf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Counted so that a folder without samples shows up as a skipped test and not as a pass that
    // compared nothing.
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        TDocFolder folder;
        const QString first = folder.Path(QStringLiteral("1_") + it.fileName());
        // The second copy keeps the sample's own name because LoadByName picks the loader by it;
        // the first, with "1_" in front, is never loaded.
        const QString second = folder.Path(it.fileName());
        TXMLDocumentPtr doc = LoadByName(path);
        doc->SaveToFile(first);
        QFile::copy(first, second);
        LoadByName(second)->SaveToFile(second);
        // The second save is held against the first and not against the sample, whose layout may
        // differ from the one the program writes. What matters is that saving settles after one
        // pass.
        EXPECT_EQ(testing_support::ReadBytes(second), testing_support::ReadBytes(first));
        EXPECT_EQ(DetectTextFormat(testing_support::ReadBytes(first)), doc->Format());
        ++files;
    }
    if (files == 0)
        GTEST_SKIP() << "no sample settings yet";
}

TEST(OpcClientDocument, EdgeCases) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("opcclient.conf"), QStringLiteral(
        "<opcclient OnlineTimeout=\"x\"><opc_da_server_list><server enabled=\"вкл\"/><note/>"
        "<server host=\"h2\" enabled=\"\"/></opc_da_server_list></opcclient>"));
    opcclient::TXMLOpcclientType root = LoadOpcClientDocument(path);
    // Loading doesn't look at values: a file with a bad number loads, and the error comes only
    // when that value is read.
    EXPECT_FALSE(ErrorOf([&] { root.OnlineTimeout(); }).isEmpty());
    opcclient::TXMLOpc_da_server_listType list = root.opc_da_server_list();
    // Servers are counted and indexed among themselves. The note element between the two is passed
    // over, so index 1 is "h2", the third child.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.server(0).host(), QString());
    EXPECT_EQ(list.server(1).host(), QStringLiteral("h2"));
    // The message for an unreadable number quotes the value found, while the one for an empty
    // value, having nothing to quote, names the attribute.
    EXPECT_TRUE(ErrorOf([&] { list.server(0).enabled(); }).contains(QStringLiteral("«вкл»")));
    EXPECT_TRUE(ErrorOf([&] { list.server(1).enabled(); }).contains(QStringLiteral("«enabled»")));

    // Without a server list, reading finds no server and adds nothing; a new server creates the list.
    const QString bare = folder.Write(QStringLiteral("opcclient.conf"), QStringLiteral("<opcclient OnlineTimeout=\"5\"/>"));
    opcclient::TXMLOpcclientType added = LoadOpcClientDocument(bare);
    EXPECT_EQ(added.opc_da_server_list().Count(), 0);
    EXPECT_EQ(added.XML(), QStringLiteral("<opcclient OnlineTimeout=\"5\"/>"));
    // Add has to make the missing list element first and then the server in it; the attributes
    // then appear in the order they are set.
    opcclient::TXMLServerType server = added.opc_da_server_list().Add();
    server.Sethost(QStringLiteral("localhost"));
    server.Setcatid(kDaCategory);
    server.Setclsid(kOwnServer);
    server.Setenabled(1);
    EXPECT_EQ(added.XML(), QStringLiteral("<opcclient OnlineTimeout=\"5\"><opc_da_server_list><server host=\"localhost\" "
                                          "catid=\"%1\" clsid=\"%2\" enabled=\"1\"/></opc_da_server_list></opcclient>")
                               .arg(kDaCategory, kOwnServer));
    EXPECT_EQ(testing_support::ReadLines(bare), Strings({"<opcclient OnlineTimeout=\"5\"/>"}));  // the file is untouched

    // The other template's root is Configuration and not opcclient, and the loader refuses it for
    // that.
    EXPECT_FALSE(ErrorOf([&] { LoadOpcClientDocument(Template("hwlayer.conf")); }).isEmpty());
}

TEST(HwLayerDocument, EdgeCases) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("hwlayer.conf"), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Configuration Version=\"1\">\n\t<OPCLayer>\n"
        "\t\t<Item ID=\"1\" Tag=\"K1\"><Class>33B80C00-DEB0-41F2-B995-76942AE8FF19</Class></Item>\n"
        "\t\t<Group/>\n"
        "\t\t<Item ID=\"2\" Tag=\"K2\"/>\n"
        "\t\t<Item ID=\"3\" Tag=\"K3\"><Class>A</Class><ControllerType>X</ControllerType></Item>\n"
        "\t</OPCLayer>\n</Configuration>\n"));
    hwlayer::TXMLConfigurationType root = LoadHwLayerDocument(path);
    hwlayer::TXMLOPCLayerType layer = root.OPCLayer();
    // Group stands between the items and isn't counted, so Item(1) is K2.
    ASSERT_EQ(layer.Count(), 3);
    EXPECT_EQ(layer.Item(0).Class(), QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19"));
    EXPECT_EQ(layer.Item(1).Class(), QString());  // and the read adds no Class

    // The conversion into a network controller writes the class and the controller type.
    layer.Item(0).SetClass(QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43"));
    layer.Item(0).SetControllerType(QStringLiteral("VIRM2M"));
    // Remove returns the index the item had. Taking the last item first leaves the lower indexes
    // as they were; after index 0 goes too, K2 moves from 1 to 0.
    EXPECT_EQ(layer.Remove(layer.Item(2)), 2);
    EXPECT_EQ(layer.Remove(layer.Item(0)), 0);
    EXPECT_EQ(layer.Count(), 1);
    EXPECT_EQ(layer.Item(0).Tag(), QStringLiteral("K2"));
    root.OwnerDocument()->SaveToFile(path);
    // The removed items leave no blank lines behind, and the undeclared Group keeps its place
    // before the item that remains.
    EXPECT_EQ(testing_support::ReadLines(path),
              Strings({"<?xml version=\"1.0\" encoding=\"utf-16\"?>", "<Configuration Version=\"1\">", "\t<OPCLayer>",
                           "\t\t<Group/>", "\t\t<Item ID=\"2\" Tag=\"K2\"/>",
                           "\t</OPCLayer>", "</Configuration>"}));

    // The controller file has the same root name: it loads, and has no OPCLayer, nor gets one by reading.
    hwlayer::TXMLConfigurationType other = LoadHwLayerDocument(Template("virm2m.conf"));
    EXPECT_EQ(other.OPCLayer().Count(), 0);
    EXPECT_FALSE(other.Node().child("OPCLayer"));
}

TEST(Virm2mDocument, EdgeCases) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("virm2m.conf"), QStringLiteral(
        "<Configuration version=\"1.1\">"
        "<Controller ID=\"1\"><Name>K1</Name><IP>10.0.0.1</IP><LuvertBaseID>12</LuvertBaseID>"
        "<Lines><line mode=\"2\" filter=\"f\" ignore_subdevice_settings=\"true\"/><x/><line mode=\"\"/></Lines></Controller>"
        "<Controller ID=\"2\"><Name>K2</Name></Controller>"
        "<Controller ID=\"3\"><Name>K3</Name><LuvertBaseID>сорок</LuvertBaseID></Controller>"
        "</Configuration>"));
    virm2m::TXMLConfigurationType root = LoadVirm2mDocument(path);
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root.Controller(0).LuvertBaseID(), 12);
    // The x element between the lines isn't a line, so line(1) is the one with the empty mode.
    EXPECT_EQ(root.Controller(0).Lines().Count(), 2);
    EXPECT_EQ(root.Controller(0).Lines().line(0).mode(), 2);
    EXPECT_EQ(root.Controller(0).Lines().line(0).ignore_subdevice_settings(), QStringLiteral("true"));
    // An empty mode is an error and isn't read as 0.
    EXPECT_FALSE(ErrorOf([&] { root.Controller(0).Lines().line(1).mode(); }).isEmpty());

    // A missing element is an error that names the element. The failed read must not create it
    // either, which the unchanged XML below shows.
    const QString missing = ErrorOf([&] { root.Controller(1).LuvertBaseID(); });
    EXPECT_TRUE(missing.contains(QStringLiteral("«LuvertBaseID»"))) << missing.toStdString();
    EXPECT_EQ(root.Controller(1).XML(), QStringLiteral("<Controller ID=\"2\"><Name>K2</Name></Controller>"));
    EXPECT_TRUE(ErrorOf([&] { root.Controller(2).LuvertBaseID(); }).contains(QStringLiteral("«сорок»")));
    // Setting a number replaces text that couldn't be read as one, so a controller with a bad
    // value can be repaired through the accessor.
    root.Controller(2).SetLuvertBaseID(40);
    EXPECT_EQ(root.Controller(2).LuvertBaseID(), 40);

    // Controllers behind the removed one move up: K2 goes from index 1 to 0. An index kept from
    // before a removal would point at another controller.
    EXPECT_EQ(root.Remove(root.Controller(0)), 0);
    EXPECT_EQ(root.Controller(0).Name(), QStringLiteral("K2"));

    // The hardware layer file has the same root name and shows no controllers.
    EXPECT_EQ(LoadVirm2mDocument(Template("hwlayer.conf")).Count(), 0);
}

TEST(IprsLayerDocument, EdgeCases) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("iprslayer.conf"), QStringLiteral(
        "<Configuration>"
        "<Device Name=\"G1\" DeviceIP=\"10.0.0.5\" DeviceNumber=\"3\"><Class>C</Class>"
        "<Device Name=\"G1.1\"/><Item ID=\"i1\"><ChannelID>4</ChannelID><Item ID=\"i1.1\"/></Item><Item ID=\"i2\"/>"
        "<Address>1</Address></Device>"
        "<Device Name=\"G2\"/>"
        "</Configuration>"));
    iprslayer::TXMLConfigurationType root = LoadIprsLayerDocument(path);
    // No Settings: reading its version fails and adds no Settings.
    EXPECT_FALSE(ErrorOf([&] { root.Settings().Version(); }).isEmpty());
    // A Settings element added by the read would follow the devices and be the last child. The
    // std::string makes this a comparison of text, as two char pointers would be compared by
    // address.
    EXPECT_EQ(root.Node().last_child().name(), std::string("Device"));

    iprslayer::TXMLDeviceTypeList devices = root.Device();
    ASSERT_EQ(devices.Count(), 2);  // the nested device is its parent's
    iprslayer::TXMLDeviceType g1 = devices.Device(0);
    EXPECT_EQ(g1.Name(), QStringLiteral("G1"));
    EXPECT_EQ(g1.DeviceIP(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(g1.DeviceNumber(), 3);
    EXPECT_EQ(g1.Device().Count(), 1);
    EXPECT_EQ(g1.Device().Device(0).Name(), QStringLiteral("G1.1"));
    // Only direct children count: i1.1 lies inside i1 and is reached through it. On a device
    // Item() gives a list, on an item it gives the single nested item.
    EXPECT_EQ(g1.Item().Count(), 2);
    EXPECT_EQ(g1.Item().Item(0).ChannelID(), 4);
    EXPECT_EQ(g1.Item().Item(0).Item().ID(), QStringLiteral("i1.1"));
    EXPECT_EQ(g1.Address(), QStringLiteral("1"));
    // The device has no such element, and reading it fails instead of giving a default.
    EXPECT_FALSE(ErrorOf([&] { g1.InterfaceUART(); }).isEmpty());

    // Add appends after every child of the root.
    devices.Add().SetName(QStringLiteral("G3"));
    EXPECT_EQ(root.Node().last_child().attribute("Name").value(), std::string("G3"));
    // The list is asked for again from the root and holds the added device, so Add changed the
    // document itself and not a copy of the list.
    EXPECT_EQ(root.Device().Count(), 3);

    // All three files have a Configuration root, so the loader accepts the other two and simply
    // finds no devices in them.
    for (const char* other : {"hwlayer.conf", "virm2m.conf"})
        EXPECT_EQ(LoadIprsLayerDocument(Template(other)).Device().Count(), 0) << other;
}

TEST(MapDocument, EdgeCases) {
    TDocFolder folder;
    const QString path = folder.Write(QStringLiteral("map.conf"), QStringLiteral(
        "<Configuration><Container id=\"R\" title=\"Карта\"><Grid snap=\"8\"/>"
        "<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\"><AttachedView>V</AttachedView><Attached>true</Attached>"
        "<Rect x=\"32\" y=\"192\" Width=\"208\" Height=\"96\"/><Pen width=\"2\" color=\"#000000\"/>"
        "<Font color=\"#ff0000\"><Height>-12</Height><Weight>700</Weight></Font>"
        "<Notification rows=\"1\" cols=\"2\"><Pen/><Brush color=\"#fafafa\"/><Delta2 x=\"-17\" y=\"-70.7\"/></Notification>"
        "<Points><Point x=\"1\" y=\"2\"/><Point x=\"3\" y=\"4\"/></Points>"
        "<Object type=\"inner\"/></Object>"
        "</Container></Configuration>"));
    map::TXMLContainerType view = LoadMapDocument(path).Container();
    EXPECT_EQ(view.Grid().snap(), QStringLiteral("8"));
    EXPECT_EQ(view.Container().Count(), 0);
    ASSERT_EQ(view.Object().Count(), 1);
    map::TXMLObjectType object = view.Object().Object(0);
    EXPECT_EQ(object.AttachedView(), QStringLiteral("V"));
    EXPECT_EQ(object.Rect().Height(), 96);
    // The font's Height comes back as text, sign included, while its Weight is a number; the same
    // holds for the Delta2 coordinates, where "-70.7" keeps its fraction.
    EXPECT_EQ(object.Font().Height(), QStringLiteral("-12"));
    EXPECT_EQ(object.Font().Weight(), 700);
    EXPECT_EQ(object.Pen().width(), 2);
    EXPECT_EQ(object.Pen().color(), QStringLiteral("#000000"));
    // Inside a Notification, Pen is read as text, unlike the object's own Pen with its width and
    // color.
    EXPECT_EQ(object.Notification().Pen(), QString());
    EXPECT_EQ(object.Notification().Brush().color(), QStringLiteral("#fafafa"));
    EXPECT_EQ(object.Notification().Delta2().x(), QStringLiteral("-17"));
    EXPECT_EQ(object.Notification().Delta2().y(), QStringLiteral("-70.7"));
    EXPECT_EQ(object.Points().Count(), 2);
    EXPECT_EQ(object.Points().Point(1).y(), 4);
    // Objects nest, and each list shows one level: the view counts one object, and the inner one
    // belongs to that object.
    EXPECT_EQ(object.Object().Count(), 1);
    EXPECT_EQ(object.Object().Object(0).Type(), QStringLiteral("inner"));
    // Undeclared elements stay where they are.
    EXPECT_TRUE(object.XML().contains(QStringLiteral("<Attached>true</Attached>")));
    // A view's text shows the tags of everything inside it.
    map::TXMLContainerType added = view.Container().Insert(0);
    added.Setid(QStringLiteral("N"));
    added.Object().Add().SetTag(QStringLiteral("DA.[10.0.0.12{C}].K1"));
    EXPECT_TRUE(view.XML().contains(QStringLiteral("DA.[10.0.0.1")));
    EXPECT_EQ(view.Container().Count(), 1);
}

TEST(SettingsFileCheck, LoadsWithTheLoaderOfItsKind) {
    struct TCase {
        TSettingsKind Kind;
        const char* Text;
        bool Loads;
    };
    // The failing cases are of two sorts: a well-formed text with the wrong root, and a text that
    // is no XML document, with an unclosed root or with two of them. A bare root with nothing in
    // it is enough to load.
    const TCase cases[] = {
        {TSettingsKind::OpcClient, "<opcclient/>", true},
        {TSettingsKind::OpcClient, "<Configuration/>", false},
        {TSettingsKind::HwLayer, "<Configuration><OPCLayer/></Configuration>", true},
        {TSettingsKind::Virm2m, "<Configuration>", false},
        {TSettingsKind::IprsLayer, "<Other/>", false},
        {TSettingsKind::Map, "<Configuration><Container id=\"x\"/></Configuration>", true},
        {TSettingsKind::Map, "<Configuration/><Configuration/>", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TDocFolder folder;
        // The name settings.conf belongs to none of the kinds, so the loader can be chosen only by
        // the kind passed in. The path must also turn up in the message when loading fails.
        const QString path = folder.Write(QStringLiteral("settings.conf"), QString::fromLatin1(c.Text));
        if (c.Loads)
            EXPECT_NO_THROW(CheckSettingsFileLoads(path, c.Kind));
        else
            EXPECT_TRUE(ErrorOf([&] { CheckSettingsFileLoads(path, c.Kind); }).contains(path));
        // The streamed validator agrees with the loader on the root and on well-formedness.
        if (c.Loads)
            EXPECT_NO_THROW(CheckSettingsFileIsXml(path, c.Kind));
    }
}
