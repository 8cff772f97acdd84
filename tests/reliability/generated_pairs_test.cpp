// The batch program on generated pairs of valid workstations, as an engineer's workstations can
// be: sources that read from their own OPC server, from remote ones or from both, views whose ids
// the other map also has, equal device names on different servers, local controllers,
// concentrators with devices nested in them. Every run must succeed, and its result must hold
// what the table below says of every successful result.
//
// LUVERT_PAIR_RUNS sets the number of pairs (200 by default), LUVERT_PAIR_SEED the first seed; a
// failure names the seed of its pair, which LUVERT_PAIR_SEED with LUVERT_PAIR_RUNS=1 repeats and
// LUVERT_PAIR_KEEP=1 keeps on disk.

#include "reliability_support.h"
#include "result_check.h"

#include "documents/merge_error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>

using namespace reliability;
using namespace testing_support;

namespace {

// The clsid of a workstation's own server, and of most remote ones too, so a clsid alone does not
// tell an own server from a remote one. The host is what separates them.
const QString kOwnClsid = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");
const QString kOtherClsid = QStringLiteral("F8582CF2-88FB-11D0-B850-00C0F0104305");
const QString kCatid = QStringLiteral("63D5F432-CFE4-11D1-B2C8-0060083BA1FB");
const QString kLocalClass = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
const QString kVirmClass = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");
const QString kPlainClass = QStringLiteral("8682957A-181D-4067-BCEE-A20B81FCFC94");
const QString kConcentratorClass = QStringLiteral("FDC68D59-D0F8-4CD9-AFC7-75A2F7E87EE9");
const QString kModuleClass = QStringLiteral("DB97BB1F-A701-40A4-892A-5769E991B2A9");
const QString kLinkType = QStringLiteral("763A83E7-0592-4DCC-8D75-812F1E64958E");
// Both workstations can have a local controller of this name, and remote servers can list it as
// well, which gives equal device names on different servers.
const QString kLocalName = QStringLiteral("ВИРМ-8(4)");
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>");

// The kind decides the file a device is written to: Local, Controller and Plain are items of
// hwlayer.conf, a Controller also gets an entry in virm2m.conf, and a Concentrator goes to
// iprslayer.conf alone.
enum TKind { Local, Controller, Plain, Concentrator };

struct TDevice {
    QString Guid, Name;
    TKind Kind = Plain;
    // The controller number: 0 for the local controller, 0 to 12 for networked ones, -1 for kinds
    // that have none. WriteStation writes it for Controller devices only.
    int BaseID = -1;
    QString IP;
    QStringList Nested;  // concentrators: the names of the devices nested in it
};

struct TServer {
    QString Host, Clsid;
    // True for the workstation's own server. When a station has one it is the first of Servers,
    // which MakePair relies on.
    bool Own = false;
    QStringList Devices;  // the device names its tags use
};

struct TView {
    QString Id, Title;
    // Index of the parent in TStation::Views, less than the view's own index; -1 for the root.
    int Parent = -1;
    QStringList Tags;
    QStringList Links;  // view ids
};

struct TStation {
    QList<TServer> Servers;
    QList<TDevice> Devices;  // of its own OPC server
    QList<TView> Views;      // the root first, parents before children
    // When false, no iprslayer.conf is written at all, so it must stay true for a station that has
    // concentrators.
    bool Iprs = true;
    bool LocalListedInVirm = false;  // virm2m.conf already has a Controller for the local controller
};

// Names as engineers give them; both workstations draw from the same lists.
QStringList ControllerNames() {
    // Seventeen names, while a station takes at most four for its controllers. ЦТП-1 is also the
    // beginning of ЦТП-10, ЦТП-11 and ЦТП-12, so a comparison by prefix would mix devices up.
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("ЦТП-%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("Насосная-%1").arg(i);
    return names;
}
QStringList PlainNames() {
    return {QStringLiteral("Счётчик ТС-1"), QStringLiteral("Счётчик ТС-2"), QStringLiteral("Счётчик ТС-3")};
}
QStringList ConcentratorNames() {
    // MakeStation also picks from this list with r.Below(5), so the bound there must follow the
    // number of names here.
    return {QStringLiteral("ГЛОР-IP-1"), QStringLiteral("ГЛОР-IP-2"), QStringLiteral("ГЛОР-IP-12"), QStringLiteral("РС-1"),
            QStringLiteral("РС-2")};
}
const QStringList kRemoteHosts = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.51"), QStringLiteral("10.0.1.7"),
                                  QStringLiteral("192.168.5.20")};

// All choices come from r in a fixed order, which is what makes a seed repeat its pair. An added,
// removed or moved draw changes what the existing seeds generate. Devices are made even without an
// own server: such a source has server files that its opcclient.conf does not refer to.
TStation MakeStation(TRandom& r, bool own, int remotes, const QString& side) {
    TStation s;
    // Working copies that the draws below take names from, so that two controllers, two plain
    // devices or two concentrators of a station do not get the same name.
    QStringList controllers = ControllerNames(), plain = PlainNames(), concentrators = ConcentratorNames();
    if (r.Chance(80)) {
        s.Devices.append({r.Guid(), kLocalName, Local, 0, QStringLiteral("localhost"), {}});
        s.LocalListedInVirm = r.Chance(10);
    }
    // The pool of controller numbers. Taking from it keeps the numbers of a station's networked
    // controllers distinct, though a 0 in the pool can still meet the local controller's 0.
    QList<int> numbers;
    // Now and then a networked controller has number 0, as the local controller has.
    for (int i = r.Chance(10) ? 0 : 1; i <= 12; ++i)
        numbers << i;
    // None to four controllers. The bound is drawn once, in the loop's initialiser, and the braces
    // evaluate their members from left to right, so the order of the draws is fixed.
    for (int i = r.Below(5); i > 0; --i)
        s.Devices.append({r.Guid(), r.Take(controllers), Controller, r.Take(numbers),
                          QStringLiteral("10.0.%1.%2").arg(r.Below(4)).arg(10 + r.Below(80)), {}});
    for (int i = r.Below(3); i > 0; --i)
        s.Devices.append({r.Guid(), r.Take(plain), Plain, -1, QString(), {}});
    for (int i = r.Below(3); i > 0; --i) {
        TDevice d{r.Guid(), r.Take(concentrators), Concentrator, -1, QStringLiteral("10.0.3.%1").arg(50 + r.Below(40)), {}};
        // None to two nested devices. Their names are drawn without being taken out of a list, so
        // one concentrator can hold two of the same name.
        for (int k = r.Below(3); k > 0; --k)
            // Now and then a nested device has the name of a concentrator elsewhere.
            d.Nested << (r.Chance(15) ? ConcentratorNames()[r.Below(5)] : QStringLiteral("Модуль ДВ-16 №%1").arg(1 + r.Below(20)));
        s.Devices.append(d);
    }
    // Items of hwlayer.conf first, as the inventory lists them, then the concentrators.
    std::stable_partition(s.Devices.begin(), s.Devices.end(), [](const TDevice& d) { return d.Kind != Concentrator; });
    // Now and then a concentrator has the name of a device of hwlayer.conf: two rows of one name.
    if (r.Chance(10) && s.Devices.size() >= 2 && s.Devices.last().Kind == Concentrator && s.Devices[0].Kind != Concentrator)
        s.Devices.last().Name = s.Devices[s.Devices[0].Kind == Local && s.Devices[1].Kind != Concentrator ? 1 : 0].Name;
    // Only a source without concentrators can lack iprslayer.conf, one time in five. The
    // destination has the file even when it lists no device. The chance stands last in the
    // condition, so it is drawn only when the rest holds.
    s.Iprs = !(side == u"Откуда" && !std::any_of(s.Devices.begin(), s.Devices.end(),
                                                  [](const TDevice& d) { return d.Kind == Concentrator; }) &&
               r.Chance(20));

    if (own) {
        // The own server can be written as localhost or as 127.0.0.1. The tags use the spelling
        // chosen here, while the plan and DevicesByServer call it localhost in both cases.
        TServer server{r.Chance(70) ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"), kOwnClsid, true, {}};
        // Concentrators are offered to the tags like other devices; the devices nested in them are
        // not.
        for (const TDevice& d : s.Devices)
            server.Devices << d.Name;
        s.Servers.append(server);
    }
    // Hosts are taken from a copy, so the remote servers of one station differ in host. The other
    // workstation starts from the full list again and can have the same host, with other devices
    // or another clsid.
    QStringList hosts = kRemoteHosts;
    for (int i = 0; i < remotes; ++i) {
        TServer server{r.Take(hosts), r.Chance(85) ? kOwnClsid : kOtherClsid, false, {}};
        // The local controller's name is in the list twice, which makes it likelier to be drawn
        // for a remote server.
        QStringList names = ControllerNames() + PlainNames() + QStringList{kLocalName, kLocalName};
        for (int k = 1 + r.Below(3); k > 0; --k)
            server.Devices << r.Take(names);
        s.Servers.append(server);
    }
    return s;
}

// Views with tags of the station's servers and links between them; Shared: ids the other map has.
void MakeViews(TRandom& r, TStation& s, const QString& side, const QStringList& shared) {
    const int count = 1 + r.Below(6);
    for (int i = 0; i < count; ++i) {
        TView v;
        // An id of the other map is used for 30% of roots and 40% of other views when there are
        // any to share. The loop below replaces an id this map already has, so ids collide only
        // between the two maps, not within one.
        v.Id = !shared.isEmpty() && r.Chance(i == 0 ? 30 : 40) ? shared[r.Below(int(shared.size()))] : r.Guid();
        for (const TView& other : std::as_const(s.Views))
            if (other.Id == v.Id)
                v.Id = r.Guid();
        v.Title = i == 0 ? side : QStringLiteral("%1 вид %2").arg(side).arg(i);
        // The parent is drawn from the views made before this one, so the views form one tree
        // under view 0 and the recursion in WriteStation ends.
        v.Parent = i == 0 ? -1 : r.Below(i);
        for (int t = r.Below(4); t > 0 && !s.Servers.isEmpty(); --t) {
            const TServer& server = s.Servers[r.Below(int(s.Servers.size()))];
            // An own server has no devices when the station drew none. The tag is then dropped, so
            // a view can end up with fewer tags than were drawn for it.
            if (server.Devices.isEmpty())
                continue;
            v.Tags << QStringLiteral("DA.[%1{%2}].%3.Значение").arg(server.Host, server.Clsid, server.Devices[r.Below(int(server.Devices.size()))]);
        }
        s.Views.append(v);
    }
    // Each view but the root gets a link from its parent, and three in ten link back to the root,
    // so the links can form cycles although the tree has none.
    for (int i = 1; i < s.Views.size(); ++i) {
        s.Views[s.Views[i].Parent].Links << s.Views[i].Id;
        if (r.Chance(30))
            s.Views[i].Links << s.Views[0].Id;
    }
}

// Writes the settings of one workstation under root/side. The root must end with a slash, because
// the side's name is appended to it directly.
void WriteStation(const QString& root, const QString& side, const TStation& s) {
    const QString scada = root + side + QStringLiteral("/Scada/Settings/");
    const QString server = root + side + QStringLiteral("/Server/Settings/");
    QDir().mkpath(scada);
    QDir().mkpath(server);

    QStringList opc{kDecl, QStringLiteral("<opcclient OnlineTimeout=\"5\">"), QStringLiteral("\t<opc_da_server_list>")};
    for (const TServer& v : s.Servers)
        opc << QStringLiteral("\t\t<server host=\"%1\" catid=\"%2\" clsid=\"%3\" enabled=\"1\">").arg(v.Host, kCatid, v.Clsid)
            << QStringLiteral("\t\t\t<authInfo/>") << QStringLiteral("\t\t</server>");
    opc << QStringLiteral("\t</opc_da_server_list>") << QStringLiteral("</opcclient>");
    WriteLines(scada + QStringLiteral("opcclient.conf"), opc);

    QStringList map{kDecl, QStringLiteral("<Configuration>")};
    // A std::function rather than a plain lambda, because it calls itself for the children. The
    // depth only sets the indentation.
    const std::function<void(int, int)> view = [&](int k, int depth) {
        const TView& v = s.Views[k];
        const QString in(depth, u'\t');
        map << in + QStringLiteral("<Container id=\"%1\" title=\"%2\" backgroundColor=\"#d4d0c8\">").arg(v.Id, v.Title);
        // Objects are 20 high and placed 24 apart, so they do not overlap: tags at 8, 32, 56, and
        // links go on from there. With two tags the first link is at 56.
        int y = 8;
        for (const QString& tag : v.Tags) {
            map << in + QStringLiteral("\t<Object type=\"B1E2\">") << in + QStringLiteral("\t\t<Rect x=\"8\" y=\"%1\" Width=\"60\" Height=\"20\"/>").arg(y)
                << in + QStringLiteral("\t\t<Tag>%1</Tag>").arg(tag) << in + QStringLiteral("\t</Object>");
            y += 24;
        }
        for (const QString& link : v.Links) {
            map << in + QStringLiteral("\t<Object type=\"%1\">").arg(kLinkType) << in + QStringLiteral("\t\t<AttachedView>%1</AttachedView>").arg(link)
                << in + QStringLiteral("\t\t<Rect x=\"100\" y=\"%1\" Width=\"60\" Height=\"20\"/>").arg(y) << in + QStringLiteral("\t</Object>");
            y += 24;
        }
        // Children are written inside the Container of their parent, so the nesting of the
        // elements carries what Parent holds.
        for (int c = 0; c < s.Views.size(); ++c)
            if (s.Views[c].Parent == k)
                view(c, depth + 1);
        map << in + QStringLiteral("</Container>");
    };
    // Every other view has its parent chain end at view 0, so this one call writes the whole map.
    view(0, 1);
    map << QStringLiteral("</Configuration>");
    WriteLines(scada + QStringLiteral("map.conf"), map);

    QStringList hw{kDecl, QStringLiteral("<Configuration Version=\"1\">"), QStringLiteral("\t<OPCLayer>")};
    QStringList virm{kDecl, QStringLiteral("<Configuration version=\"1.1\">")};
    QStringList iprs{kDecl, QStringLiteral("<Configuration>"), QStringLiteral("\t<Settings Version=\"1\">"),
                     QStringLiteral("\t\t<Driver ID=\"74CEA1A0-A903-4CE3-A78C-69A78C9B1167\" Version=\"1\"/>"),
                     QStringLiteral("\t</Settings>")};
    // Appends one Controller to virm2m.conf. Shared by the networked controllers and by a local
    // controller that is listed there too.
    const auto controller = [&virm](const QString& id, const QString& name, const QString& ip, int number) {
        virm << QStringLiteral("\t<Controller ID=\"%1\">").arg(id) << QStringLiteral("\t\t<Name>%1</Name>").arg(name)
             << QStringLiteral("\t\t<IP>%1</IP>").arg(ip) << QStringLiteral("\t\t<VIRM4_8>0</VIRM4_8>")
             << QStringLiteral("\t\t<LuvertBaseID>%1</LuvertBaseID>").arg(number) << QStringLiteral("\t\t<Lines>")
             << QStringLiteral("\t\t\t<line mode=\"1\" filter=\"\" ignore_subdevice_settings=\"false\"/>")
             << QStringLiteral("\t\t</Lines>") << QStringLiteral("\t</Controller>");
    };
    for (const TDevice& d : s.Devices) {
        if (d.Kind == Concentrator) {
            iprs << QStringLiteral("\t<Device ID=\"%1\" Tag=\"GIP\" DeviceNumber=\"1\" InterfaceUART=\"0\" Name=\"%2\" DeviceIP=\"%3\">")
                        .arg(d.Guid, d.Name, d.IP)
                 << QStringLiteral("\t\t<Class>%1</Class>").arg(kConcentratorClass);
            // The nested ID joins the first eight characters of the concentrator's ID with the
            // number of lines written so far, which grows with each device and so keeps the IDs of
            // the file apart. The first nested device of the first concentrator comes after 7
            // lines and ends in 000000000007; a second one, four lines later, ends in
            // 000000000011.
            for (const QString& nested : d.Nested)
                iprs << QStringLiteral("\t\t<Device ID=\"%1\" Tag=\"DV16\" DeviceNumber=\"11\" InterfaceUART=\"1\" Name=\"%2\" DeviceIP=\"\">")
                            .arg(d.Guid.left(8) + QStringLiteral("-0000-4000-8000-") + QString::number(iprs.size()).rightJustified(12, u'0'), nested)
                     << QStringLiteral("\t\t\t<Class>%1</Class>").arg(kModuleClass) << QStringLiteral("\t\t\t<Address>11</Address>")
                     << QStringLiteral("\t\t</Device>");
            iprs << QStringLiteral("\t\t<Address>%1:4001</Address>").arg(d.IP) << QStringLiteral("\t</Device>");
            continue;
        }
        const QString cls = d.Kind == Local ? kLocalClass : d.Kind == Controller ? kVirmClass : kPlainClass;
        // Plain devices have no type, and an empty one is written below as an empty ControllerType
        // element rather than left out.
        const QString type = d.Kind == Local ? QStringLiteral("VIRM8_4") : d.Kind == Controller ? QStringLiteral("VIRM2M") : QString();
        hw << QStringLiteral("\t\t<Item ID=\"%1\" Type=\"%2\" Tag=\"%3\">").arg(d.Guid, d.Kind == Plain ? QStringLiteral("3") : QStringLiteral("1"), d.Name)
           << QStringLiteral("\t\t\t<Class>%1</Class>").arg(cls)
           << (type.isEmpty() ? QStringLiteral("\t\t\t<ControllerType/>") : QStringLiteral("\t\t\t<ControllerType>%1</ControllerType>").arg(type))
           << QStringLiteral("\t\t</Item>");
        // The entry has the same ID and name as the item in hwlayer.conf, so the two files
        // describe one device.
        if (d.Kind == Controller)
            controller(d.Guid, d.Name, d.IP, d.BaseID);
        // The local controller's entry gets the host localhost and number 0, the values
        // MakeStation gave the device.
        if (d.Kind == Local && s.LocalListedInVirm)
            controller(d.Guid, d.Name, QStringLiteral("localhost"), 0);
    }
    hw << QStringLiteral("\t</OPCLayer>") << QStringLiteral("</Configuration>");
    virm << QStringLiteral("</Configuration>");
    iprs << QStringLiteral("</Configuration>");
    WriteLines(server + QStringLiteral("hwlayer.conf"), hw);
    WriteLines(server + QStringLiteral("virm2m.conf"), virm);
    if (s.Iprs)
        WriteLines(server + QStringLiteral("iprslayer.conf"), iprs);
}

// One generated pair, the plan it is run with and what the run gave.
struct TPair {
    quint32 Seed = 0;
    TStation Dest, Source;
    QJsonObject Plan;
    QStringList Options;
    QSet<QString> LeftOutServers;  // "host{clsid}" of source servers the plan leaves out
    // When false, the source's own devices are not in the plan and the checks expect none of their
    // nested devices in the result.
    bool ServerSide = false;       // the source's own server's devices are merged
    // For a name that two rows share it holds the answer of the first row, which is the one the
    // checks go by.
    QMap<QString, bool> Transfer;  // per source device name
    TCliRun Run;
    QJsonObject Report;
    // Both are filled only when the run succeeded; the invariants are not called on a pair without
    // them.
    TSettingsTree DestTree, Result;
    // The plan goes into the message with the seed, so a failed run can be judged from the log
    // alone.
    QString Describe() const {
        return QStringLiteral("seed %1 (%2)").arg(Seed).arg(QString::fromUtf8(QJsonDocument(Plan).toJson(QJsonDocument::Compact)));
    }
};

// Makes a pair from nothing but its seed. It writes no files; the plan's answers are recorded in
// LeftOutServers, ServerSide and Transfer as well, so that the checks know what to expect.
TPair MakePair(quint32 seed) {
    TRandom r(seed);
    TPair p;
    p.Seed = seed;
    p.Dest = MakeStation(r, true, r.Below(3), QStringLiteral("Куда"));
    // Sources: own server only, own and remote servers, or remote servers only.
    const int shape = r.Below(3);
    // Shape 0 gives the own server alone, shape 1 the own server and one or two remote ones, shape
    // 2 one or two remote ones only. In each case the source has at least one server.
    p.Source = MakeStation(r, shape != 2, shape == 0 ? 0 : 1 + r.Below(2), QStringLiteral("Откуда"));
    MakeViews(r, p.Dest, QStringLiteral("Куда"), {});
    // The destination's views have to exist before the source's, which borrow some of their ids.
    QStringList destIds;
    for (const TView& v : std::as_const(p.Dest.Views))
        destIds << v.Id;
    MakeViews(r, p.Source, QStringLiteral("Откуда"), destIds);

    // The servers offered in the dialog: those whose tags the source map shows, when there are two.
    QStringList withTags;
    for (const TServer& s : std::as_const(p.Source.Servers)) {
        // The own server is asked about as localhost, but its tags are searched under the spelling
        // its station uses, which may be 127.0.0.1.
        const QString host = s.Own ? QStringLiteral("localhost") : s.Host;
        for (const TView& v : std::as_const(p.Source.Views))
            for (const QString& tag : v.Tags)
                if (tag.startsWith(QStringLiteral("DA.[%1{").arg(s.Host)) && !withTags.contains(host))
                    withTags << host;
    }
    // Stays true when the question about servers is not put, or when the own server is not among
    // those offered.
    bool ownTicked = true;
    if (p.Source.Servers.size() >= 2 && withTags.size() >= 2) {
        QJsonObject ticks;
        for (const QString& host : withTags) {
            // Each offered server stays ticked four times in five, so a plan can also leave all of
            // them out.
            const bool tick = r.Chance(80);
            ticks.insert(host, tick);
            for (const TServer& s : std::as_const(p.Source.Servers))
                if (!tick && (s.Own ? QStringLiteral("localhost") : s.Host) == host)
                    p.LeftOutServers.insert(QStringLiteral("%1{%2}").arg(host, s.Clsid));
            if (host == u"localhost")
                ownTicked = tick;
        }
        p.Plan.insert(QStringLiteral("opcServers"), ticks);
    }
    // Looking at the first server is enough, because MakeStation appends the own one before any
    // remote.
    p.ServerSide = !p.Source.Servers.isEmpty() && p.Source.Servers[0].Own && ownTicked;
    if (p.ServerSide && !p.Source.Devices.isEmpty()) {
        QJsonObject devices;
        // Counts the new names of this plan, Новый-1, Новый-2 and so on, so that no two devices
        // are renamed alike.
        int fresh = 0;
        for (const TDevice& d : std::as_const(p.Source.Devices)) {
            QJsonObject answer{{QStringLiteral("transfer"), r.Chance(75)}};
            if (r.Chance(15))
                answer.insert(QStringLiteral("name"), QStringLiteral("Новый-%1").arg(++fresh));
            // The first row of a name: its answer is stored as an object, and Transfer keeps it
            // for the checks.
            if (!devices.contains(d.Name)) {
                p.Transfer.insert(d.Name, answer.value(u"transfer").toBool());
                devices.insert(d.Name, answer);
                continue;
            }
            // A second row of the name: one answer per row, each row answered differently.
            QJsonObject first = devices.value(d.Name).toObject();
            // The second row turns the first answer round and gets a new name of its own, so the
            // two answers cannot be confused. The object becomes an array of both. MakeStation
            // makes at most two rows of a name; a third would not fit here, since the stored value
            // would no longer be an object.
            answer.insert(QStringLiteral("transfer"), !first.value(u"transfer").toBool());
            answer.insert(QStringLiteral("name"), QStringLiteral("Новый-%1").arg(++fresh));
            devices.insert(d.Name, QJsonArray{first, answer});
        }
        p.Plan.insert(QStringLiteral("devices"), devices);
    }
    p.Plan.insert(QStringLiteral("continueWithoutConcentrators"), true);
    // The generated devices and hosts have addresses in 10.0 and 192.168, so an address in 10.9.0
    // cannot coincide with one of them.
    p.Plan.insert(QStringLiteral("controllerAddress"), QStringLiteral("10.9.0.%1").arg(1 + r.Below(200)));
    // The view is one of the destination's. MakeViews makes at least one, so the list is not
    // empty.
    p.Plan.insert(QStringLiteral("mapView"), QJsonObject{{QStringLiteral("id"), destIds[r.Below(int(destIds.size()))]}});
    p.Plan.insert(QStringLiteral("addSubView"), r.Chance(50));
    if (r.Chance(30))
        p.Options << QStringLiteral("--no-optimize");
    return p;
}

// The devices each server of either workstation has, as its tags name them: "host{clsid}" -> names.
QMap<QString, QStringList> DevicesByServer(const TPair& p) {
    // A remote server that both workstations use gets the devices of both in one entry, so a tag
    // from either map is accepted. The key stops before the closing brace, as the check that looks
    // it up cuts it from the tag; the entries of LeftOutServers do have the brace.
    QMap<QString, QStringList> devices;
    for (const TStation* s : {&p.Dest, &p.Source})
        for (const TServer& server : s->Servers)
            devices[(server.Own ? QStringLiteral("localhost") : server.Host) + u'{' + server.Clsid] << server.Devices;
    return devices;
}

// What every successful result holds. A row with a reason to skip names a known fault that still shows.
struct TInvariant {
    // One row of the table of checks. Faults returns a line for each violation and an empty list
    // when the rule holds.
    const char* Name;
    // Null lets a fault fail the test. With a text the check still runs, and the number of its
    // faults is printed with that text, but it does not fail.
    const char* Skip;
    std::function<QStringList(const TPair&)> Faults;
};

// The test collects the faults under the index of the row, so a new row needs no change elsewhere.
// Each check gets a pair whose report and trees have been read.
const TInvariant kInvariants[] = {
    {"every map tag names a server of the result's opcclient.conf", nullptr,
     [](const TPair& p) { return TagsWithoutServer(p.Result, p.LeftOutServers); }},
    {"a remote server's tags keep the names of that server's devices", nullptr,
     [](const TPair& p) {
         const QMap<QString, QStringList> devices = DevicesByServer(p);
         QStringList faults;
         for (const QString& tag : p.Result.Tags) {
             const QString server = tag.mid(4, tag.indexOf(QStringLiteral("}]")) - 4);
             // Tags of the own server are passed over, because the plan can rename its devices and
             // this map holds the names as they were generated.
             if (server.startsWith(QStringLiteral("localhost{")))
                 continue;
             // From the same tag this takes ЦТП-3: what follows the bracket and dot, up to the
             // value part.
             const QString device = tag.mid(tag.indexOf(QStringLiteral("}].")) + 3).section(QStringLiteral(".Значение"), 0, 0);
             if (!devices.value(server).contains(device))
                 faults << QStringLiteral("tag %1 names a device server %2 does not have").arg(tag, server);
         }
         return faults;
     }},
    {"no two views share an id", nullptr, [](const TPair& p) { return RepeatedViewIds(p.Result); }},
    // The optimisation removes views and leaves the links to them, as the samples' results show.
    {"every link leads to a view, or to one the optimisation removed", nullptr,
     [](const TPair& p) {
         // The ids a link may still hold although no view has them. Any other link without a view
         // is a fault.
         QStringList removed;
         for (const QJsonValue& v : p.Report.value(u"changes").toObject().value(u"viewsRemoved").toArray())
             removed << v.toObject().value(u"id").toString();
         // A link to a removed view whose id the destination has leads nowhere under a new id.
         for (const QJsonValue& v : p.Report.value(u"warnings").toArray())
             if (v.toObject().value(u"kind").toString() == u"linkTargetTaken")
                 removed << v.toObject().value(u"newValue").toString();
         QStringList faults;
         // The faults come as texts, so an announced one is recognised by the removed id that
         // occurs in it.
         for (const QString& fault : LinksLeadingNowhere(p.Result))
             if (!std::any_of(removed.begin(), removed.end(), [&fault](const QString& id) { return fault.contains(id); }))
                 faults << fault;
         return faults;
     }},
    {"every carried device is there under its new name, every left-out one nowhere", nullptr,
     [](const TPair& p) {
         QStringList faults;
         // Without the source's own server no device was offered, so there are no answers to
         // compare with.
         if (!p.ServerSide)
             return faults;
         // The new names come from the report and not from the plan, which does not give one for
         // every device.
         QMap<QString, QString> newNames;
         // Rows that share a name are one device in the files, answered by the first row.
         for (const QJsonValue& v : p.Report.value(u"controllers").toObject().value(u"offered").toArray())
             if (!newNames.contains(v.toObject().value(u"name").toString()))
                 newNames.insert(v.toObject().value(u"name").toString(), v.toObject().value(u"newName").toString());
         for (const TDevice& d : p.Source.Devices) {
             // Devices are found by ID, since the name is what may have changed. Concentrators are
             // kept in another list than the items of hwlayer.conf.
             const auto& list = d.Kind == Concentrator ? p.Result.Devices : p.Result.Items;
             QStringList names;
             for (const auto& e : list)
                 if (e.Id == d.Guid)
                     names << e.Name;
             if (!p.Transfer.value(d.Name, true) && !names.isEmpty())
                 faults << QStringLiteral("%1 was left out, the result holds it as %2").arg(d.Name, names.join(u','));
             // Comparing whole lists catches three cases at once: the device is missing, it is
             // there twice, or it has another name. A device the report does not offer fails too,
             // as its expected name is then empty.
             if (p.Transfer.value(d.Name, true) && names != QStringList{newNames.value(d.Name)})
                 faults << QStringLiteral("%1 was carried as %2, the result holds %3")
                               .arg(d.Name, newNames.value(d.Name), names.join(u','));
         }
         return faults;
     }},
    {"names are unique in each server file", nullptr, [](const TPair& p) { return RepeatedDeviceNames(p.Result); }},
    {"the devices nested in concentrators keep their names", nullptr,
     [](const TPair& p) {
         // The destination's nested devices are expected in any case; those of the source are
         // added only for concentrators that were carried.
         QStringList expected = p.DestTree.NestedDevices;
         if (p.ServerSide)
             for (const TDevice& d : p.Source.Devices)
                 if (d.Kind == Concentrator && p.Transfer.value(d.Name, true))
                     expected << d.Nested;
         QStringList found = p.Result.NestedDevices;
         // Sorting makes the order irrelevant, while a name that occurs twice must still be found
         // twice.
         expected.sort();
         found.sort();
         return found == expected ? QStringList()
                                  : QStringList{QStringLiteral("nested devices %1, expected %2").arg(found.join(u','), expected.join(u','))};
     }},
    {"the destination's part is unchanged", nullptr, [](const TPair& p) { return DestinationChanges(p.DestTree, p.Result); }},
    {"the report agrees with the files", nullptr,
     [](const TPair& p) { return ReportDisagreements(p.Report, p.DestTree, p.Result); }},
    // The product's own check of its result: links lead where they led, tags name devices and
    // servers, names and numbers are unique. What it may find is what the merge says it does: a
    // link to a view the optimisation removed, an ID or number the destination has already, the
    // tags of a device or server left out on a view that stays for what it shows of others.
    {"the result's check finds nothing the merge did not announce", nullptr,
     [](const TPair& p) {
         QStringList faults;
         // A report without the reference check is a fault by itself, and the comparison below
         // would have nothing to count against.
         const QJsonValue references = p.Report.value(u"references");
         if (!references.isObject())
             return QStringList{QStringLiteral("the report has no reference check")};
         // What the merge announced, by the kind of finding it excuses. The sets are filled in a
         // first pass over the warnings, so that a finding may come before the warning that
         // explains it.
         QSet<QString> removed, idsTaken, numbersTaken, leftOut;
         const QJsonObject changes = p.Report.value(u"changes").toObject();
         for (const QJsonValue& v : changes.value(u"viewsRemoved").toArray())
             removed << v.toObject().value(u"id").toString();
         for (const QJsonValue& v : changes.value(u"devicesLeftOut").toArray())
             leftOut << v.toString();
         const QJsonArray warnings = p.Report.value(u"warnings").toArray();
         for (const QJsonValue& v : warnings) {
             const QJsonObject w = v.toObject();
             if (w.value(u"kind").toString() == u"linkTargetTaken")
                 removed << w.value(u"newValue").toString();
             if (w.value(u"kind").toString() == u"deviceIdTaken")
                 idsTaken << w.value(u"value").toString();
             if (w.value(u"kind").toString() == u"baseIdTaken")
                 numbersTaken << w.value(u"value").toString();
         }
         int found = 0;
         for (const QJsonValue& v : warnings) {
             const QJsonObject w = v.toObject();
             const QString kind = w.value(u"kind").toString();
             const QString subject = w.value(u"subject").toString();
             if (!QStringList{QStringLiteral("linkNowhere"), QStringLiteral("linkRetargeted"), QStringLiteral("viewIdRepeated"),
                              QStringLiteral("tagWithoutDevice"), QStringLiteral("tagWithoutServer"),
                              QStringLiteral("deviceNameRepeated"), QStringLiteral("deviceIdRepeated"),
                              QStringLiteral("controllerNumberRepeated")}
                      .contains(kind))
                 continue;
             // Counted before the excuses are applied, because the total is compared with the
             // report's own count, which covers announced findings as well.
             ++found;
             // Each kind is excused only by its own set. When the source's own server was left
             // out, any tag without a device is accepted. A retargeted link, a repeated view id
             // and a repeated device name have no excuse and are faults whenever they appear.
             if ((kind == u"linkNowhere" && removed.contains(subject)) || (kind == u"deviceIdRepeated" && idsTaken.contains(subject)) ||
                 (kind == u"controllerNumberRepeated" && numbersTaken.contains(subject)) ||
                 (kind == u"tagWithoutDevice" &&
                  (leftOut.contains(subject) || p.LeftOutServers.contains(QStringLiteral("localhost{") + kOwnClsid + u'}'))) ||
                 (kind == u"tagWithoutServer" && p.LeftOutServers.contains(subject)))
                 continue;
             faults << w.value(u"text").toString();
         }
         // Guards the report against itself: the number it states must match the findings listed
         // among its warnings.
         if (found != references.toObject().value(u"introduced").toInt())
             faults << QStringLiteral("the report counts %1 findings, its warnings hold %2")
                           .arg(references.toObject().value(u"introduced").toInt())
                           .arg(found);
         return faults;
     }},
};

// Works in batches: generate and write the pairs, run the program on them in parallel, then check
// each result and delete it. Faults are collected over all pairs and judged at the end, so one bad
// seed does not hide the others.
TEST(GeneratedPairs, EveryResultHoldsWhatEveryResultMust) {
    const int runs = Setting("LUVERT_PAIR_RUNS", 200);
    const int firstSeed = Setting("LUVERT_PAIR_SEED", 1);
    const bool keep = Setting("LUVERT_PAIR_KEEP", 0) != 0;
    QTemporaryDir work;
    work.setAutoRemove(!keep);
    ASSERT_TRUE(work.isValid());
    if (keep)
        std::cout << "pairs kept in " << work.path().toStdString() << std::endl;

    QMap<int, QStringList> faults;  // per invariant: "seed: fault"
    QStringList failedRuns;
    QStringList reports;
    QMap<QString, int> seen;  // how often the cases worth generating came up
    // At least 1, because the batch size below is a multiple of it and a step of zero would never
    // end the loop.
    const int parallel = std::max(1, Setting("LUVERT_PAIR_PARALLEL", 3));
    // By default a batch is 12 pairs, so 200 pairs take 17 batches, the last with 8. The files of
    // only one batch have to be on disk at a time, apart from those of failed runs and the reports
    // set aside.
    for (int from = 0; from < runs; from += 4 * parallel) {
        QList<TPair> pairs;
        QList<QStringList> argLists;
        for (int n = from; n < std::min(runs, from + 4 * parallel); ++n) {
            // The seed follows from the position: with the first seed 1, the pair at n = 41 has
            // seed 42, and starting at 42 makes the same pair first.
            TPair p = MakePair(quint32(firstSeed + n));
            const QString root = work.filePath(QString::number(p.Seed)) + u'/';
            WriteStation(root, QStringLiteral("Куда"), p.Dest);
            WriteStation(root, QStringLiteral("Откуда"), p.Source);
            const QString plan = root + QStringLiteral("plan.json");
            WriteBytes(plan, QJsonDocument(p.Plan).toJson());
            // The report is written beside the pair's folder, not in it, so it outlives the
            // removal of that folder.
            argLists << p.Options + QStringList{QStringLiteral("--plan"), plan, QStringLiteral("--report"),
                                                work.filePath(QStringLiteral("report-%1.json").arg(p.Seed)), root};
            pairs << p;
        }
        const QList<TCliRun> done = RunClis(argLists, parallel);
        // The argument lists were added in step with the pairs, so the run at index k is taken as
        // that of pair k.
        for (qsizetype k = 0; k < pairs.size(); ++k) {
            TPair& p = pairs[k];
            p.Run = done[k];
            const QString root = work.filePath(QString::number(p.Seed)) + u'/';
            const QString report = work.filePath(QStringLiteral("report-%1.json").arg(p.Seed));
            // A failed run has no result to check. Its folder is not removed here and stays until
            // the temporary directory goes.
            if (!p.Run.Finished || p.Run.Crashed || p.Run.ExitCode != 0) {
                failedRuns << p.Describe() + QStringLiteral(": ") + QString::fromStdString(p.Run.Describe());
                continue;
            }
            p.Report = QJsonDocument::fromJson(ReadBytes(report)).object();
            // Reports of seeds divisible by ten stay on disk for the validator at the end: seeds 1
            // to 200 leave 20 of them. A short run can leave none.
            if (p.Seed % 10 == 0)
                reports << report;
            else if (!keep)
                QFile::remove(report);
            // Reading can throw when a file does not load. That counts as a failed run and does
            // not stop the other pairs.
            try {
                p.DestTree = TSettingsTree::Read(root, QStringLiteral("Куда"));
                p.Result = TSettingsTree::Read(root, QStringLiteral("КудаНовые"));
            } catch (const EMergeError& e) {
                failedRuns << p.Describe() + QStringLiteral(": a result file does not load: ") + e.Message();
                continue;
            }
            for (int i = 0; i < int(std::size(kInvariants)); ++i)
                for (const QString& fault : kInvariants[i].Faults(p))
                    faults[i] << QStringLiteral("seed %1: %2").arg(p.Seed).arg(fault);
            const QJsonObject changes = p.Report.value(u"changes").toObject();
            // Adding a bool counts 0 or 1 and also creates the entry, so a case that never came up
            // is printed as 0 and shows that the generator misses it. Warning kinds appear only
            // once they have occurred.
            seen[QStringLiteral("own server's devices merged")] += p.ServerSide;
            const QJsonObject answers = p.Plan.value(u"devices").toObject();
            seen[QStringLiteral("rows sharing a name")] +=
                std::any_of(answers.begin(), answers.end(), [](const QJsonValue& a) { return a.isArray(); });
            seen[QStringLiteral("source with own and remote servers")] += p.ServerSide && p.Source.Servers.size() > 1;
            seen[QStringLiteral("device left out")] += !changes.value(u"devicesLeftOut").toArray().isEmpty();
            seen[QStringLiteral("local controller converted")] += changes.value(u"localController").isObject();
            seen[QStringLiteral("views removed")] += !changes.value(u"viewsRemoved").toArray().isEmpty();
            seen[QStringLiteral("servers added")] += !changes.value(u"serversAdded").toArray().isEmpty();
            for (const QJsonValue& w : p.Report.value(u"warnings").toArray())
                seen[w.toObject().value(u"kind").toString()] += 1;
            // Removed even when an invariant found faults: the seed in the message is enough to
            // make the pair again.
            if (!keep)
                QDir(root).removeRecursively();
        }
    }
    QStringList summary;
    for (auto i = seen.cbegin(); i != seen.cend(); ++i)
        summary << QStringLiteral("%1: %2").arg(i.key()).arg(i.value());
    std::cout << runs << " pairs; " << summary.join(QStringLiteral(", ")).toStdString() << std::endl;

    // An expectation and not an assertion, so the invariants are still reported when some pairs
    // did not run. Only the first five are printed.
    EXPECT_TRUE(failedRuns.isEmpty()) << failedRuns.size() << " of " << runs << " valid pairs did not merge:\n"
                                      << failedRuns.mid(0, 5).join(u'\n').toStdString();
    for (int i = 0; i < int(std::size(kInvariants)); ++i) {
        const TInvariant& row = kInvariants[i];
        // A row without faults has no entry in the map, and value() then gives an empty list.
        const QStringList& found = faults.value(i);
        if (row.Skip) {
            std::cout << "[ SKIPPED  ] \"" << row.Name << "\": " << row.Skip << " (" << found.size() << " faults in "
                      << runs << " pairs)" << std::endl;
            continue;
        }
        EXPECT_TRUE(found.isEmpty()) << row.Name << ": " << found.size() << " faults, the first:\n"
                                     << found.mid(0, 5).join(u'\n').toStdString();
    }

    // Every tenth report against the schema, in one call of the validator.
    // Not under Wine, which starts the Linux validator but cannot wait for it to end.
    if (!reports.isEmpty() && !UnderWine()) {
        QProcess validator;
        // Both macros have to be string literals, since QStringLiteral accepts nothing else. All
        // reports are passed as arguments of one process, which saves starting Python for each.
        validator.start(QStringLiteral(LUVERT_PYTHON), QStringList{QStringLiteral(LUVERT_VALIDATE_REPORT)} + reports);
        // Without a started process the exit code below would say nothing, so the test stops here.
        ASSERT_TRUE(validator.waitForStarted(30000)) << "the validator does not start";
        validator.waitForFinished(120000);
        // The validator's output is added to the message, since it is what names the report and
        // the rule at fault.
        EXPECT_EQ(validator.exitCode(), 0) << (validator.readAllStandardOutput() + validator.readAllStandardError()).toStdString();
    }
}

}  // namespace
