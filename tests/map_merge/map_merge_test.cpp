// The map steps of whole runs: optimisation, the map dialog, the empty-SCADA copy and an abort,
// driven through the run with a scripted person.

#include "common/working_copies.h"
#include "documents/map.h"
#include "run/merge_run.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

// Takes UTF-16 literals, so Cyrillic titles and messages reach QString without passing through an
// 8-bit encoding. No length is given, so the literal must end at its first null.
QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// One class id serves the server list and the tags, so a server and its tags differ between hosts
// only in the host part. The warning text in the test without optimisation spells this id out
// again, so a change here must be made there too.
const QString kClsid = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");

// Builds one server element of three lines per host between a fixed head and foot: two hosts give
// 3 + 2 * 3 + 2 = 11 lines.
QStringList OpcClientLines(const QStringList& hosts) {
    QStringList lines{S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"), S(u"<opcclient OnlineTimeout=\"5\">"),
                      S(u"\t<opc_da_server_list>")};
    for (const QString& host : hosts)
        lines << S(u"\t\t<server host=\"%1\" catid=\"63D5F432-CFE4-11D1-B2C8-0060083BA1FB\" clsid=\"%2\" enabled=\"1\">")
                     .arg(host, kClsid)
              << S(u"\t\t\t<authInfo/>") << S(u"\t\t</server>");
    lines << S(u"\t</opc_da_server_list>") << S(u"</opcclient>");
    return lines;
}

QString TagLine(const QString& host) {
    return S(u"\t\t\t<Object type=\"T\"><Tag>DA.[%1{%2}].K1.Вход</Tag></Object>").arg(host, kClsid);
}

// Two nested views, so the map dialog has exactly two entries to offer: "Куда" at index 0 and
// "Цех" at index 1.
const QStringList kDestMap = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
    S(u"<Configuration>"),
    S(u"\t<Container id=\"D-ROOT\" title=\"Куда\" backgroundColor=\"#ffcc00\">"),
    S(u"\t\t<Container id=\"D-SUB\" title=\"Цех\">"),
    S(u"\t\t</Container>"),
    S(u"\t</Container>"),
    S(u"</Configuration>"),
};

// One view per source server: "Первый" shows 10.0.0.1, "Второй" shows 10.0.0.12.
const QStringList kSourceMap = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
    S(u"<Configuration>"),
    S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\" backgroundColor=\"#c0dcc0\">"),
    S(u"\t\t<Container id=\"S-1\" title=\"Первый\">"),
    TagLine(S(u"10.0.0.1")),
    S(u"\t\t</Container>"),
    S(u"\t\t<Container id=\"S-12\" title=\"Второй\">"),
    TagLine(S(u"10.0.0.12")),
    S(u"\t\t</Container>"),
    S(u"\t</Container>"),
    S(u"</Configuration>"),
};

// The protocol from the map steps on.
QStringList MapSteps(const QStringList& protocol) {
    // Both the working and the skipped optimisation announce themselves with this beginning, so
    // one search serves every test.
    for (qsizetype i = 0; i < protocol.size(); ++i)
        if (protocol[i].startsWith(S(u"Оптимизация добавляемой карты")))
            return protocol.mid(i);
    // A run that ended before the map steps gives an empty list, which then fails the caller's
    // comparison instead of passing unnoticed.
    return {};
}

// Entry 3 is the outcome of the link check; a test that expects a warning there replaces that
// entry by its index, so the order and number of lines here matter.
QStringList SuccessTail() {
    return {S(u"Удаление tmp-файлов..."), S(u"Ok"), S(u"Проверка ссылок в КудаНовые ..."), S(u"Ok"), QString(), S(u"Успешно завершено"),
            S(u"Создана новая папка конфигурации: КудаНовые") + QDir::separator()};
}

// Each test gets its own temporary root with a full set of inputs from SetUp, changes the answers
// in ui or the options, starts the run and then reads the protocol and the files left on disk.
// Tests that loop over cases reuse one root and one ui, so they must reset whatever the previous
// case changed.
class MapRunTest : public ::testing::Test {
protected:
    TTempRoot root;
    TFakeUi ui;
    // The run is built from ui, so ui has to stay declared above it.
    TMergeRun run{ui};
    TMergeOptions options;
    // A copy of the entries the dialog was last given, kept because the handler's argument is a
    // reference and the assertions come after the run.
    QList<TMapViewEntry> shownEntries;

    QString ResultMap() const { return root.Path(TWorkspace::ResultSubfolder(TSubsystem::Scada) + QStringLiteral("map.conf")); }
    QString SourceMap() const { return root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("map.conf")); }
    // Asks the same helper the working copies are named by, so the existence checks look where the
    // copy would be: for map.conf that is map.tmp in the same folder.
    QString WorkingCopy() const { return TempFileName(SourceMap()); }

    void SetUp() override {
        // Two servers on each side: no question about a single server, and no OPC server side.
        WriteLines(root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("opcclient.conf")),
                   OpcClientLines({S(u"localhost"), S(u"10.0.0.50")}));
        WriteLines(root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada) + QStringLiteral("map.conf")), kDestMap);
        WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")),
                   OpcClientLines({S(u"10.0.0.1"), S(u"10.0.0.12")}));
        WriteLines(SourceMap(), kSourceMap);
        // Three settings files for each of the two sides, six in all; a test that needs devices
        // overwrites its hwlayer.conf afterwards.
        for (const QString& folder : {TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server), TWorkspace::InputFolder(TSide::Source, TSubsystem::Server)})
            for (const char* name : {"hwlayer.conf", "virm2m.conf", "iprslayer.conf"})
                WriteEmptySettingsFile(root.Path(folder + QString::fromLatin1(name)));
        // The default answer accepts the dialog; a test that wants another answer replaces the
        // handler before it starts the run.
        ui.OnMapView = [this](const QList<TMapViewEntry>& entries, TMapViewChoice& choice) {
            shownEntries = entries;
            choice.Index = 1;  // "Цех"
            return true;
        };
    }
    void LeaveOutSecondServer() {
        ui.OnOpcServers = [](QList<TOpcServerRow>& rows) {
            for (TOpcServerRow& row : rows)
                row.Transfer = row.Host != S(u"10.0.0.12");
            return true;
        };
    }
};

TEST_F(MapRunTest, OptimisesTheSourceMapAndGluesItIntoTheChosenView) {
    LeaveOutSecondServer();
    // Both input folders are recorded before the run and compared after it, since a successful run
    // must put its changes into the result folder alone.
    const auto destBefore = Snapshot(root.Path(TWorkspace::SideFolder(TSide::Destination)));
    const auto sourceBefore = Snapshot(root.Path(S(u"Откуда")));
    ASSERT_TRUE(run.Run(root.Root(), options));
    EXPECT_EQ(MapSteps(ui.Protocol),
              QStringList({S(u"Оптимизация добавляемой карты..."), S(u"Удаление вида: Второй"), S(u"Ok"),
                           S(u"Склейка карт"), S(u"Ok")}) + SuccessTail());
    ASSERT_EQ(ui.MapDialogShown, 1);
    ASSERT_EQ(shownEntries.size(), 2);
    EXPECT_EQ(shownEntries[1].Path, S(u"Куда : Цех"));
    EXPECT_EQ(shownEntries[1].Level, 1);
    // The source root lands inside the chosen D-SUB together with the view that is left; S-12 went
    // with its server.
    EXPECT_EQ(MapViewIds(ResultMap()), (QStringList{S(u"D-ROOT"), S(u"D-SUB"), S(u"S-ROOT"), S(u"S-1")}));
    EXPECT_FALSE(QFileInfo::exists(WorkingCopy()));
    EXPECT_EQ(Snapshot(root.Path(TWorkspace::SideFolder(TSide::Destination))), destBefore);
    EXPECT_EQ(Snapshot(root.Path(S(u"Откуда"))), sourceBefore);
}

TEST_F(MapRunTest, SkipsTheOptimisationWhenNotAskedOrNothingIsLeftOut) {
    // Without the optimisation the views of the server left out stay, and the result's check says so.
    const QString noServer = S(u"Внимание: на карте есть теги OPC-сервера 10.0.0.12{188D08EC-72CB-425B-8EA8-EE2308736440} "
                               u"(первый на виде «Куда : Цех : Откуда : Второй»), а в opcclient.conf его нет");
    // The two ways to skip the step: the option is off although a server is left out, or the
    // option is on and nothing is left out.
    const struct {
        const char* name;
        bool optimize;
        bool leaveOut;
    } cases[] = {{"box cleared", false, true}, {"every server kept", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The protocol gathers lines over runs, and MapSteps cuts from the first match, so without
        // clearing the second case would be compared with the first one's lines.
        ui.Protocol.clear();
        options.OptimizeMap = c.optimize;
        if (c.leaveOut)
            LeaveOutSecondServer();
        else
            ui.OnOpcServers = [](QList<TOpcServerRow>&) { return true; };
        ASSERT_TRUE(run.Run(root.Root(), options));
        QStringList tail = SuccessTail();
        // S-12 stays on the map while its server is left out of the result's server list, so the
        // link check reports the tag instead of "Ok". The view's path starts at the destination
        // root because the source root was glued under "Цех".
        if (c.leaveOut)
            tail[3] = noServer;
        EXPECT_EQ(MapSteps(ui.Protocol),
                  QStringList({S(u"Оптимизация добавляемой карты не выполняется"), S(u"Склейка карт"), S(u"Ok")}) + tail);
        EXPECT_EQ(MapViewIds(ResultMap()),
                  (QStringList{S(u"D-ROOT"), S(u"D-SUB"), S(u"S-ROOT"), S(u"S-1"), S(u"S-12")}));
    }
}

TEST_F(MapRunTest, ASourceMapThatDoesNotLoadFailsUnderTheGluingStep) {
    // Well-formed, so the settings check lets it through, but nested deeper than a document may be.
    QStringList broken = kSourceMap;
    // Index 5 is the closing line of "Первый", so the 300 nested views go inside it, after its
    // tag. All 600 tags stand on a single line.
    broken.insert(5, QString(S(u"<Container id=\"x\" title=\"x\">")).repeated(300) +
                         QString(S(u"</Container>")).repeated(300));
    WriteLines(SourceMap(), broken);
    // The empty-SCADA case comes last: by its own message the destination folder is then written
    // with empty settings, so a case after it would start from other inputs.
    const struct {
        const char* name;
        bool optimize;
        bool emptyScada;
    } cases[] = {{"box cleared", false, false}, {"nothing left out", true, false}, {"empty SCADA", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Protocol.clear();
        options.OptimizeMap = c.optimize;
        options.EmptyDestination = c.emptyScada;
        ASSERT_FALSE(run.Run(root.Root(), options));
        const QStringList steps = MapSteps(ui.Protocol);
        // Checked before the entries are indexed. Entries 3 and 4 are not compared; the rest fix
        // the order: skipped optimisation, gluing, error, state of the input folders, end.
        ASSERT_EQ(steps.size(), 7) << steps.join(u'\n').toStdString();
        EXPECT_EQ(steps.mid(0, 2), (QStringList{S(u"Оптимизация добавляемой карты не выполняется"), S(u"Склейка карт")}));
        EXPECT_TRUE(steps[2].startsWith(S(u"Ошибка: "))) << steps[2].toStdString();
        EXPECT_EQ(steps[5], c.emptyScada ? S(u"Папка [ОТКУДА] не изменена; в папку [КУДА] записаны пустые настройки (прежние файлы сохранены как .bak)")
                                         : S(u"Папки [КУДА] и [ОТКУДА] не изменены"));
        EXPECT_EQ(steps[6], S(u"Завершено с ошибкой"));
        // The source map has to fail before the person is asked for a view, so no choice is made
        // in vain.
        EXPECT_EQ(ui.MapDialogShown, 0);
    }
}

TEST_F(MapRunTest, EmptyScadaTakesTheWorkingCopyWithoutTheDialog) {
    options.EmptyDestination = true;
    LeaveOutSecondServer();
    ASSERT_TRUE(run.Run(root.Root(), options));
    EXPECT_EQ(ui.MapDialogShown, 0);
    EXPECT_EQ(MapSteps(ui.Protocol),
              QStringList({S(u"Оптимизация добавляемой карты..."), S(u"Удаление вида: Второй"), S(u"Ok"),
                           S(u"Склейка карт"), S(u"Ok")}) + SuccessTail());
    // The optimised source map is the result map, as it was written.
    EXPECT_EQ(MapViewIds(ResultMap()), (QStringList{S(u"S-ROOT"), S(u"S-1")}));
    // The root's start tag keeps its tab, attributes and their order, because with an empty
    // destination the map is not glued into another one.
    EXPECT_EQ(ReadLines(ResultMap())[2], kSourceMap[2]);
    EXPECT_FALSE(QFileInfo::exists(WorkingCopy()));
}

// A source that reads from its own server and a remote one: leaving an own device out narrows
// only the own server's tags; a view of the remote server, which stays in the list, stays.
TEST_F(MapRunTest, LeavingAnOwnDeviceOutKeepsTheViewsOfTheServersThatStay) {
    // An empty tag gives a view without objects, which mentions no server at all. The returned
    // list is a copy, as the lambda's result type is deduced by value.
    const auto view = [](const char16_t* id, const char16_t* title, const QString& tag) {
        QStringList lines{S(u"\t\t<Container id=\"%1\" title=\"%2\">").arg(QString::fromUtf16(id), QString::fromUtf16(title))};
        if (!tag.isEmpty())
            lines << S(u"\t\t\t<Object type=\"T\"><Tag>%1.Вход</Tag></Object>").arg(tag);
        return lines << S(u"\t\t</Container>");
    };
    // The own prefix stops at the dot so that a case can add the device: own + "K1" gives the tag
    // DA.[localhost{...}].K1.Вход.
    const QString own = S(u"DA.[localhost{%1}].").arg(kClsid);
    const QString remote = S(u"DA.[10.0.0.1{%1}].K1").arg(kClsid);
    const struct {
        const char* name;
        QStringList views;
        QStringList kept;  // view ids after the gluing
        QString removed;   // the view the optimisation removes
    } cases[] = {
        // Both servers have tags on the map: the dialog offers both and both stay ticked.
        {"both offered", view(u"S-OWN", u"Свой", own + S(u"K1")) + view(u"S-REM", u"Чужой", remote) + view(u"S-OUT", u"Лишний", own + S(u"K2")),
         {S(u"S-ROOT"), S(u"S-OWN"), S(u"S-REM")}, S(u"Лишний")},
        // Only the remote server has tags: it is the one candidate, and no dialog is shown.
        {"one candidate", view(u"S-REM", u"Чужой", remote) + view(u"S-NONE", u"Пусто", QString()),
         {S(u"S-ROOT"), S(u"S-REM")}, S(u"Пусто")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Protocol.clear();
        // Server list, map and devices are written anew for each case, so no case depends on what
        // the one before it left.
        WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada) + QStringLiteral("opcclient.conf")), OpcClientLines({S(u"localhost"), S(u"10.0.0.1")}));
        WriteLines(SourceMap(), QStringList{kSourceMap[0], kSourceMap[1], kSourceMap[2]} + c.views +
                                    QStringList{kSourceMap[9], kSourceMap[10]});
        WriteLines(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Server) + QStringLiteral("hwlayer.conf")),
                   {S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"), S(u"<Configuration Version=\"1\">"), S(u"\t<OPCLayer>"),
                    S(u"\t\t<Item ID=\"g-1\" Type=\"2\" Tag=\"K1\"/>"), S(u"\t\t<Item ID=\"g-2\" Type=\"2\" Tag=\"K2\"/>"),
                    S(u"\t</OPCLayer>"), S(u"</Configuration>")});
        // Clears only device K2. "Лишний" shows K2 of the own server and goes, "Свой" shows K1 and
        // stays, and "Чужой" belongs to the remote server, which this choice does not narrow.
        ui.OnControllers = [](TControllerChoice& choice) {
            for (TOfferedController& offer : choice.Source)
                offer.Transfer = offer.Name != S(u"K2");
            return true;
        };
        ASSERT_TRUE(run.Run(root.Root(), options)) << ui.Protocol.join(u'\n').toStdString();
        EXPECT_EQ(MapSteps(ui.Protocol).mid(0, 3),
                  (QStringList{S(u"Оптимизация добавляемой карты..."), S(u"Удаление вида: ") + c.removed, S(u"Ok")}));
        EXPECT_EQ(MapViewIds(ResultMap()), QStringList({S(u"D-ROOT"), S(u"D-SUB")}) + c.kept);
    }
}

TEST_F(MapRunTest, AbortInTheMapDialogEndsTheRun) {
    // Returning false is the person's abort; the entries and the choice are left untouched.
    ui.OnMapView = [](const QList<TMapViewEntry>&, TMapViewChoice&) { return false; };
    ASSERT_FALSE(run.Run(root.Root(), options));
    // What is left behind is said before the end: the unfinished result, the working copy of the
    // source map, and that the inputs are as they were.
    EXPECT_EQ(MapSteps(ui.Protocol),
              (QStringList{S(u"Оптимизация добавляемой карты не выполняется"), S(u"Склейка карт"),
                           S(u"Ошибка: Прервано пользователем"),
                           S(u"Папка КудаНовые заполнена не до конца, переносить её нельзя: ") +
                               root.Path(S(u"КудаНовые/")),
                           S(u"Остались рабочие копии (следующий запуск их заменит): ") +
                               root.Path(S(u"Откуда/Scada/Settings/map.tmp")),
                           S(u"Папки [КУДА] и [ОТКУДА] не изменены"), S(u"Завершено с ошибкой")}));
    // The result already holds the destination's map when the dialog opens, and the abort leaves
    // that copy as it was, with nothing glued in.
    EXPECT_EQ(ReadLines(ResultMap()), kDestMap);
}

}  // namespace
