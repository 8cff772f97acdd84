/*
 * Tests the server half of a merge on real files in a temporary folder, from reading both sides'
 * devices to the joined result files. Prepare writes both workstations and runs the settings
 * check, ui.OnControllers plays the person choosing devices, and MergeServer runs the merge; the
 * tests then read the result files, the map's working copy, the protocol and the tags to keep.
 * Three server files are involved, hwlayer.conf, virm2m.conf and iprslayer.conf, and one device
 * can have entries in two of them. Many tests end by checking that the input folders are
 * unchanged.
 */
#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/merge_error.h"
#include "documents/virm2m.h"
#include "run/merge_run.h"
#include "server_merge/server_merge.h"
#include "test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {


// The class of the Item that is a side's own controller. The inventory gives it the address
// localhost and the number 0, and the source's one is turned into kVirm when it is carried over.
const QString kLocal = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
// The class of an Item that has its address and number in virm2m.conf, in the Controller with the
// same ID and name.
const QString kVirm = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");
// A class that is neither of the two above: such an Item is listed without an address and with the
// number -1.
const QString kPlain = QStringLiteral("6F2D6A10-1C1B-4E4B-9C44-0A1B2C3D4E5F");
// The server part of a tag that reads from the source's own server. Both the host and the class in
// braces count: localhost with another class is another server, as the rename and narrowing tests
// check.
const QString kPrefix = QStringLiteral("DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}].");
const QString kRemote = QStringLiteral("DA.[10.0.0.5{033F0AB1-400A-48EC-AADE-10FC6E3AB8CC}].");
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>");

// Fixture text is written escaped, the way any XML writer would.
QString Esc(const QString& s) {
    QString out = s;
    // The ampersand has to be replaced first. Done later, it would also hit the ampersands of the
    // entities just written, and a "less than" sign would come out escaped twice.
    out.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"));
    return out;
}

// A null ID writes no ID attribute, while an empty one writes an empty attribute. The two are
// separate cases for the merge, which must rename both kinds of Item.
struct TItem {
    QString ID, Tag, Class;  // Class null: no Class element
};
// The number is kept as text so that a test can write one that is no number, such as "abc", or one
// with blanks around it, such as " 7 ".
struct TController {
    QString ID, Name, IP;
    QString BaseID;  // null: no LuvertBaseID element
};
// Hides the inventory's global TDevice inside this namespace, which is why Inventory below has to
// write ::TDevice.
struct TDevice {
    QString ID, Name, IP;
};

// One side's server settings. A default one still gives three well-formed files, only without
// devices, and that is how the tests build an empty source or destination.
struct TServer {
    QList<TItem> Items;
    QList<TController> Controllers;
    QList<TDevice> Devices;
    bool HasIprs = true;
    QString IprsVersion = QStringLiteral("1");  // null: Settings without Version
    QString HwVersion = QStringLiteral("1");
    QString VirmVersion = QStringLiteral("1.1");
    QHash<QString, QString> Nested;  // a concentrator's ID -> the name of a Device inside it
};

// Writes one side's files from the description. Names, tags and IDs are escaped here, so the tests
// give them raw; classes, addresses, numbers and versions go in as they are and must hold no
// markup.
void WriteServer(const QString& folder, const TServer& s) {
    QStringList hw{kDecl, QStringLiteral("<Configuration Version=\"%1\">").arg(s.HwVersion), QStringLiteral("\t<OPCLayer>")};
    for (const TItem& i : s.Items)
        hw << (i.ID.isNull() ? QStringLiteral("\t\t<Item Type=\"2\" Tag=\"%1\">").arg(Esc(i.Tag))  // no ID at all
                             : QStringLiteral("\t\t<Item ID=\"%1\" Type=\"2\" Tag=\"%2\">").arg(Esc(i.ID), Esc(i.Tag)))
           << (i.Class.isNull() ? QString() : QStringLiteral("\t\t\t<Class>%1</Class>").arg(i.Class))
           << QStringLiteral("\t\t</Item>");
    hw << QStringLiteral("\t</OPCLayer>") << QStringLiteral("</Configuration>");
    WriteLines(folder + QStringLiteral("hwlayer.conf"), hw);

    // The version attribute of virm2m.conf is written in lower case, unlike the one of
    // hwlayer.conf. Attribute names are case-sensitive, so the reading side of a test has to use
    // the matching spelling.
    QStringList virm{kDecl, QStringLiteral("<Configuration version=\"%1\">").arg(s.VirmVersion)};
    for (const TController& c : s.Controllers) {
        virm << QStringLiteral("\t<Controller ID=\"%1\">").arg(Esc(c.ID))
             << QStringLiteral("\t\t<Name>%1</Name>").arg(Esc(c.Name)) << QStringLiteral("\t\t<IP>%1</IP>").arg(c.IP);
        if (!c.BaseID.isNull())
            virm << QStringLiteral("\t\t<LuvertBaseID>%1</LuvertBaseID>").arg(c.BaseID);
        // VIRM4_8 is 0 in each Controller written here, so a 1 in a result can only come from the
        // conversion of the local controller.
        virm << QStringLiteral("\t\t<VIRM4_8>0</VIRM4_8>") << QStringLiteral("\t\t<Lines>")
             << QStringLiteral("\t\t\t<line mode=\"1\" filter=\"\" ignore_subdevice_settings=\"0\"/>")
             << QStringLiteral("\t\t</Lines>") << QStringLiteral("\t</Controller>");
    }
    virm << QStringLiteral("</Configuration>");
    WriteLines(folder + QStringLiteral("virm2m.conf"), virm);

    // The file is just not written. One that an earlier call left in the same folder would stay,
    // so a test must not switch from having it to not having it on one root.
    if (!s.HasIprs)
        return;
    QStringList iprs{kDecl, QStringLiteral("<Configuration>"),
                     s.IprsVersion.isNull() ? QStringLiteral("\t<Settings>")
                                            : QStringLiteral("\t<Settings Version=\"%1\">").arg(s.IprsVersion),
                     QStringLiteral("\t\t<Driver ID=\"74CEA1A0-A903-4CE3-A78C-69A78C9B1167\" Version=\"1\"/>"),
                     QStringLiteral("\t</Settings>")};
    for (const TDevice& d : s.Devices) {
        iprs << QStringLiteral("\t<Device ID=\"%1\" Tag=\"t\" DeviceNumber=\"1\" InterfaceUART=\"0\" Name=\"%2\" DeviceIP=\"%3\">")
                    .arg(Esc(d.ID), Esc(d.Name), d.IP)
             << QStringLiteral("\t\t<Class>5E3A</Class>")
             << QStringLiteral("\t\t<Item ID=\"ch\" Tag=\"k\" DeviceNumber=\"0\" InterfaceUART=\"0\">")
             << QStringLiteral("\t\t\t<Class>C</Class>") << QStringLiteral("\t\t</Item>")
             << QStringLiteral("\t\t<Address>1</Address>");
        // The nested Device sits inside a concentrator and is no device of its own to choose. It
        // may carry the name of a top-level one, which is how a rename that reaches too far is
        // caught.
        if (s.Nested.contains(d.ID))
            iprs << QStringLiteral("\t\t<Device ID=\"n-%1\" Tag=\"t\" DeviceNumber=\"2\" InterfaceUART=\"0\" Name=\"%2\" DeviceIP=\"\"/>")
                        .arg(Esc(d.ID), Esc(s.Nested.value(d.ID)));
        iprs << QStringLiteral("\t</Device>");
    }
    iprs << QStringLiteral("</Configuration>");
    WriteLines(folder + QStringLiteral("iprslayer.conf"), iprs);
}

// A source map whose views show one tag per device, names escaped as in any map.
QStringList MapLines(const QStringList& devices) {
    QStringList lines{kDecl, QStringLiteral("<Configuration>"),
                      QStringLiteral("\t<Container id=\"R\" title=\"Карта\" backgroundColor=\"#ffcc00\">")};
    // The text is escaped for an element, where a quote may stand raw, so the quotes that Esc
    // replaced are put back. C"D is therefore written as it is, while the ampersand in A&B is
    // written as an entity.
    for (const QString& d : devices)
        lines << QStringLiteral("\t\t<Object type=\"T\"><Tag>%1%2.Value</Tag></Object>").arg(kPrefix, Esc(d).replace(QStringLiteral("&quot;"), QStringLiteral("\"")));
    lines << QStringLiteral("\t</Container>") << QStringLiteral("</Configuration>");
    return lines;
}

// Result documents read as "ID:Tag" and the like, with plain reads.
QString Attr(pugi::xml_node n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }
// A missing child reads as the same empty text as an empty one. Tests that must tell the two apart
// ask for the child node itself.
QString Text(pugi::xml_node n, const char* name) { return QString::fromUtf8(n.child(name).text().get()); }

// Lists the Items directly under OPCLayer in file order, so a comparison checks the order of the
// joined devices too. An Item without an ID and one with an empty ID both read as ":Tag".
QStringList ItemsOf(const QString& file) {
    QStringList out;
    const auto document = LoadHwLayerDocument(file);  // the nodes live as long as it does
    const pugi::xml_node layer = document.Node().child("OPCLayer");
    for (pugi::xml_node i = layer.child("Item"); i; i = i.next_sibling("Item"))
        out << Attr(i, "ID") + u':' + Attr(i, "Tag");
    return out;
}

// Gives ID, name, address and number joined by colons, in file order. The number is the text as it
// stands in the file, blanks included, and a Controller without one ends in a bare colon.
QStringList ControllersOf(const QString& file) {
    QStringList out;
    const auto document = LoadVirm2mDocument(file);
    const pugi::xml_node root = document.Node();
    for (pugi::xml_node c = root.child("Controller"); c; c = c.next_sibling("Controller"))
        out << QStringList{Attr(c, "ID"), Text(c, "Name"), Text(c, "IP"), Text(c, "LuvertBaseID")}.join(u':');
    return out;
}

// Walks only the Devices directly under the root. One nested in a concentrator does not appear, so
// a test about nesting has to look it up by itself.
QStringList DevicesOf(const QString& file) {
    QStringList out;
    const auto document = LoadIprsLayerDocument(file);
    const pugi::xml_node root = document.Node();
    for (pugi::xml_node d = root.child("Device"); d; d = d.next_sibling("Device"))
        out << Attr(d, "ID") + u':' + Attr(d, "Name");
    return out;
}

// One text for a whole inventory, each device as name, address, number and GUID. Comparing it
// checks the order and the fields at once; a concentrator shows up with an empty GUID.
QString Inventory(const TInventory& list) {
    QStringList out;
    for (const ::TDevice& e : list)
        out << QStringLiteral("%1|%2|%3|%4").arg(e.Name, e.IP).arg(e.BaseID).arg(e.GUID);
    return out.join(QStringLiteral(", "));
}

// The offer of the source device with the present name (the first, when the name repeats).
TOfferedController& OfferOf(TControllerChoice& choice, const QString& presentName) {
    for (TOfferedController& offer : choice.Source)
        if (offer.Name == presentName)
            return offer;
    // The failure does not stop the test, so the caller still needs a reference that stays valid.
    // The static offer serves for that; edits to it reach no real offer.
    ADD_FAILURE() << "no offer for " << presentName.toStdString();
    static TOfferedController none;
    return none;
}

class ServerMergeTest : public ::testing::Test {
protected:
    TTempRoot root;
    TFakeUi ui;
    // Built on ui, so it has to be declared after it.
    TMergeRun run{ui};
    // The source map's tags to keep, as the SCADA side hands them on, and as the server side
    // leaves them.
    TKeptTags tags;
    // Path and bytes of the input files, taken at the end of Prepare and compared by
    // ExpectInputsUnchanged.
    QMap<QString, QByteArray> destBefore, sourceBefore;

    QString DestServer(const QString& name) const { return root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server) + name); }
    QString SourceServer(const QString& name) const { return root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Server) + name); }
    // The result folder already holds a copy of the destination's files after Prepare, so the
    // presence of a file here does not show that the merge wrote it.
    QString Result(const QString& name) const { return root.Path(TWorkspace::ResultSubfolder(TSubsystem::Server) + name); }
    // The working copy in the source's SCADA folder. The server merge writes renamed tags into
    // this file and not into map.conf.
    QString MapCopy() const { return root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.tmp")); }

    // Both workstations, the settings check (which makes the result a copy of the destination),
    // and the source map's working copy as the SCADA side leaves it; sourceMap, when given, is the
    // source's map.
    void Prepare(const TServer& dest, const TServer& source, const QStringList& mapDevices = {},
                 const QStringList& sourceMap = {}) {
        // Tests may call Prepare again on the same root for a further case. The files are
        // overwritten, the run starts anew, and the snapshots are taken afresh.
        WriteServer(root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server)), dest);
        WriteServer(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Server)), source);
        for (const QString& folder : {TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada), TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada)}) {
            WriteLines(root.Path(folder + QStringLiteral("map.conf")), MapLines(mapDevices));
            WriteLines(root.Path(folder + QStringLiteral("opcclient.conf")), {kDecl, QStringLiteral("<opcclient/>")});
        }
        // Replaces only the source's map; the destination keeps the one made from mapDevices.
        if (!sourceMap.isEmpty())
            WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")), sourceMap);
        // A missing concentrator file makes the settings check ask a question. Yes is queued
        // beforehand, and the run then goes on without concentrators.
        if (!dest.HasIprs || !source.HasIprs)
            ui.Answers << true;
        run.Start(root.Root(), {});
        run.RunSettingsCheck();
        // Drops what the settings check reported, so that the tests can compare the complete
        // protocol and message list of the server side alone.
        ui.Protocol.clear();
        ui.Messages.clear();
        WriteLines(MapCopy(), sourceMap.isEmpty() ? MapLines(mapDevices) : sourceMap);
        // Taken last, after the writes above, so that a later difference can only come from the
        // merge.
        destBefore = Snapshot(root.Path(TWorkspace::SideFolder(TSide::Destination)));
        sourceBefore = SourceInputs();
    }

    // The server side as the run calls it, after a SCADA side that found the source reading from
    // its own server.
    void MergeServer() {
        // The findings have to be in place before RunServerMerge, since they stand in for the
        // SCADA step that comes before it in a run. Tests set tags before calling this and read
        // the narrowed value from it afterwards.
        run.Findings.SourceUsesOwnServer = true;
        run.Findings.Scada.Tags = tags;
        run.RunServerMerge();
        // Read without a check, so the run has to have filled in its server findings, even for a
        // source without devices. If RunServerMerge throws, this line is not reached and tags
        // keeps its earlier value.
        tags = run.Findings.Server->Tags;
    }

    QMap<QString, QByteArray> SourceInputs() const {
        QMap<QString, QByteArray> files = Snapshot(root.Path(QStringLiteral("Откуда")));
        // The map's working copy lies inside the source folder but is meant to change, so it is
        // taken out of the comparison.
        files.remove(QStringLiteral("Scada/Settings/map.tmp"));
        return files;
    }

    // The comparison covers whole folders, so a file that was added or removed fails it just as a
    // changed one does. A server working copy left in the source folder would be noticed here as
    // well.
    void ExpectInputsUnchanged() {
        EXPECT_EQ(Snapshot(root.Path(TWorkspace::SideFolder(TSide::Destination))), destBefore);
        EXPECT_EQ(SourceInputs(), sourceBefore);
    }

    void ExpectNoServerWorkingCopies() {
        for (const char* name : {"hwlayer.tmp", "virm2m.tmp", "iprslayer.tmp"})
            EXPECT_FALSE(QFileInfo::exists(SourceServer(QString::fromLatin1(name)))) << name;
    }

    // Returns the message of the merge error, or a null string when the step did not throw. Other
    // exceptions are not caught and fail the test.
    QString Error(const std::function<void()>& step) {
        try {
            step();
            return QString();
        } catch (const EMergeError& e) {
            return e.Message();
        }
    }
};

// --- Inventory -----------------------------------------------------------------------------------

TEST_F(ServerMergeTest, InventoriesListDevicesInTheirOrderAndLogWhatTheyMeet) {
    TServer side;
    // Only A and L stay where hwlayer.conf has them. B and C are claimed by Controllers and move
    // behind, in the order of virm2m.conf, which gives A, L, C, B. On the source side the local
    // controller is also moved to the front: L, A, C, B.
    side.Items = {{QStringLiteral("g-a"), QStringLiteral("A"), kPlain},
                  {QStringLiteral("g-b"), QStringLiteral("B"), kVirm},
                  {QStringLiteral("g-l"), QStringLiteral("L"), kLocal},
                  {QStringLiteral("g-c"), QStringLiteral("C"), kVirm}};
    // C without a number, an unknown controller, B with a number that is none.
    side.Controllers = {{QStringLiteral("g-c"), QStringLiteral("C"), QStringLiteral("10.0.0.3"), QString()},
                        {QStringLiteral("g-x"), QStringLiteral("X"), QStringLiteral("10.9.9.9"), QStringLiteral("4")},
                        {QStringLiteral("g-b"), QStringLiteral("B"), QStringLiteral("10.0.0.2"), QStringLiteral("abc")}};
    TServer dest = side;
    // The two sides differ in the version of their concentrator file: a number here, and no
    // Version at all in the source, which the protocol reports as unknown.
    dest.IprsVersion = QStringLiteral("3");
    dest.Devices = {{QStringLiteral("i-1"), QStringLiteral("D1"), QStringLiteral("10.0.0.50")}};
    TServer source = side;
    source.IprsVersion = QString();
    source.Devices = {{QStringLiteral("i-2"), QStringLiteral("S1"), QStringLiteral("10.0.1.50")},
                      {QStringLiteral("i-3"), QStringLiteral("S2"), QString()}};
    Prepare(dest, source);

    const QString unknown = QStringLiteral("В hwalyer нет записи о ВИРМ: 10.9.9.9 (игнорируем)");
    // Neither Controller has a usable number: C has none and B has "abc". The inventory numbers
    // them 1 and 2 in the order of virm2m.conf, and the unknown X with its 4 takes no part.
    const QString controllers = QStringLiteral("C|10.0.0.3|1|g-c, B|10.0.0.2|2|g-b");
    const struct {
        // When set, the concentrators are missing from both lists, and the protocol has no line
        // about the version of their file.
        bool ignoreGlorIp;
        QString dest, source;
        QStringList protocol;
    } cases[] = {
        {false,
         QStringLiteral("A||-1|g-a, L|localhost|0|g-l, ") + controllers + QStringLiteral(", D1|10.0.0.50|-1|"),
         QStringLiteral("L|localhost|0|g-l, A||-1|g-a, ") + controllers + QStringLiteral(", S1|10.0.1.50|-1|, S2||-1|"),
         {QStringLiteral("Анализ конфигурации OPC-сервера [КУДА] ..."), unknown,
          QStringLiteral("Версия файла ГЛОР-IP8(4): 3"), QStringLiteral("Анализ конфигурации OPC-сервера [ОТКУДА] ..."),
          unknown, QStringLiteral("Версия файла ГЛОР-IP8(4): неизвестна или пустой файл")}},
        {true,
         QStringLiteral("A||-1|g-a, L|localhost|0|g-l, ") + controllers,
         QStringLiteral("L|localhost|0|g-l, A||-1|g-a, ") + controllers,
         {QStringLiteral("Анализ конфигурации OPC-сервера [КУДА] ..."), unknown,
          QStringLiteral("Анализ конфигурации OPC-сервера [ОТКУДА] ..."), unknown}},
    };
    for (const auto& c : cases) {
        ui.Protocol.clear();
        const TWorkspace files(root.Root());
        TServerMerge merge(ui, files, c.ignoreGlorIp);
        // The destination is read first so that the flag can be checked between the two calls. It
        // has a local controller of its own, which must not count as the source's.
        merge.ReadInventory(TSide::Destination);
        EXPECT_FALSE(merge.SourceHasLocalController) << "the destination's local controller is no source's";
        merge.ReadInventory(TSide::Source);
        EXPECT_EQ(Inventory(merge.DestInventory), c.dest) << c.ignoreGlorIp;
        EXPECT_EQ(Inventory(merge.SourceInventory), c.source) << c.ignoreGlorIp;
        EXPECT_TRUE(merge.SourceHasLocalController);
        EXPECT_EQ(ui.Protocol, c.protocol) << c.ignoreGlorIp;
    }
    ExpectInputsUnchanged();
}

TEST_F(ServerMergeTest, ASourceWithoutDevicesEndsTheServerSideQuietly) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-a"), QStringLiteral("A"), kPlain}};
    Prepare(dest, TServer{});
    // Taken after Prepare, when the result is already a copy of the destination. Equality
    // afterwards means that the merge left that copy alone.
    const QMap<QString, QByteArray> resultBefore = Snapshot(root.Path(TWorkspace::ResultFolderName()));
    MergeServer();
    EXPECT_EQ(ui.Protocol, (QStringList{QStringLiteral("Анализ конфигурации OPC-сервера [КУДА] ..."),
                                        QStringLiteral("Версия файла ГЛОР-IP8(4): 1"),
                                        QStringLiteral("Анализ конфигурации OPC-сервера [ОТКУДА] ..."),
                                        QStringLiteral("Версия файла ГЛОР-IP8(4): 1"),
                                        QStringLiteral("В конфигурации ОРС-сервера [ОТКУДА] не зарегистрировано ни одного контроллера")}));
    EXPECT_EQ(ui.ControllerDialogShown, 0);
    EXPECT_EQ(Snapshot(root.Path(TWorkspace::ResultFolderName())), resultBefore);
    ExpectNoServerWorkingCopies();
}

// --- The whole server side -------------------------------------------------------------------------

class FullMergeTest : public ServerMergeTest {
protected:
    // The two sides are built to collide in several ways: the names K1 and Конц1, the IDs g-da and
    // i-d1, and the number 1. K10 is there to show that renaming K1 does not touch a longer name.
    void SetUp() override {
        TServer dest;
        dest.Items = {{QStringLiteral("g-da"), QStringLiteral("DA"), kPlain},
                      {QStringLiteral("g-dk1"), QStringLiteral("K1"), kVirm}};
        dest.Controllers = {{QStringLiteral("g-dk1"), QStringLiteral("K1"), QStringLiteral("10.0.0.1"), QStringLiteral("1")}};
        dest.Devices = {{QStringLiteral("i-d1"), QStringLiteral("Конц1"), QStringLiteral("10.0.0.50")}};
        TServer source;
        source.Items = {{QStringLiteral("g-k1"), QStringLiteral("K1"), kVirm},
                        {QStringLiteral("g-da"), QStringLiteral("P"), kPlain},  // an ID the destination has
                        {QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal},
                        {QStringLiteral("g-k10"), QStringLiteral("K10"), kVirm},
                        {QStringLiteral("g-left"), QStringLiteral("Left"), kPlain}};
        source.Controllers = {{QStringLiteral("g-k10"), QStringLiteral("K10"), QStringLiteral("10.0.1.10"), QStringLiteral("5")},
                              {QStringLiteral("g-k1"), QStringLiteral("K1"), QStringLiteral("10.0.1.1"), QStringLiteral("1")}};
        source.Devices = {{QStringLiteral("i-d1"), QStringLiteral("Конц1"), QStringLiteral("10.0.1.50")},
                          {QStringLiteral("i-s2"), QStringLiteral("Конц2"), QStringLiteral("10.0.1.51")}};
        Prepare(dest, source,
                {QStringLiteral("Местный"), QStringLiteral("P"), QStringLiteral("Left"), QStringLiteral("K1"),
                 QStringLiteral("K10"), QStringLiteral("Конц1"), QStringLiteral("Конц2")});
        tags.Prefixes = {kRemote, kPrefix};
        // The answer to the question for the address of the source's server PC, which is asked
        // because its local controller is carried over.
        ui.InputAnswer = QStringLiteral("10.1.1.1");
    }
};

TEST_F(FullMergeTest, CarriesTheChosenDevicesUnderTheirNewNames) {
    ui.OnControllers = [](TControllerChoice& t) {
        // The proposals as the person sees them.
        const QStringList names{QStringLiteral("ВИРМ-8(4) - 1"), QStringLiteral("P"), QStringLiteral("Left"),
                                QStringLiteral("K10"), QStringLiteral("K1 - 1"), QStringLiteral("Конц1 - 1"),
                                QStringLiteral("Конц2")};
        // The destination's K1 holds 1. The local controller counts up from 0, finds 1 taken and
        // gets 2; K10 keeps its free 5; the source's K1 starts at 1, finds 2 given away and gets
        // 3. The devices without a number keep -1.
        const QList<int> numbers{2, -1, -1, 5, 3, -1, -1};
        for (int K = 0; K < names.size(); ++K) {
            EXPECT_EQ(t.Source[K].NewName, names[K]) << K;
            EXPECT_EQ(t.Source[K].NewID, numbers[K]) << K;
        }
        // One device is left out and one gets a name other than the proposed one, so both kinds of
        // edit are followed through the files, the map and the tags to keep.
        OfferOf(t, QStringLiteral("Left")).Transfer = false;
        OfferOf(t, QStringLiteral("P")).NewName = QStringLiteral("P2");
        return true;
    };
    MergeServer();

    const QString mapCopy = MapCopy();
    const QString hw = SourceServer(QStringLiteral("hwlayer.tmp"));
    const QString virm = SourceServer(QStringLiteral("virm2m.tmp"));
    const QString iprs = SourceServer(QStringLiteral("iprslayer.tmp"));
    // The whole protocol is compared, so the order of the steps is fixed here: the map is changed
    // first, then the source's working copies, then the files are joined, and the working copies
    // go last. K10, Left and Конц2 have no rename line, since their names do not change or they
    // are not carried. A repeated ID or number gives a warning and does not stop the merge.
    EXPECT_EQ(ui.Protocol,
              (QStringList{QStringLiteral("Анализ конфигурации OPC-сервера [КУДА] ..."),
                           QStringLiteral("Версия файла ГЛОР-IP8(4): 1"),
                           QStringLiteral("Анализ конфигурации OPC-сервера [ОТКУДА] ..."),
                           QStringLiteral("Версия файла ГЛОР-IP8(4): 1"),
                           QStringLiteral("Внесение изменений в конфигурацию SCADA [ОТКУДА] ..."),
                           QStringLiteral("Вношу изменения в файл: ") + mapCopy,
                           QStringLiteral("].Местный. --> ].ВИРМ-8(4) - 1."),
                           QStringLiteral("].P. --> ].P2."),
                           QStringLiteral("].K1. --> ].K1 - 1."),
                           QStringLiteral("].Конц1. --> ].Конц1 - 1."),
                           QStringLiteral("Ok"),
                           QStringLiteral("Внесение изменений в конфигурацию OPC-сервера [ОТКУДА] ..."),
                           QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]: 10.1.1.1"),
                           QStringLiteral("Вношу изменения в файл: ") + hw,
                           QStringLiteral("Tag=\"Местный\" --> Tag=\"ВИРМ-8(4) - 1\""),
                           QStringLiteral("Tag=\"P\" --> Tag=\"P2\""),
                           QStringLiteral("Tag=\"K1\" --> Tag=\"K1 - 1\""),
                           QStringLiteral("Вношу изменения в файл: ") + virm,
                           QStringLiteral(">Местный< --> >ВИРМ-8(4) - 1<"),
                           QStringLiteral(">K1< --> >K1 - 1<"),
                           QStringLiteral("Вношу изменения в файл: ") + iprs,
                           QStringLiteral("Name=\"Конц1\" --> Name=\"Конц1 - 1\""),
                           QStringLiteral("Ok"),
                           QStringLiteral("Склеиваем файлы: hwlayer.conf"),
                           QStringLiteral("Внимание: устройство P2 переносится с ID g-da, который уже есть в [КУДА] (hwlayer.conf)"),
                           QStringLiteral("Склеиваем файлы: virm2m.conf"),
                           QStringLiteral("Внимание: контроллер K1 - 1 переносится с LuvertBaseID 1, который уже есть в [КУДА] (virm2m.conf)"),
                           QStringLiteral("Склеиваем файлы: iprslayer.conf"),
                           QStringLiteral("Внимание: устройство Конц1 - 1 переносится с ID i-d1, который уже есть в [КУДА] (iprslayer.conf)"),
                           QStringLiteral("Ok"),
                           QStringLiteral("Удаляем tmp-файлы"),
                           QStringLiteral("Ok")}));
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]")});

    // Destination devices first, then the chosen source devices in source order; K10 keeps its name.
    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))),
              (QStringList{QStringLiteral("g-da:DA"), QStringLiteral("g-dk1:K1"), QStringLiteral("g-k1:K1 - 1"),
                           QStringLiteral("g-da:P2"), QStringLiteral("g-l:ВИРМ-8(4) - 1"), QStringLiteral("g-k10:K10")}));
    // K1 was offered the number 3 but arrives with its old 1: a Controller that already exists
    // keeps the LuvertBaseID it has. Only the converted local controller takes its proposed
    // number, here 2, and its new Controller comes last.
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))),
              (QStringList{QStringLiteral("g-dk1:K1:10.0.0.1:1"), QStringLiteral("g-k10:K10:10.0.1.10:5"),
                           QStringLiteral("g-k1:K1 - 1:10.0.1.1:1"), QStringLiteral("g-l:ВИРМ-8(4) - 1:10.1.1.1:2")}));
    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))),
              (QStringList{QStringLiteral("i-d1:Конц1"), QStringLiteral("i-d1:Конц1 - 1"), QStringLiteral("i-s2:Конц2")}));

    // The converted local controller: its Item and its new Controller with children in order.
    const auto hwlayerResult = LoadHwLayerDocument(Result(QStringLiteral("hwlayer.conf")));
    const pugi::xml_node layer = hwlayerResult.Node().child("OPCLayer");
    const pugi::xml_node local = layer.find_child_by_attribute("Item", "ID", "g-l");
    EXPECT_EQ(Text(local, "Class"), kVirm);
    EXPECT_EQ(Text(local, "ControllerType"), QStringLiteral("VIRM2M"));
    const auto virm2mResult = LoadVirm2mDocument(Result(QStringLiteral("virm2m.conf")));
    const pugi::xml_node added = virm2mResult.Node().find_child_by_attribute("Controller", "ID", "g-l");
    // Collects every child of the new Controller and not just the expected ones, so an extra
    // element or another order would fail the comparison.
    QStringList children;
    for (pugi::xml_node child = added.first_child(); child; child = child.next_sibling())
        children << QString::fromUtf8(child.name()) + u'=' + QString::fromUtf8(child.text().get());
    EXPECT_EQ(children, (QStringList{QStringLiteral("Name=ВИРМ-8(4) - 1"), QStringLiteral("IP=10.1.1.1"),
                                     QStringLiteral("LuvertBaseID=2"), QStringLiteral("VIRM4_8=1")}));

    // The map's tags follow; the device left out changes the tags to keep.
    EXPECT_EQ(ReadLines(mapCopy),
              MapLines({QStringLiteral("ВИРМ-8(4) - 1"), QStringLiteral("P2"), QStringLiteral("Left"), QStringLiteral("K1 - 1"),
                        QStringLiteral("K10"), QStringLiteral("Конц1 - 1"), QStringLiteral("Конц2")}));
    EXPECT_TRUE(tags.Restricted);
    // The prefix of the own server is replaced by one prefix for each carried device, in the order
    // of the offers and behind the other servers. Each ends in a dot, because without it a prefix
    // for K1 would also match the tags of K10.
    EXPECT_EQ(tags.Prefixes, (QStringList{kRemote, kPrefix + QStringLiteral("ВИРМ-8(4) - 1."),
                                          kPrefix + QStringLiteral("P2."), kPrefix + QStringLiteral("K10."),
                                          kPrefix + QStringLiteral("K1 - 1."), kPrefix + QStringLiteral("Конц1 - 1."),
                                          kPrefix + QStringLiteral("Конц2.")}));
    ExpectNoServerWorkingCopies();
    ExpectInputsUnchanged();
}

TEST_F(FullMergeTest, AbortWritesNoServerFile) {
    ui.OnControllers = [](TControllerChoice&) { return false; };
    // Both snapshots are taken before the merge: the dialog comes before the first write, so an
    // abort there must leave the result and the map's working copy exactly as Prepare made them.
    const QMap<QString, QByteArray> resultBefore = Snapshot(root.Path(TWorkspace::ResultFolderName()));
    const QStringList mapBefore = ReadLines(MapCopy());
    EXPECT_EQ(Error([&] { MergeServer(); }), QStringLiteral("Прервано пользователем"));
    EXPECT_EQ(Snapshot(root.Path(TWorkspace::ResultFolderName())), resultBefore);
    EXPECT_EQ(ReadLines(MapCopy()), mapBefore);
    EXPECT_FALSE(tags.Restricted);
    ExpectNoServerWorkingCopies();
    ExpectInputsUnchanged();
}

TEST_F(ServerMergeTest, AnEmptyDestinationTakesTheWorkingCopiesWhole) {
    TServer dest;  // empty OPCLayer, no Controller, no Device
    TServer source;
    // These versions differ from the defaults the destination is written with, so the version
    // found in a result tells whose file it was made from.
    source.HwVersion = QStringLiteral("7");
    source.VirmVersion = QStringLiteral("2.0");
    source.IprsVersion = QStringLiteral("4");
    source.Items = {{QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal},
                    {QStringLiteral("g-k"), QStringLiteral("K"), kVirm}};
    source.Controllers = {{QStringLiteral("g-k"), QStringLiteral("K"), QStringLiteral("10.0.0.2"), QStringLiteral("3")}};
    source.Devices = {{QStringLiteral("i-1"), QStringLiteral("Конц"), QStringLiteral("10.0.0.9")}};
    Prepare(dest, source);
    // The local controller stays behind: no address is asked, its Item goes.
    ui.OnControllers = [](TControllerChoice& t) {
        // Offer 0 is the local controller, since the source's inventory puts an unclaimed one
        // first.
        t.Source[0].Transfer = false;
        return true;
    };
    MergeServer();

    EXPECT_TRUE(ui.Messages.isEmpty());
    const auto hw = LoadHwLayerDocument(Result(QStringLiteral("hwlayer.conf")));
    EXPECT_EQ(Attr(hw.Node(), "Version"), QStringLiteral("7"));
    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))), QStringList{QStringLiteral("g-k:K")});
    EXPECT_EQ(Attr(LoadVirm2mDocument(Result(QStringLiteral("virm2m.conf"))).Node(), "version"), QStringLiteral("2.0"));
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))), QStringList{QStringLiteral("g-k:K:10.0.0.2:3")});
    EXPECT_EQ(LoadIprsLayerDocument(Result(QStringLiteral("iprslayer.conf"))).Settings().Version(), 4);
    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))), QStringList{QStringLiteral("i-1:Конц")});
    ExpectNoServerWorkingCopies();
    ExpectInputsUnchanged();
}

TEST_F(ServerMergeTest, WithoutConcentratorsTheIprsLayerIsLeftAlone) {
    TServer dest;
    dest.HasIprs = false;
    dest.Items = {{QStringLiteral("g-d"), QStringLiteral("K1"), kVirm}};
    dest.Controllers = {{QStringLiteral("g-d"), QStringLiteral("K1"), QStringLiteral("10.0.0.1"), QStringLiteral("1")}};
    TServer source;
    source.Items = {{QStringLiteral("g-s"), QStringLiteral("K1"), kVirm}};
    source.Controllers = {{QStringLiteral("g-s"), QStringLiteral("K1"), QStringLiteral("10.0.1.1"), QStringLiteral("7")}};
    source.Devices = {{QStringLiteral("i-1"), QStringLiteral("Конц"), QStringLiteral("10.0.0.9")}};
    Prepare(dest, source, {QStringLiteral("K1")});
    // The test rests on this: the destination has no concentrator file, Prepare answered yes to
    // the question about it, and the run must now be skipping concentrators. Without that the
    // checks below would test something else.
    ASSERT_TRUE(run.Findings.SkipConcentrators);
    // A stray working copy of the concentrator file is neither written nor deleted.
    WriteLines(SourceServer(QStringLiteral("iprslayer.tmp")), {QStringLiteral("stray")});
    // Counted inside the callback, since the choice is only at hand there. The source does have a
    // concentrator, so 1 shows that it was held back.
    qsizetype offers = 0;
    ui.OnControllers = [&offers](TControllerChoice& t) {
        offers = t.Source.size();
        return true;
    };
    MergeServer();

    EXPECT_EQ(offers, 1) << "no concentrator device is offered";
    EXPECT_EQ(ui.Protocol,
              (QStringList{QStringLiteral("Анализ конфигурации OPC-сервера [КУДА] ..."),
                           QStringLiteral("Анализ конфигурации OPC-сервера [ОТКУДА] ..."),
                           QStringLiteral("Внесение изменений в конфигурацию SCADA [ОТКУДА] ..."),
                           QStringLiteral("Вношу изменения в файл: ") + MapCopy(),
                           QStringLiteral("].K1. --> ].K1 - 1."),
                           QStringLiteral("Ok"),
                           QStringLiteral("Внесение изменений в конфигурацию OPC-сервера [ОТКУДА] ..."),
                           QStringLiteral("Вношу изменения в файл: ") + SourceServer(QStringLiteral("hwlayer.tmp")),
                           QStringLiteral("Tag=\"K1\" --> Tag=\"K1 - 1\""),
                           QStringLiteral("Вношу изменения в файл: ") + SourceServer(QStringLiteral("virm2m.tmp")),
                           QStringLiteral(">K1< --> >K1 - 1<"),
                           QStringLiteral("Склеиваем файлы: hwlayer.conf"),
                           QStringLiteral("Склеиваем файлы: virm2m.conf"),
                           QStringLiteral("Ok"),
                           QStringLiteral("Удаляем tmp-файлы"),
                           QStringLiteral("Ok")}));
    // The stray file is still there with its own content, so neither the step that writes working
    // copies nor the one that deletes them touched it.
    EXPECT_EQ(ReadLines(SourceServer(QStringLiteral("iprslayer.tmp"))), QStringList{QStringLiteral("stray")});
    EXPECT_FALSE(QFileInfo::exists(Result(QStringLiteral("iprslayer.conf"))));
    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))), (QStringList{QStringLiteral("g-d:K1"), QStringLiteral("g-s:K1 - 1")}));
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))),
              (QStringList{QStringLiteral("g-d:K1:10.0.0.1:1"), QStringLiteral("g-s:K1 - 1:10.0.1.1:7")}));
}

// --- Renames -----------------------------------------------------------------------------------------

TEST_F(ServerMergeTest, RenamesAreSimultaneousAndMatchWholeNames) {
    // The destination only has Z, so the new names cannot clash with it and the test is about the
    // renames alone.
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    source.Items = {{QStringLiteral("g-a"), QStringLiteral("A"), kVirm},
                    {QStringLiteral("g-b"), QStringLiteral("B"), kVirm},
                    {QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal},
                    {QStringLiteral("g-k1"), QStringLiteral("K1"), kPlain},  // a plain device of hwlayer.conf
                    {QStringLiteral("g-k10"), QStringLiteral("K10"), kPlain}};
    source.Controllers = {{QStringLiteral("g-a"), QStringLiteral("A"), QStringLiteral("10.0.0.1"), QStringLiteral("1")},
                          {QStringLiteral("g-b"), QStringLiteral("B"), QStringLiteral("10.0.0.2"), QStringLiteral("2")}};
    Prepare(dest, source,
            {QStringLiteral("Местный"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("K1"), QStringLiteral("K10")});
    tags.Prefixes = {kPrefix};
    // Each device takes the name of the next one: the converted local controller included.
    ui.OnControllers = [](TControllerChoice& t) {
        // The renames form a chain in which each new name is the old name of another device.
        // Applied one after the other, A would become B and then C; applied at once, the local
        // controller ends as A, A as B, and B as C.
        OfferOf(t, QStringLiteral("Местный")).NewName = QStringLiteral("A");
        OfferOf(t, QStringLiteral("A")).NewName = QStringLiteral("B");
        OfferOf(t, QStringLiteral("B")).NewName = QStringLiteral("C");
        OfferOf(t, QStringLiteral("K1")).NewName = QStringLiteral("K1 - 1");
        return true;
    };
    MergeServer();

    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))),
              (QStringList{QStringLiteral("g-z:Z"), QStringLiteral("g-a:B"), QStringLiteral("g-b:C"), QStringLiteral("g-l:A"),
                           QStringLiteral("g-k1:K1 - 1"), QStringLiteral("g-k10:K10")}));
    // The local controller counts up from 0, finds 1 held by A and 2 by B, and gets 3. Its address
    // is the default, as no answer was prepared for the question.
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))),
              (QStringList{QStringLiteral("g-a:B:10.0.0.1:1"), QStringLiteral("g-b:C:10.0.0.2:2"),
                           QStringLiteral("g-l:A:192.168.1.100:3")}));
    EXPECT_TRUE(ui.Protocol.contains(QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]: 192.168.1.100 (по умолчанию)")))
        << "a cancelled address box gives the default, and the protocol says so";
    // K10 is unchanged although it begins with K1, so the rename matched the whole name up to the
    // dot that follows it.
    EXPECT_EQ(ReadLines(MapCopy()), MapLines({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                              QStringLiteral("K1 - 1"), QStringLiteral("K10")}));
    // Every device carried over: the tags to keep stay as the SCADA side left them.
    EXPECT_EQ(tags.Prefixes, QStringList{kPrefix});
    EXPECT_FALSE(tags.Restricted);
    ExpectNoServerWorkingCopies();
    ExpectInputsUnchanged();
}

// The file that defines a device takes its new name, whatever its number or GUID, and in
// "virm2m.conf" only a controller's whole Name changes.
TEST_F(ServerMergeTest, RenamesReachTheFileThatDefinesTheDeviceAndOnlyItsName) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    dest.Controllers = {{QStringLiteral("g-z"), QStringLiteral("Z"), QStringLiteral("10.0.0.50"), QStringLiteral("7")}};
    dest.Devices = {{QStringLiteral("i-z"), QStringLiteral("Конц Z"), QString()}};
    TServer source;
    // The device is named "0" on purpose: the same text is also its LuvertBaseID and its VIRM4_8.
    // A rename that replaced the text wherever an element holds it would change those as well.
    source.Items = {{QStringLiteral("g-0"), QStringLiteral("0"), kVirm},
                    {QStringLiteral("g-n"), QStringLiteral("Минус"), kVirm},
                    {QString(), QStringLiteral("Без ID"), kPlain},
                    {QStringLiteral(""), QStringLiteral("Пустой ID"), kPlain}};
    // The numbers 0 and -5 look like the ones the inventory uses for the local controller and for
    // a device without a number. Both devices must still be renamed in virm2m.conf, and their
    // numbers must arrive as written.
    source.Controllers = {{QStringLiteral("g-0"), QStringLiteral("0"), QStringLiteral("10.0.0.1"), QStringLiteral("0")},
                          {QStringLiteral("g-n"), QStringLiteral("Минус"), QStringLiteral("10.0.0.2"), QStringLiteral("-5")}};
    source.Devices = {{QStringLiteral("i-c"), QStringLiteral("Конц"), QStringLiteral("10.0.0.9")}};
    const struct {
        QString present, renamed;
    } renames[] = {{QStringLiteral("0"), QStringLiteral("0 - 1")},
                   {QStringLiteral("Минус"), QStringLiteral("Минус - 1")},
                   {QStringLiteral("Без ID"), QStringLiteral("Без ID - 1")},
                   {QStringLiteral("Пустой ID"), QStringLiteral("Пустой ID - 1")},
                   {QStringLiteral("Конц"), QStringLiteral("Конц - 1")}};
    QStringList mapDevices;
    for (const auto& r : renames)
        mapDevices << r.present;
    Prepare(dest, source, mapDevices);
    ui.OnControllers = [&renames](TControllerChoice& t) {
        // Offers are found by their present names and not by position, so the test does not depend
        // on the order in which the inventory lists the devices.
        for (const auto& r : renames)
            OfferOf(t, r.present).NewName = r.renamed;
        return true;
    };
    MergeServer();

    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))),
              (QStringList{QStringLiteral("g-z:Z"), QStringLiteral("g-0:0 - 1"), QStringLiteral("g-n:Минус - 1"),
                           QStringLiteral(":Без ID - 1"), QStringLiteral(":Пустой ID - 1")}));
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))),
              (QStringList{QStringLiteral("g-z:Z:10.0.0.50:7"), QStringLiteral("g-0:0 - 1:10.0.0.1:0"),
                           QStringLiteral("g-n:Минус - 1:10.0.0.2:-5")}));
    const auto virm = LoadVirm2mDocument(Result(QStringLiteral("virm2m.conf")));
    // Any value but 0 would mean that the rename of the device "0" had reached this element too,
    // or that a device was taken for the local controller.
    for (pugi::xml_node c = virm.Node().child("Controller"); c; c = c.next_sibling("Controller"))
        EXPECT_EQ(Text(c, "VIRM4_8"), QStringLiteral("0")) << Attr(c, "ID").toStdString();
    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))),
              (QStringList{QStringLiteral("i-z:Конц Z"), QStringLiteral("i-c:Конц - 1")}));
    QStringList renamedDevices;
    for (const auto& r : renames)
        renamedDevices << r.renamed;
    EXPECT_EQ(ReadLines(MapCopy()), MapLines(renamedDevices));
    ExpectInputsUnchanged();
}

// The local controller's Item claimed by a Controller: the list puts it behind another device,
// yet the conversion takes its own row and turns that Controller into the networked one, whatever
// number it had; left behind, it converts nothing.
TEST_F(ServerMergeTest, TheConvertedLocalControllerTakesItsOwnRow) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    // Two numbers are tried for the Controller that claims the local Item: an ordinary 4, and 0,
    // which is also the number of a local controller that no Controller claims.
    for (const QString& baseID : {QStringLiteral("4"), QStringLiteral("0")}) {
        TServer source;
        source.Items = {{QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal}, {QStringLiteral("g-a"), QStringLiteral("A"), kVirm}};
        source.Controllers = {{QStringLiteral("g-a"), QStringLiteral("A"), QStringLiteral("10.0.0.1"), QStringLiteral("1")},
                              {QStringLiteral("g-l"), QStringLiteral("Местный"), QStringLiteral("10.0.0.7"), baseID}};
        for (const bool localTicked : {true, false}) {
            SCOPED_TRACE(baseID.toStdString() + (localTicked ? " ticked" : " left out"));
            Prepare(dest, source, {QStringLiteral("Местный"), QStringLiteral("A")});
            // Holds the number proposed in the dialog, so that the result is compared with what
            // was offered and not with a fixed value.
            int number = -1;
            ui.OnControllers = [localTicked, &number](TControllerChoice& t) {
                EXPECT_EQ(t.Source[0].Name, QStringLiteral("A"));  // the claimed local controller moved back
                // Both devices get new names, so a conversion that took the wrong row would show
                // up as A2 on the local controller's ID.
                OfferOf(t, QStringLiteral("A")).NewName = QStringLiteral("A2");
                OfferOf(t, QStringLiteral("Местный")).NewName = QStringLiteral("Л2");
                OfferOf(t, QStringLiteral("Местный")).Transfer = localTicked;
                number = OfferOf(t, QStringLiteral("Местный")).NewID;
                return true;
            };
            // The number of messages before the merge. It must not grow when the local controller
            // stays behind, since the address is needed for the conversion only.
            const int inputs = int(ui.Messages.size());
            MergeServer();

            const QStringList controllers = ControllersOf(Result(QStringLiteral("virm2m.conf")));
            if (localTicked) {
                // One Controller of that ID: the one that claimed it, with the new address and number.
                EXPECT_EQ(controllers, (QStringList{QStringLiteral("g-a:A2:10.0.0.1:1"),
                                                    QStringLiteral("g-l:Л2:192.168.1.100:%1").arg(number)}));
                const auto virm = LoadVirm2mDocument(Result(QStringLiteral("virm2m.conf")));
                EXPECT_EQ(Text(virm.Node().find_child_by_attribute("Controller", "ID", "g-l"), "VIRM4_8"), QStringLiteral("1"));
                const auto hw = LoadHwLayerDocument(Result(QStringLiteral("hwlayer.conf")));
                QStringList classes;
                for (pugi::xml_node i = hw.Node().child("OPCLayer").child("Item"); i; i = i.next_sibling("Item"))
                    classes << Attr(i, "ID") + u':' + Text(i, "Class");
                // The Items keep the order of the source's hwlayer.conf, with g-l before g-a,
                // although the Controllers stand the other way round in virm2m.conf. Only the
                // class of g-l has changed.
                EXPECT_EQ(classes, (QStringList{QStringLiteral("g-z:") + kPlain, QStringLiteral("g-l:") + kVirm,
                                                QStringLiteral("g-a:") + kVirm}));
            } else {
                EXPECT_EQ(controllers, QStringList{QStringLiteral("g-a:A2:10.0.0.1:1")});
                EXPECT_EQ(ui.Messages.size(), inputs) << "no address is asked for";
            }
        }
    }
}

// The devices arrive as the source holds them: what the merge only read is not added.
TEST_F(ServerMergeTest, ReadingAddsNothingToTheCarriedDevices) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    // P has no Class element and K has no LuvertBaseID. The inventory works with a value for both
    // all the same, and that value must not find its way into the files.
    source.Items = {{QStringLiteral("g-p"), QStringLiteral("P"), QString()}, {QStringLiteral("g-k"), QStringLiteral("K"), kVirm}};
    source.Controllers = {{QStringLiteral("g-k"), QStringLiteral("K"), QStringLiteral("10.0.0.2"), QString()}};
    Prepare(dest, source, {QStringLiteral("P"), QStringLiteral("K")});
    MergeServer();

    const auto hw = LoadHwLayerDocument(Result(QStringLiteral("hwlayer.conf")));
    const pugi::xml_node plain = hw.Node().child("OPCLayer").find_child_by_attribute("Item", "ID", "g-p");
    // Has to hold before the next check means anything: in pugixml an absent node has no children
    // either, so a device that was not carried at all would pass it.
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain.child("Class"));
    const auto virm = LoadVirm2mDocument(Result(QStringLiteral("virm2m.conf")));
    const pugi::xml_node controller = virm.Node().find_child_by_attribute("Controller", "ID", "g-k");
    ASSERT_TRUE(controller);
    EXPECT_FALSE(controller.child("LuvertBaseID"));
    ExpectInputsUnchanged();
}

// A concentrator's rename reaches the top-level Device that was chosen, not a Device of the same
// name nested in another concentrator.
TEST_F(ServerMergeTest, AConcentratorsRenameReachesOnlyTheChosenDevice) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    // The destination already has a device of this name, which is what makes the merge propose "Б
    // - 1" for the source's one.
    dest.Devices = {{QStringLiteral("i-z"), QStringLiteral("Б"), QString()}};
    TServer source;
    source.Devices = {{QStringLiteral("i-a"), QStringLiteral("А"), QString()}, {QStringLiteral("i-b"), QStringLiteral("Б"), QString()}};
    // Puts a second Device of the same name inside the first concentrator, where it comes before
    // the chosen one in the file. A search by name alone would find this one first.
    source.Nested = {{QStringLiteral("i-a"), QStringLiteral("Б")}};
    Prepare(dest, source, {QStringLiteral("А"), QStringLiteral("Б")});
    ui.OnControllers = [](TControllerChoice& t) {
        EXPECT_EQ(OfferOf(t, QStringLiteral("Б")).NewName, QStringLiteral("Б - 1"));
        return true;
    };
    MergeServer();

    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))),
              (QStringList{QStringLiteral("i-z:Б"), QStringLiteral("i-a:А"), QStringLiteral("i-b:Б - 1")}));
    const auto iprs = LoadIprsLayerDocument(Result(QStringLiteral("iprslayer.conf")));
    // Looked up through its parent, since DevicesOf lists only the top level. It must have kept
    // the old name while its namesake was renamed.
    const pugi::xml_node nested = iprs.Node().find_child_by_attribute("Device", "ID", "i-a").child("Device");
    EXPECT_EQ(Attr(nested, "Name"), QStringLiteral("Б"));
    EXPECT_TRUE(ui.Protocol.contains(QStringLiteral("Name=\"Б\" --> Name=\"Б - 1\"")));
    ExpectInputsUnchanged();
}

// A map may write a tag in any legal form: every form of the old name takes the new one, and
// the map still parses with the new name in every tag.
TEST_F(ServerMergeTest, MapRenamesReachEveryFormOfATag) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    const QString quoted = QStringLiteral("K\"1");
    const QString arrow = QStringLiteral("R>1");
    const QString apos = QStringLiteral("A'1");
    source.Items = {{QStringLiteral("g-q"), quoted, kPlain}, {QStringLiteral("g-r"), arrow, kPlain},
                    {QStringLiteral("g-a"), apos, kPlain}, {QStringLiteral("g-k"), QStringLiteral("K1"), kPlain},
                    {QStringLiteral("g-p"), QStringLiteral("P1"), kPlain}};
    const QString remote = QStringLiteral("DA.[10.0.0.5{188D08EC-72CB-425B-8EA8-EE2308736440}].");
    const QString otherClass = QStringLiteral("DA.[localhost{033F0AB1-400A-48EC-AADE-10FC6E3AB8CC}].");
    // One row for each way of writing a tag. Character references may be decimal or hexadecimal:
    // 34 and hexadecimal 22 are both the quote, so several rows name the same device K"1. The
    // server part varies as well, to separate the own server from others that have a device of the
    // same name.
    const struct {
        QString written;  // the tag's device part as the map writes it
        QString device;   // the device it names
        QString server = kPrefix;  // the tag's server part as the map writes it
        bool own = true;           // the server is the source's own one, whose devices are renamed
    } forms[] = {
        {QStringLiteral("K\"1"), quoted},          {QStringLiteral("K&quot;1"), quoted},
        {QStringLiteral("K&#34;1"), quoted},       {QStringLiteral("&#x4B;&#x22;1"), quoted},
        {QStringLiteral("R&gt;1"), arrow},          {QStringLiteral("R>1"), arrow},
        {QStringLiteral("R&#62;1"), arrow},         {QStringLiteral("A'1"), apos},
        {QStringLiteral("A&apos;1"), apos},         {QStringLiteral("A&#39;1"), apos},
        {QStringLiteral("K1"), QStringLiteral("K1")}, {QStringLiteral("K&#49;"), QStringLiteral("K1")},
        {QStringLiteral("K&#x00000000031;"), QStringLiteral("K1")},  // leading zeros, as many as XML likes
        {QStringLiteral("K10"), QStringLiteral("K10")},  // another device: untouched
        {QStringLiteral("P1"), QStringLiteral("P1")},
        // Another server's device of the same name is no device of the own server.
        {QStringLiteral("K1"), QStringLiteral("K1"), remote, false},
        {QStringLiteral("K1"), QStringLiteral("K1"), otherClass, false},
        // The own server written with references is the own server all the same.
        {QStringLiteral("K1"), QStringLiteral("K1"), QStringLiteral("DA.&#91;localhost{188D08EC-72CB-425B-8EA8-EE2308736440}&#93;.")},
    };
    // Built by hand because MapLines writes a name in one form only.
    QStringList map{kDecl, QStringLiteral("<Configuration>"), QStringLiteral("\t<Container id=\"R\" title=\"Карта\">")};
    for (const auto& f : forms)
        map << QStringLiteral("\t\t<Object type=\"T\"><Tag>%1%2.Value</Tag></Object>").arg(f.server, f.written);
    // In an attribute value a raw quote cannot stand: the new name must not bring one in.
    map << QStringLiteral("\t\t<Object type=\"T\" Label=\"%1K&quot;1.Value\"/>").arg(kPrefix);
    // Nor may a usual tag in a value take a new name with a quote as element text would.
    map << QStringLiteral("\t\t<Object type=\"T\" Label=\"%1P1.Value\"/>").arg(kPrefix);
    map << QStringLiteral("\t</Container>") << QStringLiteral("</Configuration>");
    Prepare(dest, source, {}, map);
    // The names K"1 and P1 get new names that hold a quote, which is harmless in element text but
    // would end an attribute value early. K10 has no entry and must stay as it is.
    const QHash<QString, QString> renamed = {{quoted, QStringLiteral("Q\"2")}, {arrow, QStringLiteral("R>2")},
                                             {apos, QStringLiteral("A'2")}, {QStringLiteral("K1"), QStringLiteral("K1 - 1")},
                                             {QStringLiteral("P1"), QStringLiteral("P\"2")}};
    ui.OnControllers = [&renamed](TControllerChoice& t) {
        for (auto it = renamed.begin(); it != renamed.end(); ++it)
            OfferOf(t, it.key()).NewName = it.value();
        return true;
    };
    MergeServer();

    // The map is loaded as XML and not compared as text. The parser resolves the references, so
    // the different ways of writing one name all have to read as the same new name.
    const TXMLDocumentPtr doc = TXMLDocument::Load(MapCopy());
    // This tags hides the fixture's member of that name; it holds the tag texts read back from the
    // map.
    QStringList tags, expected;
    for (pugi::xml_node o = doc->Root("Configuration").child("Container").child("Object"); o; o = o.next_sibling("Object"))
        tags << (o.child("Tag") ? Text(o, "Tag") : Attr(o, "Label"));
    // A tag of the own server is expected under kPrefix even when the row wrote its brackets as
    // references, since parsing gives the same text. A device without a new name keeps its old
    // one, and a tag of another server is not changed at all.
    for (const auto& f : forms)
        expected << (f.own ? kPrefix + renamed.value(f.device, f.device) : f.server + f.device) + QStringLiteral(".Value");
    expected << kPrefix + QStringLiteral("Q\"2.Value") << kPrefix + QStringLiteral("P\"2.Value");
    EXPECT_EQ(tags, expected);
    // A tag written the usual way keeps the usual form.
    EXPECT_TRUE(ReadLines(MapCopy()).contains(QStringLiteral("\t\t<Object type=\"T\"><Tag>%1R&gt;2.Value</Tag></Object>").arg(kPrefix)));
}

TEST_F(ServerMergeTest, NamesWithMarkupCharactersGiveFilesThatParseAndHoldThem) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    dest.Controllers = {};
    TServer source;
    const QString controller = QStringLiteral("A&B");
    const QString device = QStringLiteral("C\"D");
    // Each new name holds characters that need escaping, in element text, in an attribute, or in
    // both. A name pasted in raw would break the file or read back differently.
    const QString newController = QStringLiteral("K \"1\" & <2>");
    const QString newDevice = QStringLiteral("E&F<'>");
    source.Items = {{QStringLiteral("g-a"), controller, kVirm}};
    source.Controllers = {{QStringLiteral("g-a"), controller, QStringLiteral("10.0.0.1"), QStringLiteral("1")}};
    source.Devices = {{QStringLiteral("i-1"), device, QStringLiteral("10.0.0.9")}};
    Prepare(dest, source, {controller, device});
    tags.Prefixes = {kPrefix};
    ui.OnControllers = [&](TControllerChoice& t) {
        OfferOf(t, controller).NewName = newController;
        OfferOf(t, device).NewName = newDevice;
        return true;
    };
    MergeServer();

    // These helpers read through the parser, so a name that comes back exactly as it was typed
    // shows both that the file is well formed and that nothing was escaped twice.
    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))), (QStringList{QStringLiteral("g-z:Z"), QStringLiteral("g-a:") + newController}));
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))),
              QStringList{QStringLiteral("g-a:") + newController + QStringLiteral(":10.0.0.1:1")});
    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))), QStringList{QStringLiteral("i-1:") + newDevice});
    // This comparison is on the raw text: the working copy must use the same escapes as MapLines,
    // with quotes left as they are.
    EXPECT_EQ(ReadLines(MapCopy()), MapLines({newController, newDevice}));

    // The map's working copy still parses, its tags holding the new names.
    const TXMLDocumentPtr map = TXMLDocument::Load(MapCopy());
    // Hides the fixture's tags member, as in the test above.
    QStringList tags;
    for (pugi::xml_node o = map->Root("Configuration").child("Container").child("Object"); o; o = o.next_sibling("Object"))
        tags << Text(o, "Tag");
    EXPECT_EQ(tags, (QStringList{kPrefix + newController + QStringLiteral(".Value"), kPrefix + newDevice + QStringLiteral(".Value")}));
}

TEST_F(ServerMergeTest, LeavingADeviceOutRemovesItEverywhereAndNarrowsTheTagsToKeep) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    dest.Devices = {{QStringLiteral("i-z"), QStringLiteral("Конц Z"), QString()}};
    TServer source;
    source.Items = {{QStringLiteral("g-a"), QStringLiteral("A"), kVirm}, {QStringLiteral("g-b"), QStringLiteral("B"), kVirm}};
    source.Controllers = {{QStringLiteral("g-a"), QStringLiteral("A"), QStringLiteral("10.0.0.1"), QStringLiteral("1")},
                          {QStringLiteral("g-b"), QStringLiteral("B"), QStringLiteral("10.0.0.2"), QStringLiteral("2")}};
    source.Devices = {{QStringLiteral("i-c"), QStringLiteral("C"), QString()}, {QStringLiteral("i-d"), QStringLiteral("D"), QString()}};
    Prepare(dest, source, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // Another server on the same machine is no part of the own server: it keeps its views.
    const QString otherLocal = QStringLiteral("DA.[localhost{033F0AB1-400A-48EC-AADE-10FC6E3AB8CC}].");
    tags.Prefixes = {kPrefix, otherLocal, kRemote};
    ui.OnControllers = [](TControllerChoice& t) {
        // B has entries in hwlayer.conf and virm2m.conf, C in iprslayer.conf, so the two removals
        // together reach all three files.
        OfferOf(t, QStringLiteral("B")).Transfer = false;
        OfferOf(t, QStringLiteral("C")).Transfer = false;
        return true;
    };
    MergeServer();

    EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))), (QStringList{QStringLiteral("g-z:Z"), QStringLiteral("g-a:A")}));
    EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))), QStringList{QStringLiteral("g-a:A:10.0.0.1:1")});
    EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))), (QStringList{QStringLiteral("i-z:Конц Z"), QStringLiteral("i-d:D")}));
    EXPECT_TRUE(tags.Restricted);
    // The own server's prefix stood first and is gone; the other two keep their order, and the
    // carried devices A and D follow. No prefix covers B or C any longer, so their tags are not
    // among those to keep.
    EXPECT_EQ(tags.Prefixes, (QStringList{otherLocal, kRemote, kPrefix + QStringLiteral("A."), kPrefix + QStringLiteral("D.")}));
    ExpectInputsUnchanged();
}

}  // namespace

namespace {

// Like ItemsOf, but with the class in place of the tag, to show which Items the conversion
// changed. An Item without a Class reads as its ID and a bare colon.
QStringList ClassesOf(const QString& file) {
    QStringList out;
    const auto hw = LoadHwLayerDocument(file);
    for (pugi::xml_node i = hw.Node().child("OPCLayer").child("Item"); i; i = i.next_sibling("Item"))
        out << Attr(i, "ID") + u':' + Text(i, "Class");
    return out;
}

}  // namespace

// Of two Items of the local controller's class, the first is the source's own controller: it
// becomes the networked controller; the second is carried as the Item it is.
TEST_F(ServerMergeTest, OfTwoLocalControllerItemsTheFirstBecomesTheNetworkedController) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    // A plain device comes before the two, so the local controller is found by its class and not
    // by being the first Item.
    source.Items = {{QStringLiteral("g-p"), QStringLiteral("P"), kPlain},
                    {QStringLiteral("g-l1"), QStringLiteral("L1"), kLocal},
                    {QStringLiteral("g-l2"), QStringLiteral("L2"), kLocal}};
    Prepare(dest, source, {QStringLiteral("P"), QStringLiteral("L1"), QStringLiteral("L2")});
    ui.OnControllers = [](TControllerChoice&) { return true; };
    MergeServer();

    const QStringList controllers = ControllersOf(Result(QStringLiteral("virm2m.conf")));
    // Fatal, because the next check reads the first entry. A count of 1 also shows that L2 was
    // given no Controller.
    ASSERT_EQ(controllers.size(), 1) << controllers.join(u' ').toStdString();
    EXPECT_TRUE(controllers[0].startsWith(QStringLiteral("g-l1:"))) << controllers[0].toStdString();
    EXPECT_EQ(ClassesOf(Result(QStringLiteral("hwlayer.conf"))),
              (QStringList{QStringLiteral("g-z:") + kPlain, QStringLiteral("g-p:") + kPlain, QStringLiteral("g-l1:") + kVirm,
                           QStringLiteral("g-l2:") + kLocal}));
    ExpectInputsUnchanged();
}

// Rows that show one present name are one device in the server files and the map, which know it
// by that name alone: the first row answers for all of them, whatever the others were given.
TEST_F(ServerMergeTest, RowsThatShareAPresentNameFollowTheFirstRow) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    // The name K belongs to a controller in hwlayer.conf and virm2m.conf and also to a
    // concentrator in iprslayer.conf. That gives two offers, the controller's first, as
    // concentrators come last in the inventory.
    source.Items = {{QStringLiteral("g-k"), QStringLiteral("K"), kVirm}};
    source.Controllers = {{QStringLiteral("g-k"), QStringLiteral("K"), QStringLiteral("10.0.0.1"), QStringLiteral("1")}};
    source.Devices = {{QStringLiteral("d-k"), QStringLiteral("K"), QStringLiteral("10.0.0.9")}};
    const struct {
        const char* name;
        // The ticks of the two rows. When they differ, the expected files follow the first: in the
        // second case nothing of K is carried although the second row is ticked, and the map keeps
        // the old name.
        bool firstCarried, secondCarried;
        QStringList items, controllers, devices;
        QStringList map;  // the names the map's tags end up under
    } cases[] = {
        {"both carried, different names", true, true, {QStringLiteral("g-z:Z"), QStringLiteral("g-k:K-A")},
         {QStringLiteral("g-k:K-A:10.0.0.1:1")}, {QStringLiteral("d-k:K-A")}, {QStringLiteral("K-A")}},
        {"first left out", false, true, {QStringLiteral("g-z:Z")}, {}, {}, {QStringLiteral("K")}},
        {"only the first carried", true, false, {QStringLiteral("g-z:Z"), QStringLiteral("g-k:K-A")},
         {QStringLiteral("g-k:K-A:10.0.0.1:1")}, {QStringLiteral("d-k:K-A")}, {QStringLiteral("K-A")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(dest, source, {QStringLiteral("K")});
        ui.OnControllers = [&c](TControllerChoice& t) {
            EXPECT_EQ(t.Source.size(), 2);
            // The second row is given another name, K-B, which must turn up neither in a file nor
            // in the findings.
            t.Source[0].NewName = QStringLiteral("K-A");
            t.Source[0].Transfer = c.firstCarried;
            t.Source[1].NewName = QStringLiteral("K-B");
            t.Source[1].Transfer = c.secondCarried;
            return true;
        };
        // The merge is called directly here and not through the run, so the findings and the map
        // text are the test's own. The map is read anew in each case, after Prepare has restored
        // its working copy.
        TServerFindings found;
        TSettingsText map = TSettingsText::Read(MapCopy());
        MergeServerSettings(TWorkspace(root.Root()), false, {}, ui, map, found);
        EXPECT_EQ(ItemsOf(Result(QStringLiteral("hwlayer.conf"))), c.items);
        EXPECT_EQ(ControllersOf(Result(QStringLiteral("virm2m.conf"))), c.controllers);
        EXPECT_EQ(DevicesOf(Result(QStringLiteral("iprslayer.conf"))), c.devices);
        EXPECT_EQ(ReadLines(MapCopy()), MapLines(c.map));
        // What the run is told, and the report says, is what the files got.
        ASSERT_EQ(found.Choice.Source.size(), 2);
        // Both rows must come back with the first row's tick and name, also when it was not
        // carried, so that a report made from the choice agrees with the files.
        for (const TOfferedController& offer : found.Choice.Source) {
            EXPECT_EQ(offer.Transfer, c.firstCarried);
            EXPECT_EQ(offer.NewName, QStringLiteral("K-A"));
        }
    }
}

// The numbers the run hands on (and the report gives) are those the result's virm2m.conf holds
// for each carried device: none for a controller without a LuvertBaseID or with one that is no
// number, none for a device whose Controller the inventory passed over (another name than its
// Item's Tag), the proposed one for the converted local controller.
TEST_F(ServerMergeTest, TheNumbersHandedOnAreTheOnesTheResultHolds) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kVirm}};
    dest.Controllers = {{QStringLiteral("g-z"), QStringLiteral("Z"), QStringLiteral("10.0.0.30"), QStringLiteral("1")}};
    TServer source;
    source.Items = {{QStringLiteral("g-a"), QStringLiteral("A"), kVirm}, {QStringLiteral("g-b"), QStringLiteral("B"), kVirm},
                    {QStringLiteral("g-c"), QStringLiteral("C"), kVirm}, {QStringLiteral("g-d"), QStringLiteral("D"), kVirm},
                    {QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal}};
    // The blanks around 7 are part of the test: the number is still read as 7, but the text in the
    // result must keep its blanks.
    source.Controllers = {{QStringLiteral("g-a"), QStringLiteral("A"), QStringLiteral("10.0.0.1"), QStringLiteral(" 7 ")},
                          {QStringLiteral("g-b"), QStringLiteral("B"), QStringLiteral("10.0.0.2"), QString()},
                          {QStringLiteral("g-c"), QStringLiteral("C"), QStringLiteral("10.0.0.3"), QStringLiteral("семь")},
                          {QStringLiteral("g-d"), QStringLiteral("D-другой"), QStringLiteral("10.0.0.4"), QStringLiteral("9")}};
    Prepare(dest, source, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("Местный")});
    ui.OnControllers = [](TControllerChoice& t) {
        OfferOf(t, QStringLiteral("A")).NewName = QStringLiteral("A2");
        return true;
    };
    MergeServer();

    const TServerFindings& found = *run.Findings.Server;
    QMap<QString, QString> numbers;
    // Numbers runs parallel to the offers. An offer beyond its end and one without a value both
    // count as having no number and are written as "null", so that a single map can be compared.
    for (int i = 0; i < found.Choice.Source.size(); ++i)
        numbers.insert(found.Choice.Source[i].Name, i < found.Numbers.size() && found.Numbers[i]
                                                        ? QString::number(*found.Numbers[i]) : QStringLiteral("null"));
    const TOfferedController& localOffer = OfferOf(run.Findings.Server->Choice, QStringLiteral("Местный"));
    // The number is taken from the offer itself, since the point is that the proposal, the
    // findings and the Controller in the file agree, whatever the value is.
    const int local = localOffer.NewID;
    EXPECT_EQ(numbers, (QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("7")},
                                               {QStringLiteral("B"), QStringLiteral("null")},
                                               {QStringLiteral("C"), QStringLiteral("null")},
                                               {QStringLiteral("D"), QStringLiteral("null")},
                                               {QStringLiteral("Местный"), QString::number(local)}}));
    const QStringList controllers = ControllersOf(Result(QStringLiteral("virm2m.conf")));
    EXPECT_TRUE(controllers.contains(QStringLiteral("g-a:A2:10.0.0.1: 7 "))) << controllers.join(u' ').toStdString();
    EXPECT_TRUE(controllers.contains(QStringLiteral("g-l:%1:192.168.1.100:%2").arg(localOffer.NewName).arg(local)))
        << controllers.join(u' ').toStdString();
}

// The local controller's address goes into virm2m.conf only as an IPv4 address: anything else is
// asked again with a message; Cancel (the default) is an address.
TEST_F(ServerMergeTest, TheLocalControllersAddressIsAskedUntilItIsAnIPv4Address) {
    TServer dest;
    dest.Items = {{QStringLiteral("g-z"), QStringLiteral("Z"), kPlain}};
    TServer source;
    source.Items = {{QStringLiteral("g-l"), QStringLiteral("Местный"), kLocal}};
    const struct {
        QStringList answers;
        QString address;
        int refusals;
    } cases[] = {
        {{QStringLiteral("10.0.3.999"), QStringLiteral("10.0.3.9")}, QStringLiteral("10.0.3.9"), 1},
        {{QStringLiteral("ПК-1"), QStringLiteral("1.2.3"), QStringLiteral("0.0.0.0")}, QStringLiteral("0.0.0.0"), 2},
        {{QStringLiteral("255.255.255.255")}, QStringLiteral("255.255.255.255"), 0},
        {{}, QStringLiteral("192.168.1.100"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.join(u' ').toStdString());
        Prepare(dest, source, {QStringLiteral("Местный")});
        ui.InputAnswers = c.answers;
        MergeServer();
        // The question for the address is recorded as a message too, so only those with the
        // refusal's wording are counted.
        int refusals = 0;
        for (const QString& message : std::as_const(ui.Messages))
            refusals += message.contains(QStringLiteral("не IP-адрес")) ? 1 : 0;
        EXPECT_EQ(refusals, c.refusals);
        const QStringList controllers = ControllersOf(Result(QStringLiteral("virm2m.conf")));
        ASSERT_EQ(controllers.size(), 1);
        // Field 2, counted from 0, is the address in the text ControllersOf builds: ID, name,
        // address, number.
        EXPECT_EQ(controllers[0].section(u':', 2, 2), c.address);
        // The protocol must name the address that was finally used, and must mark it as the
        // default only when no answer was given.
        EXPECT_TRUE(ui.Protocol.contains(QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]: ") + c.address +
                                         (c.answers.isEmpty() ? QStringLiteral(" (по умолчанию)") : QString())));
    }
}
