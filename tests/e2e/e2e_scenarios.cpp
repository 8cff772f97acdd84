/*
 * Runs the batch program on a copy of sample settings and checks its output and the files it
 * leaves. A TRun copies the sample and takes snapshots of both input folders before anything runs;
 * RunBatch turns the scenario into arguments and returns the decoded output. NormalizeProtocol
 * replaces what differs between runs, so the protocol can be compared with a stored one, and hands
 * out the new map id. CheckSettingsAfterRun needs that id for an empty destination, so the
 * protocol is normalised first. It compares the inputs with the snapshots, then chooses the result
 * checks by the address of the scenario object.
 */
#include "e2e_scenarios.h"

#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/opcclient.h"
#include "documents/virm2m.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;

namespace e2e {

// A static inside the function exists from the first call on and keeps one address, which
// CheckSettingsAfterRun relies on to recognise the scenario. The name also selects the stored
// protocol file. The map view in the plan is a path of titles joined by " : ", and
// CheckRemoteServers looks for the glued map at the end of that path.
const TScenario& RemoteServers() {
    static const TScenario scenario{
        "remote_servers", QStringLiteral("Настройки"), false,
        R"({"opcServers": {"10.0.0.12": false},
            "mapView": "Центральный диспетчерский пункт : Котельная №3 : Котлы"})",
        QString()};
    return scenario;
}

// The plan's answers can be followed into CheckLocalServer: ЦТП-10 is missing from the results,
// Насосная-4 and ГЛОР-IP-12 appear under their new names, and the controller address becomes the
// address of the converted controller. The same address is expected in the messages.
const TScenario& LocalServer() {
    static const TScenario scenario{
        "local_server", QStringLiteral("НастройкиЛокальный"), false,
        R"({"devices": {"ЦТП-10": {"transfer": false},
                        "Насосная-4": {"name": "Насосная-5"},
                        "ГЛОР-IP-12": {"name": "ГЛОР-IP-20"}},
            "controllerAddress": "10.0.3.99",
            "mapView": "Теплосеть Восток : Котельная №7",
            "addSubView": false})",
        QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]: Введите если знаете: 10.0.3.99\n")};
    return scenario;
}

// Uses the same sample as LocalServer but has no plan, so RunBatch passes no plan file. With no
// names or transfers chosen, ЦТП-10 stays in the result, and the address in the messages is the
// one the converted controller must get.
const TScenario& EmptyDestination() {
    static const TScenario scenario{
        "empty_destination", QStringLiteral("НастройкиЛокальный"), true, QByteArray(),
        QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]: Введите если знаете: 192.168.1.100\n")};
    return scenario;
}

// Works on its own copy of the lines, so the caller's list stays as it was. The id is handed out
// if the caller passes a pointer; with no matching line the pointed string is left alone, and with
// several the last one wins.
QStringList NormalizeProtocol(QStringList lines, const QString& root, QString* guid) {
    // Anchored at both ends, so a line that merely mentions an id is kept as it is. Only
    // upper-case hexadecimal digits match.
    static const QRegularExpression newMapId(
        QStringLiteral("^%s --> ([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    for (QString& line : lines) {
        // The root is replaced together with its closing separator: the root followed by
        // "КудаНовые" becomes "{root}КудаНовые", the form used in the stored protocols.
        line.replace(root, QStringLiteral("{root}"));
        if (const QRegularExpressionMatch match = newMapId.match(line); match.hasMatch()) {
            if (guid)
                *guid = match.captured(1);
            line = QStringLiteral("%s --> {guid}");
        }
    }
    return lines;
}

// The stored protocol is written with "/" and serves every platform: carriage returns are dropped
// and each slash becomes the platform's separator. That applies to the whole text, so a slash
// outside a path would change as well.
QStringList ExpectedProtocol(const TScenario& scenario) {
    const QString file = QStringLiteral(LUVERT_E2E_PROTOCOLS_DIR "/") + QString::fromLatin1(scenario.Name) +
                         QStringLiteral(".txt");
    QString text = QString::fromUtf8(ReadBytes(file));
    text.remove(u'\r');
    text.replace(u'/', QDir::separator());
    QStringList lines = text.split(u'\n');
    // Splitting text that ends with a line feed gives an empty last piece. RunCli drops its own in
    // the same way, so the two lists can be equal.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Reports a missing or cut-off protocol file by name, which is easier to understand than a
    // long list of differing lines. The test goes on after it.
    EXPECT_GT(lines.size(), 10) << "no protocol in " << file.toStdString();
    return lines;
}

// The copy has to come before the snapshots, and both before the program runs, because the
// snapshots are what later shows whether an input was changed.
TRun::TRun(const TScenario& scenario) : FScenario(scenario) {
    FRoot.CopyExample(scenario.Example);
    FDest = Snapshot(FRoot.Path(QStringLiteral("Куда")));
    FSource = Snapshot(FRoot.Path(QStringLiteral("Откуда")));
    // The count guards the later comparisons: if the sample were not copied, two empty sets of
    // files would be equal and the checks would pass without testing anything.
    EXPECT_EQ(FDest.size(), 5);
    EXPECT_EQ(FSource.size(), 5);
}

TBatchResult RunBatch(const TRun& run, const QString& typedRoot) {
    QStringList args;
    if (run.Scenario().EmptyDestination)
        args << QStringLiteral("--empty-destination");
    // The folder and the plan in it are deleted when this object goes out of scope, so it must
    // outlive the RunCli call at the end. It lies apart from the run's root, where an additional
    // file could disturb the comparison of folders.
    QTemporaryDir planDir;
    if (!run.Scenario().Plan.isEmpty()) {
        const QString plan = planDir.filePath(QStringLiteral("plan.json"));
        WriteBytes(plan, run.Scenario().Plan);
        args << QStringLiteral("--plan") << plan;
    }
    // An empty typed root stands for the run's own root. Tests of other spellings pass theirs
    // here, and it reaches the program exactly as typed.
    args << (typedRoot.isEmpty() ? run.Root() : typedRoot);
    return RunCli(args);
}

TBatchResult RunCli(const QStringList& args, const QString& workingDir) {
    const TProgramRun run = RunProgram(QStringLiteral(LUVERT_CLI_PATH), args, 120000, workingDir);
    TBatchResult result;
    // A program that did not finish has no meaningful exit code or complete output, so the failure
    // is recorded here and the result keeps its default values.
    if (!run.Finished) {
        ADD_FAILURE() << "the batch program did not finish: " << run.Err.toStdString();
        return result;
    }
    // A crash becomes -1, so a check for exit code 0 fails whatever code the system reported for
    // the crashed process.
    result.ExitCode = run.Crashed ? -1 : run.ExitCode;
    QString out = QString::fromUtf8(run.Out);
    out.remove(u'\r');
    result.Protocol = out.split(u'\n');
    if (!result.Protocol.isEmpty() && result.Protocol.last().isEmpty())
        result.Protocol.removeLast();
    // Unlike the protocol, the messages stay one string and keep their last line feed, which is
    // why the expected messages of the scenarios end with one.
    result.Messages = QString::fromUtf8(run.Err).remove(u'\r');
    return result;
}

QMap<QString, QByteArray> ResultFiles(const TRun& run) {
    return Snapshot(run.Path(QStringLiteral("КудаНовые")));
}

namespace {

// In the expected items the destination's own ВИРМ-8(4) keeps this class, while the converted
// controller of the source carries the next one.
const QString kLocalControllerClass = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
const QString kVirm2mControllerClass = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");
const QString kLinkObjectType = QStringLiteral("763A83E7-0592-4DCC-8D75-812F1E64958E");

QString Result(const TRun& run, const char* file) {
    return run.Path(QStringLiteral("КудаНовые/") + QString::fromUtf8(file));
}

// The counterpart of FromUtf16: text decoded there and encoded here gives the same bytes again,
// mark included. The byte comparisons of map.conf depend on that.
QByteArray Utf16WithMark(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QString FromUtf16(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 LE with its byte-order mark";
    // The first two bytes are the mark and are cut off before decoding. The check above does not
    // stop the function, so bytes without a mark would lose their first character here.
    QStringDecoder decoder(QStringConverter::Utf16LE);
    return decoder.decode(bytes.mid(2));
}

QByteArray TemplateBytes(const QString& fileName) {
    // The bytes are returned as stored. In map.conf they still contain "%s" where the id of the
    // new map belongs, and CheckEmptyDestinationInputs fills it in.
    return ReadBytes(QStringLiteral(LUVERT_TEMPLATES_DIR "/") + fileName);
}

// The view tree as indented titles, two blanks per level.
void Outline(const map::TXMLContainerType& view, int depth, QStringList& out) {
    // A view is listed before its nested views, so the outline follows the order of the document.
    // At depth 2 the title gets four blanks, as in "    Котлы".
    out << QString(depth * 2, u' ') + view.title();
    const map::TXMLContainerTypeList nested = view.Container();
    for (int i = 0; i < nested.Count(); ++i)
        Outline(nested.Container(i), depth + 1, out);
}

QStringList Outline(const map::TXMLContainerType& view) {
    QStringList out;
    Outline(view, 0, out);
    return out;
}

// The nested view reached by a path of titles below the given view.
map::TXMLContainerType View(map::TXMLContainerType view, const QStringList& titles) {
    // Each title is searched for among the direct children of the view reached so far, so the same
    // title elsewhere in the tree does no harm. An empty path returns the starting view.
    for (const QString& title : titles) {
        const map::TXMLContainerTypeList nested = view.Container();
        map::TXMLContainerType found;
        // The loop ends as soon as a view is found, so the first of several siblings with the same
        // title is taken.
        for (int i = 0; i < nested.Count() && found.IsNull(); ++i) {
            if (nested.Container(i).title() == title)
                found = nested.Container(i);
        }
        // A missing title is reported, and the last view that was found is returned instead of a
        // null one, so the caller's next checks still have a view to work on.
        if (found.IsNull()) {
            ADD_FAILURE() << "no view " << title.toStdString() << " below " << view.title().toStdString();
            return view;
        }
        view = found;
    }
    return view;
}

// The device names that the tags of the local OPC server name in a piece of map text.
QStringList LocalDevicesInTags(const QString& xml) {
    // The name ends at the next dot, and "<" is excluded so that a match cannot run from one tag's
    // text into the markup behind it. A tag that continues with "Насосная-5." after the server
    // part gives "Насосная-5".
    static const QRegularExpression tag(
        QStringLiteral(R"(DA\.\[localhost\{188D08EC-72CB-425B-8EA8-EE2308736440\}\]\.([^.<]+)\.)"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : tag.globalMatch(xml))
        names.insert(match.captured(1));
    // A set has no fixed order, so the names are sorted before they are compared. Many tags of one
    // device give one entry.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

QStringList Hosts(const QString& fileName) {
    const opcclient::TXMLOpc_da_server_listType list = LoadOpcClientDocument(fileName).opc_da_server_list();
    QStringList hosts;
    for (int i = 0; i < list.Count(); ++i)
        hosts << list.server(i).host();
    return hosts;
}

// Views directly below the root that the gluing must leave as the destination had them.
void ExpectViewsUnchanged(const TRun& run, const map::TXMLContainerType& root,
                          std::initializer_list<const char*> titles) {
    // The reference is the map in "Куда", which works only where that folder keeps its files; with
    // an empty destination it would hold the empty map instead. XML() gives an element on one
    // line, so a different layout of the two files does not count as a change.
    const map::TXMLContainerType before =
        LoadMapDocument(run.Path(QStringLiteral("Куда/Scada/Settings/map.conf"))).Container();
    for (const char* title : titles) {
        const QStringList path{QString::fromUtf8(title)};
        EXPECT_EQ(View(root, path).XML(), View(before, path).XML()) << title;
    }
}

// "Tag | ID | Class | ControllerType" of every item.
QStringList Items(const QString& fileName) {
    const hwlayer::TXMLOPCLayerType layer = LoadHwLayerDocument(fileName).OPCLayer();
    QStringList items;
    for (int i = 0; i < layer.Count(); ++i) {
        const hwlayer::TXMLItemType item = layer.Item(i);
        // An empty field keeps its place: an item without a controller type ends in " | ", as
        // Счётчик ТС-1 does in the expected lists.
        items << QStringList{item.Tag(), item.ID(), item.Class(), item.ControllerType()}.join(QStringLiteral(" | "));
    }
    return items;
}

// "Name | ID | IP | LuvertBaseID" of every controller.
QStringList Controllers(const virm2m::TXMLConfigurationType& config) {
    QStringList controllers;
    for (int i = 0; i < config.Count(); ++i) {
        const virm2m::TXMLControllerType c = config.Controller(i);
        controllers << QStringList{c.Name(), c.ID(), c.IP(), QString::number(c.LuvertBaseID())}.join(
            QStringLiteral(" | "));
    }
    return controllers;
}

// The child elements of the converted local controller, in order, and its VIRM4_8.
void CheckConvertedController(const virm2m::TXMLControllerType& controller) {
    QStringList children;
    // Walks all child nodes and skips those that are not elements, such as comments. The full list
    // is compared, so an additional, missing or misplaced element fails.
    for (pugi::xml_node child = controller.Node().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            children << QString::fromUtf8(child.name());
    }
    EXPECT_EQ(children, (QStringList{QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("LuvertBaseID"),
                                     QStringLiteral("VIRM4_8")}));
    EXPECT_EQ(controller.VIRM4_8(), 1);
}

// "Name | DeviceIP | nested device names" of every concentrator.
QStringList Concentrators(const QString& fileName) {
    const iprslayer::TXMLDeviceTypeList devices = LoadIprsLayerDocument(fileName).Device();
    QStringList out;
    for (int i = 0; i < devices.Count(); ++i) {
        const iprslayer::TXMLDeviceType device = devices.Device(i);
        // Names of the devices one level down are joined into the last column. A concentrator
        // without an address leaves the middle column empty, as РС-1 shows.
        QStringList nested;
        for (int j = 0; j < device.Device().Count(); ++j)
            nested << device.Device().Device(j).Name();
        out << QStringList{device.Name(), device.DeviceIP(), nested.join(QStringLiteral(", "))}.join(
            QStringLiteral(" | "));
    }
    return out;
}

// Two sets of files, relative path -> bytes; a difference is reported by file name.
void ExpectSameFiles(const QMap<QString, QByteArray>& actual, const QMap<QString, QByteArray>& expected,
                     const char* what) {
    // Comparing the names first reveals files that were added, which the loop over the expected
    // files would not notice.
    EXPECT_EQ(actual.keys(), expected.keys()) << what;
    // A file missing from the actual set yields empty bytes and is reported as different. The
    // comparison is wrapped in a plain truth check so that a failure prints the file name and not
    // the contents of two whole files.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_TRUE(actual.value(it.key()) == it.value()) << what << ": " << it.key().toStdString() << " differs";
}

QStringList Lines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines)
        out << QString::fromUtf8(line);
    return out;
}

// "Настройки": 10.0.0.1 appended, 10.0.0.12 not twice, 10.0.0.5 (no tags) never; the server side as
// the destination had it; the optimised source map glued into "Котлы" under a link object.
void CheckRemoteServers(const TRun& run) {
    // The destination's hosts come first in their old order and the new one follows, so index 2
    // below is the appended server.
    EXPECT_EQ(Hosts(Result(run, "Scada/Settings/opcclient.conf")),
              Lines({"localhost", "10.0.0.12", "10.0.0.1"}));
    const opcclient::TXMLServerType appended =
        LoadOpcClientDocument(Result(run, "Scada/Settings/opcclient.conf")).opc_da_server_list().server(2);
    EXPECT_EQ(appended.clsid(), QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440"));
    EXPECT_EQ(appended.enabled(), 1);

    // In this scenario the server-side files must equal the destination's byte for byte, so even a
    // rewrite with the same content but another layout would fail.
    for (const char* file : {"Server/Settings/hwlayer.conf", "Server/Settings/virm2m.conf",
                             "Server/Settings/iprslayer.conf"})
        EXPECT_TRUE(ReadBytes(Result(run, file)) == run.DestBefore().value(QString::fromUtf8(file)))
            << file << " is the destination's";

    const map::TXMLContainerType root = LoadMapDocument(Result(run, "Scada/Settings/map.conf")).Container();
    // The source's root view, Район Заречный, has become the first view inside the chosen Котлы,
    // ahead of the Котёл 1 that was already there.
    EXPECT_EQ(Outline(root), Lines({
                                 "Центральный диспетчерский пункт",
                                 "  Котельная №3",
                                 "    Котлы",
                                 "      Район Заречный",
                                 "        Котельная №1",
                                 "          Котлы",
                                 "            Котёл 1",
                                 "            Котёл 2",
                                 "          Сетевые насосы",
                                 "        ЦТП-4",
                                 "          Теплообменники",
                                 "      Котёл 1",
                                 "    Насосная",
                                 "  Тепловые сети",
                                 "    Магистраль М1",
                                 "  Сводка аварий",
                             }));
    ExpectViewsUnchanged(run, root, {"Тепловые сети", "Сводка аварий"});
    const map::TXMLContainerType chosen =
        View(root, {QStringLiteral("Котельная №3"), QStringLiteral("Котлы")});
    const QString sourceRootId = QStringLiteral("D6AEE150-DC4A-4E70-8592-5EB05A434C37");
    // The link is expected as the first object of the chosen view, and it must lead to the id of
    // the glued view checked below. Both sides are tested because a link to any other id would not
    // open that view.
    const map::TXMLObjectType link = chosen.Object().Object(0);
    EXPECT_EQ(link.Type(), kLinkObjectType);
    EXPECT_EQ(link.AttachedView(), sourceRootId);
    EXPECT_EQ((QList<int>{link.Rect().x(), link.Rect().y(), link.Rect().Width(), link.Rect().Height()}),
              (QList<int>{32, 192, 208, 96}));
    EXPECT_EQ(chosen.Container().Container(0).id(), sourceRootId);
    // The glued views still lead back to the source's root view, now a sub-view.
    EXPECT_EQ(View(chosen, {QStringLiteral("Район Заречный"), QStringLiteral("Котельная №1")})
                  .Object()
                  .Object(0)
                  .AttachedView(),
              sourceRootId);
}

// "НастройкиЛокальный": ЦТП-10 left behind everywhere, new names in every file, the local
// controller converted, the source's root contents glued straight into "Котельная №7".
void CheckLocalServer(const TRun& run) {
    EXPECT_EQ(ReadBytes(Result(run, "Scada/Settings/opcclient.conf")),
              run.DestBefore().value(QStringLiteral("Scada/Settings/opcclient.conf")))
        << "the source reads from its own server: no OPC server is added";

    // The source's items follow the destination's, and a name already taken gets a number: ЦТП-1
    // becomes "ЦТП-1 - 1". For ВИРМ-8(4) the destination already has "ВИРМ-8(4) - 1" too, so the
    // source's becomes "ВИРМ-8(4) - 2". Ids are carried over unchanged.
    const QString network = kVirm2mControllerClass;
    EXPECT_EQ(Items(Result(run, "Server/Settings/hwlayer.conf")),
              (QStringList{
                  // the destination's items, as they were
                  QStringLiteral("ВИРМ-8(4) | 4B9FAB40-5DDB-4169-9244-AC02D2077CB3 | ") + kLocalControllerClass +
                      QStringLiteral(" | VIRM8_4"),
                  QStringLiteral("ЦТП-1 | 0D8D52A1-B2DA-45D0-A32C-BD7023E2A229 | ") + network + QStringLiteral(" | VIRM2M"),
                  QStringLiteral("Счётчик ТС-1 | 2CB08BC5-CFD3-4050-92E8-AC75D87973F1 | "
                                 "8682957A-181D-4067-BCEE-A20B81FCFC94 | "),
                  QStringLiteral("ВИРМ-8(4) - 1 | 4DFBDDB8-EF82-4402-8D21-594528D92490 | ") + network +
                      QStringLiteral(" | VIRM2M"),
                  QStringLiteral("Насосная-2 | F4AB0213-A3AC-4FE3-A3B6-587F6DB542FE | ") + network +
                      QStringLiteral(" | VIRM2M"),
                  // the source's, in its order, ЦТП-10 left out
                  QStringLiteral("ЦТП-1 - 1 | 74850C88-EE98-4995-98D6-09A7CF460DB4 | ") + network +
                      QStringLiteral(" | VIRM2M"),
                  QStringLiteral("ВИРМ-8(4) - 2 | 4B9FAB40-5DDB-4169-9244-AC02D2077CB3 | ") + network +
                      QStringLiteral(" | VIRM2M"),
                  QStringLiteral("Счётчик ТС-1 - 1 | B947F6F3-487F-4421-88CE-C49F88018A4C | "
                                 "8682957A-181D-4067-BCEE-A20B81FCFC94 | "),
                  QStringLiteral("Насосная-5 | A8411997-FC33-458A-92C5-3A1D07C4D25B | ") + network +
                      QStringLiteral(" | VIRM2M"),
              }));

    // The converted controller stands last, although its item comes earlier in the list above. Its
    // base id is 4, since the other five controllers use 1, 2 and 3.
    const virm2m::TXMLConfigurationType virm = LoadVirm2mDocument(Result(run, "Server/Settings/virm2m.conf"));
    EXPECT_EQ(Controllers(virm), Lines({
                                     "ЦТП-1 | 0D8D52A1-B2DA-45D0-A32C-BD7023E2A229 | 10.0.1.11 | 1",
                                     "ВИРМ-8(4) - 1 | 4DFBDDB8-EF82-4402-8D21-594528D92490 | 10.0.1.21 | 2",
                                     "Насосная-2 | F4AB0213-A3AC-4FE3-A3B6-587F6DB542FE | 10.0.1.12 | 3",
                                     "ЦТП-1 - 1 | 74850C88-EE98-4995-98D6-09A7CF460DB4 | 10.0.3.11 | 1",
                                     "Насосная-5 | A8411997-FC33-458A-92C5-3A1D07C4D25B | 10.0.3.14 | 3",
                                     "ВИРМ-8(4) - 2 | 4B9FAB40-5DDB-4169-9244-AC02D2077CB3 | 10.0.3.99 | 4",
                                 }));
    // Keeps index 5 from being used on a shorter list. A wrong count has already been reported by
    // the comparison above.
    if (virm.Count() == 6)
        CheckConvertedController(virm.Controller(5));

    // Two rules meet here: ГЛОР-IP-1 is taken in the destination and gets " - 1", while ГЛОР-IP-20
    // is the name chosen in the plan. РС-1 meets no other device of that name and keeps it.
    EXPECT_EQ(Concentrators(Result(run, "Server/Settings/iprslayer.conf")),
              Lines({
                  "ГЛОР-IP-1 | 10.0.1.51 | Модуль ДВ-16 №1",
                  "ГЛОР-IP-1 - 1 | 10.0.3.51 | Модуль ДВ-16 №1",
                  "ГЛОР-IP-20 | 10.0.3.62 | Модуль ДВ-16 №12",
                  "РС-1 |  | Модуль ДВ-8 №1, Модуль ДВ-8 №2",
              }));

    const map::TXMLContainerType root = LoadMapDocument(Result(run, "Scada/Settings/map.conf")).Container();
    // The source's root view does not appear; its four sub-views stand directly below Котельная
    // №7. Their titles stay as they were, so Насосная-4 and ГЛОР-IP-12 are still listed although
    // the devices have new names.
    EXPECT_EQ(Outline(root), Lines({
                                 "Теплосеть Восток",
                                 "  Котельная №3",
                                 "    Котлы",
                                 "      Котёл 1",
                                 "  ЦТП-1",
                                 "    Узел учёта",
                                 "  Насосная-2",
                                 "  Котельная №7",
                                 "    Котельная №5",
                                 "      Котлы",
                                 "        Котёл 1",
                                 "        Котёл 2",
                                 "      Узел учёта",
                                 "    ЦТП-1",
                                 "      Теплообменник ГВС",
                                 "    Насосная-4",
                                 "    Концентраторы",
                                 "      ГЛОР-IP-1",
                                 "      ГЛОР-IP-12",
                                 "      РС-1",
                             }));
    ExpectViewsUnchanged(run, root, {"Котельная №3", "ЦТП-1", "Насосная-2"});
    const map::TXMLContainerType glued = View(root, {QStringLiteral("Котельная №7")});
    // The source's views name its devices by their new names only.
    QString gluedViews;
    // The glued views are collected one by one, because a search through the whole map would also
    // find the tags of the destination's own devices.
    for (const char* title : {"Котельная №5", "ЦТП-1", "Насосная-4", "Концентраторы"})
        gluedViews += View(glued, {QString::fromUtf8(title)}).XML();
    EXPECT_EQ(LocalDevicesInTags(gluedViews), Lines({"ВИРМ-8(4) - 2", "ГЛОР-IP-1 - 1", "ГЛОР-IP-20", "Насосная-5",
                                                     "РС-1", "Счётчик ТС-1 - 1", "ЦТП-1 - 1"}));
    // Without a sub-view the links to the source's root view lead to the destination's root view.
    EXPECT_FALSE(root.XML().contains(QStringLiteral("3BA0942A-EB07-4A82-9B98-A56B51B0943D")));
    // The link led to the source's root view, which was not taken over, so it has to be redirected
    // to the root view that exists in the result.
    EXPECT_EQ(View(glued, {QStringLiteral("Котельная №5")}).Object().Object(0).AttachedView(), root.id());
}

// Empty SCADA: the result is the source's settings, the local controller converted, and the
// source map, renamed, is the result map.
void CheckEmptyDestination(const TRun& run) {
    // With an empty destination and a source that reads from its own server, no OPC server is
    // added, so the result equals the template byte for byte.
    EXPECT_EQ(ReadBytes(Result(run, "Scada/Settings/opcclient.conf")), TemplateBytes(QStringLiteral("opcclient.conf")));

    const QString sourceMap = FromUtf16(run.SourceBefore().value(QStringLiteral("Scada/Settings/map.conf")));
    // The expected map is made by replacing text in the source, so the merge may not change even
    // its layout. The bracket and dot around the name limit the replacement to the device part of
    // a tag and leave titles with the same words alone.
    EXPECT_EQ(ReadBytes(Result(run, "Scada/Settings/map.conf")),
              Utf16WithMark(QString(sourceMap).replace(QStringLiteral("].ВИРМ-8(4)."), QStringLiteral("].ВИРМ-8(4) - 1."))))
        << "the result map is the source map with the new name of the converted controller";

    const QString network = kVirm2mControllerClass;
    // The converted controller gets " - 1" even though no other item in this result is called
    // ВИРМ-8(4). It keeps its third place among the items but comes last among the controllers
    // below.
    EXPECT_EQ(Items(Result(run, "Server/Settings/hwlayer.conf")),
              (QStringList{
                  QStringLiteral("ЦТП-1 | 74850C88-EE98-4995-98D6-09A7CF460DB4 | ") + network + QStringLiteral(" | VIRM2M"),
                  QStringLiteral("ЦТП-10 | 9EF0F789-96E9-459D-A79C-E8A5DAF838AB | ") + network + QStringLiteral(" | VIRM2M"),
                  QStringLiteral("ВИРМ-8(4) - 1 | 4B9FAB40-5DDB-4169-9244-AC02D2077CB3 | ") + network +
                      QStringLiteral(" | VIRM2M"),
                  QStringLiteral("Счётчик ТС-1 | B947F6F3-487F-4421-88CE-C49F88018A4C | "
                                 "8682957A-181D-4067-BCEE-A20B81FCFC94 | "),
                  QStringLiteral("Насосная-4 | A8411997-FC33-458A-92C5-3A1D07C4D25B | ") + network +
                      QStringLiteral(" | VIRM2M"),
              }));

    const virm2m::TXMLConfigurationType virm = LoadVirm2mDocument(Result(run, "Server/Settings/virm2m.conf"));
    EXPECT_EQ(virm.version(), QStringLiteral("1.1"));
    // Base ids 1, 5 and 3 are in use, and the converted controller gets 2, the lowest free number.
    EXPECT_EQ(Controllers(virm), Lines({
                                     "ЦТП-1 | 74850C88-EE98-4995-98D6-09A7CF460DB4 | 10.0.3.11 | 1",
                                     "ЦТП-10 | 9EF0F789-96E9-459D-A79C-E8A5DAF838AB | 10.0.3.20 | 5",
                                     "Насосная-4 | A8411997-FC33-458A-92C5-3A1D07C4D25B | 10.0.3.14 | 3",
                                     "ВИРМ-8(4) - 1 | 4B9FAB40-5DDB-4169-9244-AC02D2077CB3 | 192.168.1.100 | 2",
                                 }));
    // Index 3 exists only if all four controllers are there; a different count has been reported
    // just above.
    if (virm.Count() == 4)
        CheckConvertedController(virm.Controller(3));

    EXPECT_EQ(Concentrators(Result(run, "Server/Settings/iprslayer.conf")),
              Lines({
                  "ГЛОР-IP-1 | 10.0.3.51 | Модуль ДВ-16 №1",
                  "ГЛОР-IP-12 | 10.0.3.62 | Модуль ДВ-16 №12",
                  "РС-1 |  | Модуль ДВ-8 №1, Модуль ДВ-8 №2",
              }));
}

// Empty-SCADA mode: "Куда" holds the empty settings files, and a backup of every real file they
// replaced; a file that already was the empty one gets none.
void CheckEmptyDestinationInputs(const TRun& run, const QString& guid) {
    // An id that was never found in the protocol arrives here as an empty string and fails this
    // check, before it is used to build the expected map.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$")).match(guid).hasMatch())
        << "the protocol names the new map id: " << guid.toStdString();
    QMap<QString, QByteArray> expected;
    for (auto it = run.DestBefore().begin(); it != run.DestBefore().end(); ++it) {
        const QString name = QFileInfo(it.key()).fileName();
        // Templates are found by file name alone, although the keys of the snapshot are paths with
        // folders.
        QByteArray empty = TemplateBytes(name);
        // The placeholder has to be filled in decoded text, because in UTF-16 its characters take
        // two bytes each. Encoding it again puts back the mark.
        if (name == u"map.conf")
            empty = Utf16WithMark(FromUtf16(empty).replace(QStringLiteral("%s"), guid));
        // The comparison uses the template with the id already filled in. A file equal to it was
        // not really replaced and therefore must have no backup.
        if (it.value() != empty)
            expected.insert(it.key() + QStringLiteral(".bak"), it.value());
        expected.insert(it.key(), empty);
    }
    // Five settings files and four backups make nine. The count confirms that the sample still
    // contains the one file without a backup, so that both branches are tested.
    EXPECT_EQ(expected.size(), 9) << "four real files kept as backups, opcclient.conf already empty";
    ExpectSameFiles(Snapshot(run.Path(QStringLiteral("Куда"))), expected, "Куда: the empty settings and the backups");
    EXPECT_EQ(LoadMapDocument(run.Path(QStringLiteral("Куда/Scada/Settings/map.conf"))).Container().id(), guid);
}

}  // namespace

// The id matters only for a scenario with an empty destination, where it must be the one from this
// run's protocol; the other scenarios can be checked without it.
void CheckSettingsAfterRun(const TRun& run, const QString& guid) {
    SCOPED_TRACE(run.Scenario().Name);
    ExpectSameFiles(Snapshot(run.Path(QStringLiteral("Откуда"))), run.SourceBefore(), "Откуда is never changed");
    if (run.Scenario().EmptyDestination)
        CheckEmptyDestinationInputs(run, guid);
    else
        ExpectSameFiles(Snapshot(run.Path(QStringLiteral("Куда"))), run.DestBefore(), "Куда is never changed");

    QStringList workingCopies;
    // The search covers the whole root, inputs as well as results, and includes hidden files,
    // which a default listing would leave out.
    QDirIterator it(run.Root(), {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        workingCopies << it.next();
    // Comparing with an empty list, instead of testing a count, prints the paths of the files that
    // were left behind.
    EXPECT_EQ(workingCopies, QStringList()) << "no working copy is left";

    // Every result file loads with its typed loader and keeps the samples' encoding.
    for (const char* file : {"Scada/Settings/opcclient.conf", "Scada/Settings/map.conf", "Server/Settings/hwlayer.conf",
                             "Server/Settings/virm2m.conf", "Server/Settings/iprslayer.conf"})
        EXPECT_TRUE(ReadBytes(Result(run, file)).startsWith("\xFF\xFE")) << file;
    // The typed loaders report a bad file by throwing. Catching it here turns it into a failure
    // with the error's own text, and the remaining checks of that scenario are skipped.
    try {
        // Scenarios are told apart by address, so a copy of one would not be recognised. Whatever
        // is not one of the first two gets the checks for an empty destination, so a new scenario
        // needs a branch of its own.
        if (&run.Scenario() == &RemoteServers())
            CheckRemoteServers(run);
        else if (&run.Scenario() == &LocalServer())
            CheckLocalServer(run);
        else
            CheckEmptyDestination(run);
    } catch (const EMergeError& error) {
        ADD_FAILURE() << "a result file does not load: " << error.Message().toStdString();
    }
}

}  // namespace e2e
