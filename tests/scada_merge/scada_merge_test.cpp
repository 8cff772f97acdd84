/*
 * Tests the SCADA-side step of a merge run, which works on the OPC server lists and maps of both
 * workstations. The helpers build small opcclient.conf and map.conf files from host names, so that
 * a server in a list and the tags in a map agree on host and class. Tests call Start,
 * RunSettingsCheck and RunScadaMerge in that order, because the step edits the result folder that
 * the check has just copied from the destination. They then compare the findings, the protocol,
 * the questions and dialogs seen by the fake UI, and the written files.
 */
#include "common/working_copies.h"
#include "documents/merge_error.h"
#include "documents/opcclient.h"
#include "documents/text_encoding.h"
#include "run/merge_run.h"
#include "test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kClsid = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");

// A second class, used to put two different servers on the same host.
const QString kOtherClsid = QStringLiteral("033F0AB1-400A-48EC-AADE-10FC6E3AB8CC");

// A server of a list: its host attribute as the file writes it, and its class.
struct TListed {
    // Holds the whole attribute with its name and quotes, not just the value, so a test can choose
    // the quoting, the blanks and the character references.
    QString HostAttribute;
    QString Clsid = kClsid;
};

QString ServerLine(const TListed& server) {
    // The attribute is inserted as it stands, with no escaping. The two-argument form of arg()
    // fills both places in one pass, so a percent sign in the host would not be taken for a
    // placeholder.
    return QStringLiteral("\t\t<server %1 catid=\"63D5F432-CFE4-11D1-B2C8-0060083BA1FB\" clsid=\"%2\" enabled=\"1\">")
        .arg(server.HostAttribute, server.Clsid);
}

// Each server takes three lines, and the list's closing tag is second to last. With one server
// there are 3 + 3 + 2 = 8 lines and the closing tag has index 6, so tests insert an expected new
// server at size() - 2.
QStringList OpcClientLines(const QList<TListed>& servers) {
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
                      QStringLiteral("<opcclient OnlineTimeout=\"5\">"), QStringLiteral("\t<opc_da_server_list>")};
    for (const TListed& server : servers)
        lines << ServerLine(server) << QStringLiteral("\t\t\t<authInfo/>") << QStringLiteral("\t\t</server>");
    lines << QStringLiteral("\t</opc_da_server_list>") << QStringLiteral("</opcclient>");
    return lines;
}

// Takes plain host values and writes them in double quotes with the default class. Callers that
// need another spelling or class name QList<TListed> explicitly to reach the other overload.
QStringList OpcClientLines(const QStringList& hosts) {
    QList<TListed> servers;
    for (const QString& host : hosts)
        servers.append({QStringLiteral("host=\"%1\"").arg(host)});
    return OpcClientLines(servers);
}

// A server's tag prefix, as the kept tags hold it.
QString Server(const QString& host) {
    return QStringLiteral("DA.[%1{%2}].").arg(host, kClsid);
}

QString Tag(const QString& host, const QString& device = QStringLiteral("K1"), const QString& clsid = kClsid) {
    return QStringLiteral("DA.[%1{%2}].%3.Вход").arg(host, clsid, device);
}

// A map whose root view holds one object per tag.
QStringList MapLines(const QStringList& tags) {
    // Tags go into the XML unescaped. The tests with character references rely on this, since the
    // reference has to reach the file as written.
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>"), QStringLiteral("<Configuration>"),
                      QStringLiteral("\t<Container id=\"ROOT\" title=\"Главный\" backgroundColor=\"#ffcc00\">")};
    for (const QString& tag : tags)
        lines << QStringLiteral("\t\t<Object type=\"T\">") << QStringLiteral("\t\t\t<Tag>%1</Tag>").arg(tag)
              << QStringLiteral("\t\t</Object>");
    lines << QStringLiteral("\t</Container>") << QStringLiteral("</Configuration>");
    return lines;
}

// Both workstations' SCADA files; the server files are empty ones, which the check accepts.
void MakeRoot(const TTempRoot& root, const QStringList& destHosts, const QStringList& destTags,
              const QStringList& sourceHosts, const QStringList& sourceTags) {
    WriteLines(root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines(destHosts));
    WriteLines(root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("map.conf")), MapLines(destTags));
    WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines(sourceHosts));
    WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")), MapLines(sourceTags));
    // iprslayer.conf is written on both sides, so the check has no question about concentrators
    // and the message counts in these tests belong to the SCADA step alone.
    for (const QString& folder : {TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server), TWorkspace::InputFolder(TSide::Source, TSubsystem::Server)})
        for (const char* name : {"hwlayer.conf", "virm2m.conf", "iprslayer.conf"})
            WriteEmptySettingsFile(root.Path(folder + QString::fromLatin1(name)));
}

class ScadaScan : public ::testing::Test {
protected:
    TTempRoot root;
    TFakeUi ui;
    // The run is built from ui, and members are initialized in the order they are declared, so ui
    // has to stay above it.
    TMergeRun run{ui};

    QString DestList() const { return root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("opcclient.conf")); }
    QString DestMap() const { return root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("map.conf")); }
    QString SourceList() const { return root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")); }
    QString SourceMap() const { return root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")); }
    // The two result paths point into the folder that RunSettingsCheck fills from the destination.
    // There is nothing of the current run to read there before that call.
    QString ResultList() const { return root.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("opcclient.conf")); }
    QString ResultMap() const { return root.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("map.conf")); }

    void Make(const QStringList& destHosts, const QStringList& destTags, const QStringList& sourceHosts,
              const QStringList& sourceTags) {
        MakeRoot(root, destHosts, destTags, sourceHosts, sourceTags);
    }

    // Check, then the SCADA-side step; the error text or empty.
    QString Scan() {
        // The check stands outside the try block, so a failure there surfaces as an exception
        // instead of being mistaken for this step's error text. The protocol is cleared in
        // between, so tests compare only the lines of the SCADA step.
        run.Start(root.Root(), {});
        run.RunSettingsCheck();
        ui.Protocol.clear();
        try {
            run.RunScadaMerge();
            return QString();
        } catch (const EMergeError& e) {
            return e.Message();
        }
    }
};

TEST_F(ScadaScan, AnalysisFindsWhetherTheSourceReadsFromItsOwnServer) {
    const struct {
        const char* name;
        QStringList sourceHosts;
        QList<bool> answers;
        int questions;
        bool ownServer;        // the source reads from its own server: no server selection at all
        bool remoteUseLocalHost;
    } cases[] = {
        {"localhost", {QStringLiteral("localhost")}, {}, 0, true, true},
        {"loopback", {QStringLiteral("127.0.0.1")}, {}, 0, true, true},
        {"remote, yes", {QStringLiteral("10.0.0.5")}, {true}, 1, true, true},
        {"remote, no", {QStringLiteral("10.0.0.5")}, {false}, 1, false, false},
        {"other letter case", {QStringLiteral("LocalHost")}, {false}, 1, false, false},
        // Only the loopback entries become localhost; listing localhost then asks for the server side.
        {"several", {QStringLiteral("10.0.0.5"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")}, {}, 0, false, true},
    };
    for (const auto& c : cases) {
        TTempRoot fresh;
        TFakeUi freshUi;
        freshUi.Answers = c.answers;
        TMergeRun freshRun(freshUi);
        QStringList tags;
        for (const QString& host : c.sourceHosts)
            tags << Tag(host);
        MakeRoot(fresh, {QStringLiteral("localhost")}, {}, c.sourceHosts, tags);
        freshRun.Start(fresh.Root(), {});
        freshRun.RunSettingsCheck();
        freshRun.RunScadaMerge();

        EXPECT_EQ(freshUi.Messages.size(), c.questions) << c.name;
        EXPECT_EQ(freshRun.Findings.SourceUsesOwnServer, c.remoteUseLocalHost) << c.name;
        // This protocol line opens the server selection, so it must be missing exactly when the
        // source reads from its own server.
        EXPECT_EQ(freshUi.Protocol.contains(QStringLiteral("Проверка конфигурации...")), !c.ownServer) << c.name;
        // The source's map is rewritten in a working copy, so the rewritten tags are looked for
        // there and not in the input file.
        const QString mapCopy = TempFileName(fresh.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")));
        const QString mapText = ReadLines(mapCopy).join(u'\n');
        EXPECT_FALSE(QFileInfo::exists(TempFileName(fresh.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")))))
            << c.name << ": the list's working copy is gone";
        EXPECT_TRUE(QFileInfo::exists(mapCopy)) << c.name << ": the map's working copy stays";
        // An entry that already says localhost leaves nothing to rewrite. "loopback" and "remote,
        // yes" meet the first half of the condition, "several" with its three hosts the second,
        // and "remote, no" neither.
        const bool rewritten = (c.ownServer && c.sourceHosts[0] != u"localhost") || c.sourceHosts.size() == 3;
        if (rewritten) {
            EXPECT_TRUE(mapText.contains(Tag(QStringLiteral("localhost")))) << c.name;
        }
        if (c.sourceHosts.size() == 3) {
            EXPECT_TRUE(mapText.contains(Tag(QStringLiteral("10.0.0.5")))) << "other hosts stay";
            EXPECT_FALSE(mapText.contains(QStringLiteral("127.0.0.1")));
        }
        if (!c.ownServer && c.sourceHosts.size() == 1) {
            EXPECT_TRUE(mapText.contains(Tag(c.sourceHosts[0]))) << c.name << ": nothing rewritten";
        }
    }
}

TEST_F(ScadaScan, DestinationLoopbackIsRewrittenInTheResultOnly) {
    // The destination uses the loopback both in its list and in a tag, so both files need the
    // change. The source already says localhost, so it adds no rewriting lines to the expected
    // protocol.
    Make({QStringLiteral("127.0.0.1")}, {Tag(QStringLiteral("127.0.0.1"))}, {QStringLiteral("localhost")}, {});
    const auto inputs = Snapshot(root.Path(QStringLiteral("Куда")));
    ASSERT_EQ(Scan(), QString());
    const QString list = ResultList(), map = ResultMap();
    EXPECT_EQ(ui.Protocol, (QStringList{QStringLiteral("Анализ конфигурации SCADA [КУДА] ..."),
                                        QStringLiteral("Вношу изменения в файл: ") + list,
                                        QStringLiteral("\"127.0.0.1\" --> \"localhost\""),
                                        QStringLiteral("Вношу изменения в файл: ") + map,
                                        QStringLiteral("DA.[127.0.0.1{ --> DA.[localhost{"), QStringLiteral("Ok"),
                                        QStringLiteral("Анализ конфигурации SCADA [ОТКУДА] ..."), QStringLiteral("Ok")}));
    EXPECT_TRUE(ReadLines(list).join(u'\n').contains(QStringLiteral("host=\"localhost\"")));
    EXPECT_TRUE(ReadLines(map).join(u'\n').contains(Tag(QStringLiteral("localhost"))));
    // The destination's own files must stay as they were; only their copies in the result are
    // edited.
    EXPECT_EQ(Snapshot(root.Path(QStringLiteral("Куда"))), inputs);
}

// The own server's host is a value: written in any legal form it is the loopback, and it becomes
// localhost in the list and in every tag, on both sides.
TEST_F(ScadaScan, TheLoopbackInAnyLegalFormBecomesLocalhost) {
    const struct {
        const char* name;
        QString attribute;  // the host attribute as the list writes it
        QString tagHost;    // the host as the map's tags write it
    } forms[] = {
        {"single quotes", QStringLiteral("host='127.0.0.1'"), QStringLiteral("127.0.0.1")},
        {"character reference", QStringLiteral("host=\"127.0.0.&#49;\""), QStringLiteral("127.0.0.&#49;")},
        {"blanks around the sign", QStringLiteral("host = \"127.0.0.1\""), QStringLiteral("127.0.0&#x2E;1")},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        TTempRoot fresh;
        TFakeUi freshUi;
        QStringList offered;
        // Records the hosts in the order the dialog would list them and returns true, which
        // accepts the selection with its preset ticks.
        freshUi.OnOpcServers = [&offered](QList<TOpcServerRow>& rows) {
            for (const TOpcServerRow& row : rows)
                offered << row.Host;
            return true;
        };
        TMergeRun freshRun(freshUi);
        // The lists are left empty here because MakeRoot writes hosts in its own plain form; the
        // next two calls replace them. On the source side the remote server has the K1 tag and the
        // loopback K2, so both have tags and the dialog comes up.
        MakeRoot(fresh, {}, {Tag(f.tagHost)}, {}, {Tag(QStringLiteral("10.0.0.5")), Tag(f.tagHost, QStringLiteral("K2"))});
        WriteLines(fresh.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines(QList<TListed>{{f.attribute}}));
        WriteLines(fresh.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")),
                   OpcClientLines(QList<TListed>{{QStringLiteral("host=\"10.0.0.5\"")}, {f.attribute}}));
        freshRun.Start(fresh.Root(), {});
        freshRun.RunSettingsCheck();
        freshUi.Protocol.clear();
        freshRun.RunScadaMerge();

        const QString resultList = fresh.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("opcclient.conf"));
        const QString resultMap = fresh.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("map.conf"));
        // The protocol names the address in its plain form, whatever spelling the files use.
        EXPECT_EQ(freshUi.Protocol.mid(0, 6),
                  (QStringList{QStringLiteral("Анализ конфигурации SCADA [КУДА] ..."), QStringLiteral("Вношу изменения в файл: ") + resultList,
                               QStringLiteral("\"127.0.0.1\" --> \"localhost\""), QStringLiteral("Вношу изменения в файл: ") + resultMap,
                               QStringLiteral("DA.[127.0.0.1{ --> DA.[localhost{"), QStringLiteral("Ok")}));
        const auto list = LoadOpcClientDocument(resultList);
        // The list is read back through the document loader, so the comparison is about the value
        // of the host and not about how the attribute is written.
        EXPECT_EQ(list.opc_da_server_list().server(0).host(), QStringLiteral("localhost"));
        // The destination's map held one tag, so exactly one must come out rewritten.
        EXPECT_EQ(ReadLines(resultMap).join(u'\n').count(Tag(QStringLiteral("localhost"))), 1);
        // The source's own server is found with its tags, and the server side follows.
        EXPECT_EQ(offered, (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("localhost")}));
        EXPECT_TRUE(freshRun.Findings.SourceUsesOwnServer);
        const QString sourceMap = ReadLines(TempFileName(fresh.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")))).join(u'\n');
        EXPECT_TRUE(sourceMap.contains(Tag(QStringLiteral("localhost"), QStringLiteral("K2"))));
        // The shorter text 127.0.0 is the part that all the spellings above share, so this also
        // catches a tag left behind with a character reference in it.
        EXPECT_FALSE(sourceMap.contains(QStringLiteral("127.0.0")));
    }
}

// A server is its host and its class, as the tags name it: two servers on one host are two
// servers, and the destination's server on that host with another class is not the source's.
TEST_F(ScadaScan, AServerIsItsHostAndItsClass) {
    const QString host = QStringLiteral("10.0.0.5");
    const TListed first{QStringLiteral("host=\"10.0.0.5\"")};
    const TListed second{QStringLiteral("host=\"10.0.0.5\""), kOtherClsid};
    // The two tags differ in class and device but share the host, so a search by host alone would
    // give each server the other's tags.
    const QString firstTag = Tag(host), secondTag = Tag(host, QStringLiteral("K2"), kOtherClsid);
    // The destination already lists the first server. With tags of both, both are offered but only
    // the second is appended. With tags of the first only, nothing is appended. With tags of the
    // second only, the second is appended without a dialog.
    const struct {
        const char* name;
        QStringList tags;
        int offered;
        QList<bool> appended;  // per source server
    } cases[] = {
        {"tags of both", {firstTag, secondTag}, 2, {false, true}},
        {"tags of the first only", {firstTag}, 1, {false, false}},
        {"tags of the second only", {secondTag}, 1, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempRoot fresh;
        TFakeUi freshUi;
        TMergeRun freshRun(freshUi);
        MakeRoot(fresh, {}, {}, {}, c.tags);
        const QList<TListed> dest{{QStringLiteral("host=\"localhost\"")}, first};
        WriteLines(fresh.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines(dest));
        WriteLines(fresh.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines(QList<TListed>{first, second}));
        freshRun.Start(fresh.Root(), {});
        freshRun.RunSettingsCheck();
        freshRun.RunScadaMerge();
        const TScadaFindings& found = freshRun.Findings.Scada;

        // The dialog comes up only when more than one server has tags; a single candidate is taken
        // without asking.
        EXPECT_EQ(freshUi.OpcDialogShown, c.offered > 1 ? 1 : 0);
        // Each of the two source servers without tags leaves one such line, so one offered server
        // means 2 - 1 = 1 line.
        EXPECT_EQ(freshUi.Protocol.count(QStringLiteral("Теги не найдены, игнорируем данный ОРС-сервер")), 2 - c.offered);
        ASSERT_EQ(found.Servers.size(), 2);
        // Present tells whether the destination lists the same host with the same class. It does
        // not depend on the tags, so it is equal in all three cases.
        EXPECT_TRUE(found.Servers[0].Present);
        EXPECT_FALSE(found.Servers[1].Present);
        QStringList expected = OpcClientLines(dest);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(found.Servers[i].Added, c.appended[i]) << i;
            // An appended server is written on a single line right above the list's closing tag,
            // although the source spreads it over three lines.
            if (c.appended[i])
                expected.insert(expected.size() - 2, QStringLiteral("<server host=\"10.0.0.5\" catid=\"63D5F432-CFE4-11D1-B2C8-0060083BA1FB\" "
                                                                     "clsid=\"%1\" enabled=\"1\"><authInfo/></server>").arg(kOtherClsid));
        }
        EXPECT_EQ(ReadLines(fresh.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("opcclient.conf"))), expected);
    }
}

TEST_F(ScadaScan, HostPrefixesNeedTheBrace) {
    // 10.0.0.1 has no tags of its own; 10.0.0.12's tags must not make it a candidate.
    Make({QStringLiteral("localhost")}, {}, {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.12")},
         {Tag(QStringLiteral("10.0.0.12"))});
    ASSERT_EQ(Scan(), QString());
    EXPECT_EQ(ui.OpcDialogShown, 0);
    EXPECT_TRUE(ui.Protocol.contains(QStringLiteral("Теги не найдены, игнорируем данный ОРС-сервер")));
    const QString merged = ReadLines(ResultList()).join(u'\n');
    EXPECT_TRUE(merged.contains(QStringLiteral("host=\"10.0.0.12\"")));
    EXPECT_FALSE(merged.contains(QStringLiteral("host=\"10.0.0.1\"")));

    // Rewriting 10.0.0.1 to localhost leaves 10.0.0.12's tags alone.
    TTempRoot other;
    TFakeUi otherUi;
    // The only source server is remote, so the step asks about it, and this yes makes it the own
    // server and sets off the rewriting.
    otherUi.Answers = {true};
    TMergeRun otherRun(otherUi);
    MakeRoot(other, {QStringLiteral("localhost")}, {}, {QStringLiteral("10.0.0.1")},
             {Tag(QStringLiteral("10.0.0.1")), Tag(QStringLiteral("10.0.0.12"))});
    otherRun.Start(other.Root(), {});
        otherRun.RunSettingsCheck();
    otherRun.RunScadaMerge();
    const QString map = ReadLines(TempFileName(other.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")))).join(u'\n');
    EXPECT_TRUE(map.contains(Tag(QStringLiteral("localhost"))));
    EXPECT_TRUE(map.contains(Tag(QStringLiteral("10.0.0.12"))));
}

TEST_F(ScadaScan, SelectionDecidesWhatIsAppendedAndWhichTagsStayValid) {
    // The second host begins with the text of the first, so a comparison by prefix would mix the
    // two up and show in the results.
    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.12"), c = QStringLiteral("scada-3");
    // Prefixes lists the servers that stay, and Restricted is true as soon as one was unticked. In
    // the last case the destination already has the first host, so only the other two are
    // appended, yet its tags remain valid.
    const struct {
        const char* name;
        QStringList destHosts;
        QList<bool> ticks;  // for a, b, c
        QStringList appended;
        QStringList validTags;
        bool validate;
    } cases[] = {
        // The servers that stay are listed also when none was left out: the server side may
        // narrow the own server later, and the other servers keep their views.
        {"all kept", {QStringLiteral("localhost")}, {true, true, true}, {a, b, c}, {Server(a), Server(b), Server(c)}, false},
        {"b left out", {QStringLiteral("localhost")}, {true, false, true}, {a, c}, {Server(a), Server(c)}, true},
        {"none kept", {QStringLiteral("localhost")}, {false, false, false}, {}, {}, true},
        {"destination lists a", {QStringLiteral("localhost"), a}, {true, true, true}, {b, c}, {Server(a), Server(b), Server(c)}, false},
    };
    for (const auto& k : cases) {
        TTempRoot fresh;
        TFakeUi freshUi;
        freshUi.OnOpcServers = [&k](QList<TOpcServerRow>& rows) {
            // The rows follow the order of the source's list. Ticks are taken by index, which
            // works because all three servers have tags and so each has a row.
            for (qsizetype i = 0; i < rows.size(); ++i)
                rows[i].Transfer = k.ticks[i];
            return true;
        };
        TMergeRun freshRun(freshUi);
        MakeRoot(fresh, k.destHosts, {}, {a, b, c}, {Tag(a), Tag(b), Tag(c)});
        freshRun.Start(fresh.Root(), {});
        freshRun.RunSettingsCheck();
        freshUi.Protocol.clear();
        freshRun.RunScadaMerge();

        EXPECT_EQ(freshUi.OpcDialogShown, 1) << k.name;
        EXPECT_EQ(freshRun.Findings.Scada.Tags.Prefixes, k.validTags) << k.name;
        EXPECT_EQ(freshRun.Findings.Scada.Tags.Restricted, k.validate) << k.name;
        const QStringList lines = ReadLines(fresh.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("opcclient.conf")));
        // The expected list starts from the destination's own lines. Each insertion goes just
        // above the closing tag, so the appended servers keep the source's order.
        QStringList expected = OpcClientLines(k.destHosts);
        for (const QString& host : k.appended)
            expected.insert(expected.size() - 2, QStringLiteral("<server host=\"%1\" catid=\"63D5F432-CFE4-11D1-B2C8-0060083BA1FB\" "
                                                                 "clsid=\"%2\" enabled=\"1\"><authInfo/></server>").arg(host, kClsid));
        EXPECT_EQ(lines, expected) << k.name;
        // Each unticked server is named in the protocol, and a ticked one must not be.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(freshUi.Protocol.contains(QStringList{a, b, c}[i] + QStringLiteral(" - не выбран")), !k.ticks[i]) << k.name;
    }
}

TEST_F(ScadaScan, OneCandidateNeedsNoDialogAndLocalhostFollowsItsTick) {
    Make({QStringLiteral("localhost")}, {}, {QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")}, {Tag(QStringLiteral("10.0.0.8"))});
    ASSERT_EQ(Scan(), QString());
    EXPECT_EQ(ui.OpcDialogShown, 0);
    EXPECT_EQ(run.Findings.Scada.Tags.Prefixes, QStringList{Server(QStringLiteral("10.0.0.8"))});
    EXPECT_FALSE(run.Findings.Scada.Tags.Restricted);
    EXPECT_EQ(ui.Protocol.mid(0, 10),
              (QStringList{QStringLiteral("Анализ конфигурации SCADA [КУДА] ..."), QStringLiteral("Ok"),
                           QStringLiteral("Анализ конфигурации SCADA [ОТКУДА] ..."), QStringLiteral("Ok"),
                           QStringLiteral("В SCADA [ОТКУДА] зарегистрировано несколько ОРС-серверов или один удаленный OPC-сервер"),
                           QStringLiteral("Проверка конфигурации..."), QStringLiteral("1. ОРC-Сервер IP: 10.0.0.7"),
                           QStringLiteral("Поиск тегов на  карте ..."), QStringLiteral("Теги не найдены, игнорируем данный ОРС-сервер"),
                           QStringLiteral("2. ОРC-Сервер IP: 10.0.0.8")}));
    // The first Ok closes the tag search for the second server and the next one the whole check.
    // The list is merged only after that.
    EXPECT_EQ(ui.Protocol.mid(10), (QStringList{QStringLiteral("Поиск тегов на  карте ..."), QStringLiteral("Ok"), QStringLiteral("Ok"),
                                                QStringLiteral("Склеиваем файлы: opcclient.conf"), QStringLiteral("Ok")}));

    // A listed localhost server sets the flag even without tags; unticking it clears the flag.
    for (const bool keep : {true, false}) {
        TTempRoot fresh;
        TFakeUi freshUi;
        // Both servers have tags here, so the dialog is shown and has a localhost row to change.
        // The other row keeps its preset tick, and so the finding depends on localhost alone.
        freshUi.OnOpcServers = [keep](QList<TOpcServerRow>& rows) {
            for (TOpcServerRow& row : rows)
                if (row.Host == u"localhost")
                    row.Transfer = keep;
            return true;
        };
        TMergeRun freshRun(freshUi);
        MakeRoot(fresh, {QStringLiteral("localhost")}, {}, {QStringLiteral("10.0.0.7"), QStringLiteral("localhost")}, {Tag(QStringLiteral("10.0.0.7")), Tag(QStringLiteral("localhost"))});
        freshRun.Start(fresh.Root(), {});
        freshRun.RunSettingsCheck();
        freshRun.RunScadaMerge();
        EXPECT_EQ(freshRun.Findings.SourceUsesOwnServer, keep);
    }
}

TEST_F(ScadaScan, FailuresEndTheStepWithAClearMessage) {
    // An empty destination list.
    Make({}, {}, {QStringLiteral("localhost")}, {});
    // The source lists localhost, so the message can only come from the destination's empty list.
    EXPECT_EQ(Scan(), QStringLiteral("Отсутствуют зарегистрированные ОРС-сервера"));

    // Abort in the dialog: the result list stays the destination's.
    TTempRoot aborted;
    TFakeUi abortUi;
    // Returning false stands for closing the dialog with an abort, which the step turns into an
    // exception.
    abortUi.OnOpcServers = [](QList<TOpcServerRow>&) { return false; };
    TMergeRun abortRun(abortUi);
    // Two hosts with tags are needed to get as far as the dialog, since a single candidate would
    // be taken without it.
    MakeRoot(aborted, {QStringLiteral("localhost")}, {}, {QStringLiteral("a"), QStringLiteral("b")},
             {Tag(QStringLiteral("a")), Tag(QStringLiteral("b"))});
    abortRun.Start(aborted.Root(), {});
        abortRun.RunSettingsCheck();
    EXPECT_THROW(abortRun.RunScadaMerge(), EMergeError);
    // The destination lists localhost already, so nothing had to be rewritten before the dialog,
    // and an untouched result equals the destination's lines.
    EXPECT_EQ(ReadLines(aborted.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("opcclient.conf"))),
              OpcClientLines({QStringLiteral("localhost")}));
}

TEST_F(ScadaScan, ResultListWithoutItsClosingLineIsNeverBroken) {
    Make({QStringLiteral("localhost")}, {}, {QStringLiteral("10.0.0.8")}, {Tag(QStringLiteral("10.0.0.8"))});
    const QStringList oneLine{QStringLiteral("<?xml version=\"1.0\"?>"),
                              QStringLiteral("<opcclient><opc_da_server_list><server host=\"localhost\"/></opc_da_server_list></opcclient>")};
    // The destination's list on one line: nowhere to put a new server without breaking the file.
    WriteLines(DestList(), oneLine, {TEncoding::Utf8, false});
    // The same run object is started again for each list. Start and the check rebuild the result
    // from the changed destination, so nothing from the previous part is left in it.
    run.Start(root.Root(), {});
        run.RunSettingsCheck();
    EXPECT_THROW(run.RunScadaMerge(), EMergeError);
    // Comparing bytes shows that the refused merge left the copy exactly as it was, including its
    // encoding and line ends.
    EXPECT_EQ(ReadBytes(ResultList()), ReadBytes(DestList()));

    // A list opened and closed on one line: servers put in front of it would land outside it.
    WriteLines(DestList(), {QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<opcclient>"),
                            QStringLiteral("\t<opc_da_server_list><server host=\"localhost\"/></opc_da_server_list>"),
                            QStringLiteral("</opcclient>")});
    run.Start(root.Root(), {});
        run.RunSettingsCheck();
    EXPECT_THROW(run.RunScadaMerge(), EMergeError);
    EXPECT_EQ(ReadBytes(ResultList()), ReadBytes(DestList()));

    // A list whose closing line is not second to last still gets its server in the list, in its own encoding.
    QStringList trailing = OpcClientLines({QStringLiteral("localhost")});
    trailing << QStringLiteral("<!-- конец -->");
    WriteLines(DestList(), trailing, {TEncoding::Utf8, false});
    run.Start(root.Root(), {});
        run.RunSettingsCheck();
    run.RunScadaMerge();
    const QStringList lines = ReadLines(ResultList());
    // The declaration line says utf-16 while the bytes are UTF-8. The result has to keep the
    // format the bytes really have.
    EXPECT_EQ(DetectTextFormat(ReadBytes(ResultList())), (TTextFormat{TEncoding::Utf8, false}));
    ASSERT_EQ(lines.size(), trailing.size() + 1);
    // After the insertion there are 10 lines: the new server has index 6, which is size() - 4, and
    // the closing tag has moved to index 7, which is size() - 3.
    EXPECT_TRUE(lines[lines.size() - 4].startsWith(QStringLiteral("<server host=\"10.0.0.8\"")));
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("\t</opc_da_server_list>"));
}

}  // namespace
