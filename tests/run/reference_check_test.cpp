// The check of a workstation's cross-references.

#include "documents/merge_error.h"
#include "run/merge_run.h"
#include "run/reference_check.h"
#include "server_merge/rename_propagation.h"
#include "test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Exercises the cross-reference check at three levels: CheckReferences on small generated
// workstations, RetargetedLinks on lists of links held in memory, and a whole TMergeRun on a
// copied example. The generated cases start from a TWorkstation whose default lists give no
// findings; a test alters some entries, calls Write, and only then passes the two settings folders
// to the check, so a change made after Write would go unnoticed. Found flattens findings into
// strings that compare as a list, which makes their number and order part of the expectation.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>");

// A workstation whose files hold what the test gives, each fault in its own place.
struct TWorkstation {
    // The tests replace entries by index, so the positions matter: 0 and 5 open the views V1 and
    // V2, 1 and 6 hold their links, 2 and 3 the local and the remote tag. The defaults resolve one
    // another: V1 links to V2, V2 links to the root R that Write puts around them, and each tag
    // has its device or server in the lists below.
    QStringList Views = {QStringLiteral("\t\t<Container id=\"V1\" title=\"Цех\">"),
                         QStringLiteral("\t\t\t<Object type=\"X\"><AttachedView>V2</AttachedView></Object>"),
                         QStringLiteral("\t\t\t<Object type=\"X\"><Tag>") + LocalServerTagPrefix + QStringLiteral("K.1.T</Tag></Object>"),
                         QStringLiteral("\t\t\t<Object type=\"X\"><Tag>DA.[10.0.0.5{AB}].Remote.T</Tag></Object>"),
                         QStringLiteral("\t\t</Container>"),
                         QStringLiteral("\t\t<Container id=\"V2\" title=\"Склад\">"),
                         QStringLiteral("\t\t\t<Object type=\"X\"><AttachedView>R</AttachedView></Object>"),
                         QStringLiteral("\t\t</Container>")};
    // Host and clsid in one string, the same form in which the remote tag in Views names its
    // server; removing the last entry therefore leaves that tag without a server.
    QStringList Servers = {QStringLiteral("localhost{188D08EC-72CB-425B-8EA8-EE2308736440}"), QStringLiteral("10.0.0.5{AB}")};
    QStringList Items = {QStringLiteral("g-k|K.1"), QStringLiteral("g-n|N")};  // ID|Tag
    // Shares its ID and name with the first of Items. The sound case expects no finding from this,
    // so an ID or name repeats only within one file, not between hwlayer.conf and virm2m.conf.
    QStringList Controllers = {QStringLiteral("g-k|K.1|1")};                   // ID|Name|LuvertBaseID
    QStringList Devices = {QStringLiteral("d-1|ГЛОР")};                          // ID|Name

    // Writes all five settings files. The folder needs its trailing separator, because the
    // relative names are appended to it directly.
    void Write(const QString& folder) const {
        const QString scada = folder + QStringLiteral("Scada/Settings/");
        const QString server = folder + QStringLiteral("Server/Settings/");
        QDir().mkpath(scada);
        QDir().mkpath(server);
        // The root view R, titled Карта, is added here and not kept in Views: it is the target of
        // the link in Views[6] and the first part of every view path in a finding's text.
        WriteLines(scada + QStringLiteral("map.conf"),
                   QStringList{kDecl, QStringLiteral("<Configuration>"), QStringLiteral("\t<Container id=\"R\" title=\"Карта\">")} +
                       Views + QStringList{QStringLiteral("\t</Container>"), QStringLiteral("</Configuration>")});
        QStringList list{kDecl, QStringLiteral("<opcclient>"), QStringLiteral("\t<opc_da_server_list>")};
        for (const QString& s : Servers)
            list << QStringLiteral("\t\t<server host=\"%1\" clsid=\"%2\"/>").arg(s.section(u'{', 0, 0), s.section(u'{', 1).chopped(1));
        WriteLines(scada + QStringLiteral("opcclient.conf"),
                   list + QStringList{QStringLiteral("\t</opc_da_server_list>"), QStringLiteral("</opcclient>")});
        QStringList hw{kDecl, QStringLiteral("<Configuration Version=\"1\">"), QStringLiteral("\t<OPCLayer>")};
        for (const QString& i : Items)
            hw << QStringLiteral("\t\t<Item ID=\"%1\" Tag=\"%2\"/>").arg(i.section(u'|', 0, 0), i.section(u'|', 1, 1));
        WriteLines(server + QStringLiteral("hwlayer.conf"), hw + QStringList{QStringLiteral("\t</OPCLayer>"), QStringLiteral("</Configuration>")});
        QStringList virm{kDecl, QStringLiteral("<Configuration Version=\"1.1\">")};
        // The third field goes out untrimmed, so the number " 01" reaches the file with its space
        // and zero, and the check has to see it as equal to 1.
        for (const QString& c : Controllers)
            virm << QStringLiteral("\t<Controller ID=\"%1\"><Name>%2</Name><LuvertBaseID>%3</LuvertBaseID></Controller>")
                        .arg(c.section(u'|', 0, 0), c.section(u'|', 1, 1), c.section(u'|', 2, 2));
        WriteLines(server + QStringLiteral("virm2m.conf"), virm + QStringList{QStringLiteral("</Configuration>")});
        QStringList iprs{kDecl, QStringLiteral("<Configuration>"), QStringLiteral("\t<Settings Version=\"1\"/>")};
        for (const QString& d : Devices)
            iprs << QStringLiteral("\t<Device ID=\"%1\" Name=\"%2\"/>").arg(d.section(u'|', 0, 0), d.section(u'|', 1, 1));
        WriteLines(server + QStringLiteral("iprslayer.conf"), iprs + QStringList{QStringLiteral("</Configuration>")});
    }
};

// One string per finding, such as linkNowhere:map.conf:V9, in the order the check returned them.
QStringList Found(const TReferenceFindings& findings) {
    QStringList out;
    for (const TReferenceFinding& f : findings)
        out << f.Kind + u':' + f.File + u':' + f.Subject;
    return out;
}

}  // namespace

// A sound workstation has no finding; each fault is found once, in its file, about what it names.
TEST(ReferenceCheck, FindsEachKindOfFaultOnce) {
    const struct {
        const char* name;
        // Changes the default workstation before it is written. One change can bring a second
        // finding: giving the second view the id V1 also removes V2, so the link in Views[1] leads
        // nowhere. To take a device away, both its item and its controller go, as either file may
        // name it.
        std::function<void(TWorkstation&)> fault;
        // Expected findings in order: within a file the repeated names come before the repeated
        // IDs, and hwlayer.conf before iprslayer.conf. The added item g-k|N gives two findings,
        // since it repeats the ID of the first item and the name of the second. For the tag K.1.T
        // the subject is only its first part, K.
        QStringList found;
    } cases[] = {
        {"sound", [](TWorkstation&) {}, {}},
        {"a link to no view, twice", [](TWorkstation& w) { w.Views[1] = w.Views[6] = QStringLiteral("<Object><AttachedView>V9</AttachedView></Object>"); },
         {QStringLiteral("linkNowhere:map.conf:V9")}},
        {"two views with one id", [](TWorkstation& w) { w.Views[5] = QStringLiteral("\t\t<Container id=\"V1\" title=\"Склад\">"); },
         {QStringLiteral("viewIdRepeated:map.conf:V1"), QStringLiteral("linkNowhere:map.conf:V2")}},
        {"a tag of a device the server files lack", [](TWorkstation& w) { w.Items[0] = QStringLiteral("g-k|Z"); w.Controllers.clear(); },
         {QStringLiteral("tagWithoutDevice:map.conf:K")}},
        {"a tag of a server the list lacks", [](TWorkstation& w) { w.Servers.removeLast(); },
         {QStringLiteral("tagWithoutServer:map.conf:10.0.0.5{AB}")}},
        {"a concentrator's device is a device", [](TWorkstation& w) { w.Items = {QStringLiteral("g-n|N")}; w.Controllers.clear(); w.Devices << QStringLiteral("d-2|K.1"); }, {}},
        {"names and IDs repeated", [](TWorkstation& w) { w.Items << QStringLiteral("g-k|N"); w.Devices << QStringLiteral("d-1|ГЛОР"); },
         {QStringLiteral("deviceNameRepeated:hwlayer.conf:N"), QStringLiteral("deviceIdRepeated:hwlayer.conf:g-k"),
          QStringLiteral("deviceNameRepeated:iprslayer.conf:ГЛОР"), QStringLiteral("deviceIdRepeated:iprslayer.conf:d-1")}},
        {"controller numbers repeated, as numbers", [](TWorkstation& w) { w.Items << QStringLiteral("g-m|M"); w.Controllers << QStringLiteral("g-m|M| 01"); },
         {QStringLiteral("controllerNumberRepeated:virm2m.conf:1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and a new workstation for each case, so that no fault carries over into the
        // next one.
        TTempRoot root;
        TWorkstation w;
        c.fault(w);
        w.Write(root.Root());
        const TReferenceFindings findings = CheckReferences(root.Path(QStringLiteral("Scada/Settings/")), root.Path(QStringLiteral("Server/Settings/")));
        EXPECT_EQ(Found(findings), c.found);
        // The message shown to the user has to name the thing at fault, whatever its wording.
        for (const TReferenceFinding& f : findings)
            EXPECT_TRUE(f.Text.contains(f.Subject)) << f.Text.toStdString();
    }
}

// A link to no view is named with the view it stands in; a missing file cannot be checked.
TEST(ReferenceCheck, NamesWhereALinkStandsAndRefusesAnUnreadableWorkstation) {
    TTempRoot root;
    TWorkstation w;
    // Index 6 lies inside the view V2, titled Склад, hence the path «Карта : Склад» expected
    // below; the link in Views[1] still finds V2, which keeps the count at one.
    w.Views[6] = QStringLiteral("<Object><AttachedView>V9</AttachedView></Object>");
    w.Write(root.Root());
    const TReferenceFindings findings = CheckReferences(root.Path(QStringLiteral("Scada/Settings/")), root.Path(QStringLiteral("Server/Settings/")));
    // Stops the test on any other count, since the next line reads the first element.
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings[0].Text, QStringLiteral("ссылка вида «Карта : Склад» ведёт на вид с id V9, которого нет на карте (map.conf)"));
    // The folder Нет was never created, and the check throws instead of returning an empty list
    // that would look like a sound workstation.
    EXPECT_THROW(CheckReferences(root.Path(QStringLiteral("Нет/")), root.Path(QStringLiteral("Server/Settings/"))), EMergeError);
}

// A merged map's links lead where they led in their own maps: the destination's in place, the
// source's below the view glued into (without the sub-view, links to the source root lead to the
// destination's root); a link led elsewhere is found, one that leads nowhere is not (the map's
// check names it).
TEST(ReferenceCheck, FindsLinksThatLeadElsewhereThanInTheirOwnMap) {
    const TMapLinks dest{QStringLiteral("Куда"), {{QStringLiteral("Куда : Цех"), QStringLiteral("Куда : Склад")}}};
    // Each pair is the path of the view holding the link and the path of its target; an empty
    // target is a link that leads nowhere already in the source.
    const TMapLinks source{QStringLiteral("Откуда"),
                           {{QStringLiteral("Откуда : Котельная"), QStringLiteral("Откуда")},
                            {QStringLiteral("Откуда"), QStringLiteral("Откуда : Котельная")},
                            {QStringLiteral("Откуда : Котельная"), QString()}}};
    const TGluedInto sub{QStringLiteral("Куда : Цех"), QStringLiteral("Куда"), true};
    // Without the sub-view the source root has two counterparts. As a holder it becomes the view
    // glued into: Откуда -> Откуда : Котельная turns into Куда : Цех -> Куда : Цех : Котельная. As
    // a target it becomes the destination root: Откуда : Котельная -> Откуда turns into Куда : Цех
    // : Котельная -> Куда.
    const TGluedInto flat{QStringLiteral("Куда : Цех"), QStringLiteral("Куда"), false};
    // Takes raw UTF-16 pointers so that a case can write nullptr for a dead link; it becomes the
    // same null string that the source list uses.
    const auto links = [](std::initializer_list<std::pair<const char16_t*, const char16_t*>> list) {
        TMapLinks m;
        for (const auto& [holder, target] : list)
            m.Links.append({QString::fromUtf16(holder), target ? QString::fromUtf16(target) : QString()});
        return m;
    };
    const struct {
        const char* name;
        // No value means nothing was glued: the source's paths are expected unchanged, and the
        // destination link missing from that result is no finding.
        std::optional<TGluedInto> glued;
        TMapLinks result;
        // Equal links are counted, not just looked up. In the last case the result holds Куда :
        // Цех -> Куда : Цех : Котельная twice; the source's root link accounts for one of them, so
        // the other is reported, once. With the sub-view, the additional link from Куда : Цех to
        // the glued Откуда stands in neither input and is still accepted.
        QStringList found;
    } cases[] = {
        {"with the sub-view", sub,
         links({{u"Куда : Цех", u"Куда : Склад"}, {u"Куда : Цех", u"Куда : Цех : Откуда"},
                {u"Куда : Цех : Откуда : Котельная", u"Куда : Цех : Откуда"},
                {u"Куда : Цех : Откуда", u"Куда : Цех : Откуда : Котельная"}, {u"Куда : Цех : Откуда : Котельная", nullptr}}),
         {}},
        {"without the sub-view", flat,
         links({{u"Куда : Цех", u"Куда : Склад"}, {u"Куда : Цех : Котельная", u"Куда"}, {u"Куда : Цех", u"Куда : Цех : Котельная"}}),
         {}},
        {"into an empty SCADA", std::nullopt,
         links({{u"Откуда : Котельная", u"Откуда"}, {u"Откуда", u"Откуда : Котельная"}}), {}},
        {"a dead link led into the destination's view", sub,
         links({{u"Куда : Цех", u"Куда : Склад"}, {u"Куда : Цех", u"Куда : Цех : Откуда"},
                {u"Куда : Цех : Откуда : Котельная", u"Куда : Склад"}}),
         {QStringLiteral("Куда : Цех : Откуда : Котельная -> Куда : Склад")}},
        {"a destination link led into the glued map", flat,
         links({{u"Куда : Цех", u"Куда : Цех : Котельная"}, {u"Куда : Цех", u"Куда : Цех : Котельная"}}),
         {QStringLiteral("Куда : Цех -> Куда : Цех : Котельная")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        for (const TReferenceFinding& f : RetargetedLinks(c.result, dest, source, c.glued)) {
            EXPECT_EQ(f.Kind, QStringLiteral("linkRetargeted"));
            found << f.Subject;
        }
        EXPECT_EQ(found, c.found);
    }
}

// A run compares what its result's check finds with its inputs: a fault the destination brought
// is counted as the destination's, not reported as the merge's, and the summary's line says so.
TEST(ReferenceCheck, ARunCountsWhatTheInputsHadApart) {
    TTempRoot root;
    root.CopyExample(QStringLiteral("Настройки"));
    const QString map = root.Path(QStringLiteral("Куда/Scada/Settings/map.conf"));
    QStringList lines = ReadLines(map);
    // Adds the fault to the destination's map only, before the run, which is why the counts
    // expected below are 1 and 0.
    lines.insert(3, QStringLiteral("\t\t<Object type=\"X\"><AttachedView>НЕТ-ТАКОГО</AttachedView></Object>"));
    WriteLines(map, lines);
    TFakeUi ui;
    TMergeRun run(ui);
    // A fault that was there before the merge does not make the run fail.
    ASSERT_TRUE(run.Run(root.Root(), {})) << ui.Protocol.join(u'\n').toStdString();
    const TReferenceCheck& check = run.Findings.References;
    EXPECT_TRUE(check.Done);
    EXPECT_EQ(check.InDestination, 1);
    EXPECT_EQ(check.InSource, 0);
    // value(0) gives a default finding when the list is empty, where indexing would be out of
    // range.
    EXPECT_TRUE(check.Introduced.isEmpty()) << check.Introduced.value(0).Text.toStdString();
    const qsizetype at = ui.Protocol.indexOf(QStringLiteral("Проверка ссылок в КудаНовые ..."));
    // indexOf gives -1 for an absent line, and mid(at + 1, 2) would then compare the first two
    // lines of the protocol.
    ASSERT_GE(at, 0);
    // Both lines have to follow the heading directly: the step still ends with Ok although the
    // inputs' own fault was counted.
    EXPECT_EQ(ui.Protocol.mid(at + 1, 2),
              (QStringList{QStringLiteral("Найдено и до объединения: уже было в [КУДА] - 1, уже было в [ОТКУДА] - 0"),
                           QStringLiteral("Ok")}));
}
