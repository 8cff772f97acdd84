// Merges that can be checked and repeated: the batch program's report of a run, the plan it saves
// from the run's answers, a replay of that plan on a fresh copy, and the errors of a plan that
// names what is not on offer.

#include "e2e_scenarios.h"
#include "report_check.h"
#include "result_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace testing_support;

namespace {

// A JSON value written as JSON text.
QJsonValue Json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The keys come sorted, not in the order of the file. A list compared with them has to be sorted
// first.
QStringList Keys(const QJsonObject& object) {
    return object.keys();
}

// Order and duplicates stay as they are in the array. An element without the key, or with a value
// that is not a string, gives an empty string, so the list is as long as the array.
QStringList Names(const QJsonArray& array, const char* key) {
    QStringList out;
    for (const QJsonValue& v : array)
        out << v.toObject().value(QLatin1String(key)).toString();
    return out;
}

// The parameter is a pointer so that gtest prints it with the PrintTo from the scenarios' header.
// The instantiated tests belong to the suite SampleSettings/Replay; the plain TEST(Replay, ...)
// further down is a suite of its own and does not use this fixture.
class Replay : public ::testing::TestWithParam<const e2e::TScenario*> {};

// The run with --report and --save-plan, then the saved plan alone on a fresh copy: the same
// protocol, the same result files and the same inputs afterwards, byte for byte.
TEST_P(Replay, SavedPlanGivesTheSameFilesOnAFreshCopy) {
    const e2e::TScenario& scenario = *GetParam();
    const e2e::TRun first(scenario);
    // Reports and plans lie outside the settings root, so they cannot turn up in the snapshots of
    // the folders compared below.
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.json"));
    const QString plan = out.filePath(QStringLiteral("plan.json"));
    QStringList args;
    if (scenario.EmptyDestination)
        args << QStringLiteral("--empty-destination");
    // A scenario without a plan runs on the proposals alone. When there is one, it gets another
    // file name than the saved plan, so that the input and the output of the run stay apart.
    if (!scenario.Plan.isEmpty()) {
        WriteBytes(out.filePath(QStringLiteral("given.json")), scenario.Plan);
        args << QStringLiteral("--plan") << out.filePath(QStringLiteral("given.json"));
    }
    // The program is started with RunCli because RunBatch has no parameter for the two recording
    // options. The root is the last argument, after the options and their values.
    const e2e::TBatchResult run =
        e2e::RunCli(args << QStringLiteral("--report") << report << QStringLiteral("--save-plan") << plan << first.Root());
    // Without a successful run there is no result to compare, so the test stops here and shows
    // what the program wrote to standard error.
    ASSERT_EQ(run.ExitCode, 0) << run.Messages.toStdString();
    EXPECT_EQ(e2e::NormalizeProtocol(run.Protocol, first.Root()), e2e::ExpectedProtocol(scenario))
        << "recording changes nothing the person sees";

    const QJsonObject written = e2e::ValidReport(report);
    EXPECT_EQ(written.value(u"outcome").toObject().value(u"status").toString(), QStringLiteral("success"));
    // The program reports the root with the platform's separators, while Qt paths use "/", so the
    // expected path is converted first.
    EXPECT_EQ(written.value(u"root").toString(), QDir::toNativeSeparators(first.Root()));
    e2e::ExpectReportNamesProtocol(written, run.Protocol);
    e2e::ExpectReportFilesMatch(written, first.Path(QStringLiteral("КудаНовые")));
    // What the report says the run changed is what the result holds.
    EXPECT_EQ(ReportDisagreements(written, TSettingsTree::Read(first.Root(), QStringLiteral("Куда")),
                                  TSettingsTree::Read(first.Root(), QStringLiteral("КудаНовые"))),
              QStringList());

    // The plan names every offered server and device, as the run answered them.
    const QJsonObject saved = QJsonDocument::fromJson(ReadBytes(plan)).object();
    const QJsonObject opc = written.value(u"opcServers").toObject();
    // Servers by host and CLSID: two servers of one host are answered apart.
    QStringList offeredServers;
    for (const QJsonValue& row : opc.value(u"chosen").toArray())
        offeredServers << row.toObject().value(u"host").toString() + u'{' + row.toObject().value(u"clsid").toString() + u'}';
    offeredServers.sort();
    EXPECT_EQ(opc.value(u"chosen").toArray().size(), opc.value(u"offered").toArray().size());
    EXPECT_EQ(Keys(saved.value(u"opcServers").toObject()), offeredServers);
    QStringList offeredDevices = Names(written.value(u"controllers").toObject().value(u"offered").toArray(), "name");
    offeredDevices.sort();
    // Devices are answered by name, and a JSON object has one member per name. Offers A, B, A
    // therefore appear in the plan as A and B.
    offeredDevices.removeDuplicates();
    EXPECT_EQ(Keys(saved.value(u"devices").toObject()), offeredDevices);
    // A missing member reads as false here, so a plan that leaves it out also passes for the
    // scenarios with a real destination.
    EXPECT_EQ(saved.value(u"emptyDestination").toBool(), scenario.EmptyDestination);

    // The replay: no options but the plan.
    const e2e::TRun second(scenario);
    // The replay writes its report to a file of its own, next to the first one, and runs on a
    // second copy because the first run has already changed its root.
    const QString replayReport = out.filePath(QStringLiteral("replay.json"));
    const e2e::TBatchResult replay = e2e::RunCli(
        {QStringLiteral("--plan"), plan, QStringLiteral("--report"), replayReport, second.Root()});
    ASSERT_EQ(replay.ExitCode, 0) << replay.Messages.toStdString();
    // The two copies lie in different temporary folders, so both protocols are normalised before
    // they are compared.
    EXPECT_EQ(e2e::NormalizeProtocol(replay.Protocol, second.Root()),
              e2e::NormalizeProtocol(run.Protocol, first.Root()))
        << "the same lines, an empty SCADA's new map id included";
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of whole folders, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(e2e::ResultFiles(second) == e2e::ResultFiles(first)) << "the result files differ";
    // The destination is compared with the first run's folder as it is now, not with DestBefore(),
    // since an empty-SCADA run changes it. The source stays untouched in both modes and can be
    // held against its bytes from before the run.
    EXPECT_TRUE(Snapshot(second.Path(QStringLiteral("Куда"))) == Snapshot(first.Path(QStringLiteral("Куда"))));
    EXPECT_TRUE(Snapshot(second.Path(QStringLiteral("Откуда"))) == second.SourceBefore());
    const QJsonObject replayed = e2e::ValidReport(replayReport);
    // The file entries carry SHA-256 hashes, so this compares what the two reports say about the
    // content as well as the list of files.
    EXPECT_EQ(replayed.value(u"files"), written.value(u"files"));
    EXPECT_EQ(replayed.value(u"changes"), written.value(u"changes"));
}

// The addresses are kept until the tests have run, so the scenario functions must return
// references to objects that live that long, such as function-local statics.
INSTANTIATE_TEST_SUITE_P(SampleSettings, Replay,
                         ::testing::Values(&e2e::RemoteServers(), &e2e::LocalServer(), &e2e::EmptyDestination()),
                         [](const ::testing::TestParamInfo<const e2e::TScenario*>& info) {
                             // The name becomes the last part of the test's name, where gtest
                             // accepts only letters, digits and underscores and no duplicates. A
                             // new scenario must be named accordingly.
                             return std::string(info.param->Name);
                         });

// The second sample with its source's own server registered under an address, asked about, and
// without the source's concentrator settings, asked about as well.
void PrepareQuestions(const TTempRoot& root) {
    const QString scada = root.Path(QStringLiteral("Откуда/Scada/Settings/"));
    for (const auto& [file, from, to] :
         {std::tuple{QStringLiteral("opcclient.conf"), QStringLiteral("\"localhost\""), QStringLiteral("\"10.0.3.5\"")},
          std::tuple{QStringLiteral("map.conf"), QStringLiteral("DA.[localhost{"), QStringLiteral("DA.[10.0.3.5{")}}) {
        QStringList lines = ReadLines(scada + file);
        lines.replaceInStrings(from, to);
        WriteLines(scada + file, lines);
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper must stay void. A failure
    // here marks the test as failed, but the calling test still runs on.
    ASSERT_TRUE(QFile::remove(root.Path(QStringLiteral("Откуда/Server/Settings/iprslayer.conf"))));
}

// Every question is answered in the saved plan as the run answered it, and the replay asks and
// answers them the same way.
TEST(Replay, AnswersTheQuestionsAsTheRunDid) {
    TTempRoot first;
    first.CopyExample(QStringLiteral("НастройкиЛокальный"));
    // Both copies need the same preparation, or the replay would meet other questions than the run
    // that saved the plan.
    PrepareQuestions(first);
    QTemporaryDir out;
    const QString given = out.filePath(QStringLiteral("given.json"));
    const QString plan = out.filePath(QStringLiteral("plan.json"));
    const QString report = out.filePath(QStringLiteral("report.json"));
    // Only the three questions are answered here. Servers, devices and the map view are not
    // mentioned and so follow the proposals.
    WriteBytes(given, R"({"continueWithoutConcentrators": true, "ownServerHosts": ["10.0.3.5"],
                          "controllerAddress": "10.0.3.99"})");
    const e2e::TBatchResult run = e2e::RunCli({QStringLiteral("--plan"), given, QStringLiteral("--report"), report,
                                               QStringLiteral("--save-plan"), plan, first.Root()});
    ASSERT_EQ(run.ExitCode, 0) << run.Messages.toStdString();
    const QJsonObject written = e2e::ValidReport(report);
    e2e::ExpectReportNamesProtocol(written, run.Protocol);
    // The lists are compared in the order of asking: the missing concentrator settings, the
    // server's address, then the controller's address.
    EXPECT_EQ(Names(written.value(u"questions").toArray(), "kind"),
              (QStringList{QStringLiteral("continueWithoutConcentrators"), QStringLiteral("ownServerHost"),
                           QStringLiteral("input")}));
    // The last question carries no subject, which Names turns into an empty string.
    EXPECT_EQ(Names(written.value(u"questions").toArray(), "subject"),
              (QStringList{QStringLiteral("[ОТКУДА]"), QStringLiteral("10.0.3.5"), QString()}));
    const QJsonObject saved = QJsonDocument::fromJson(ReadBytes(plan)).object();
    // Comparing JSON values checks the type too: the text "true" in place of the boolean would
    // fail.
    EXPECT_EQ(saved.value(u"continueWithoutConcentrators"), Json("true"));
    EXPECT_EQ(saved.value(u"ownServerHosts"), Json(R"(["10.0.3.5"])"));
    EXPECT_EQ(saved.value(u"controllerAddress"), Json(R"("10.0.3.99")"));

    TTempRoot second;
    second.CopyExample(QStringLiteral("НастройкиЛокальный"));
    PrepareQuestions(second);
    const QString replayReport = out.filePath(QStringLiteral("replay.json"));
    // The hand-written plan is not passed again, so the answers can come only from the saved one.
    const e2e::TBatchResult replay =
        e2e::RunCli({QStringLiteral("--plan"), plan, QStringLiteral("--report"), replayReport, second.Root()});
    ASSERT_EQ(replay.ExitCode, 0) << replay.Messages.toStdString();
    EXPECT_EQ(replay.Messages, run.Messages) << "the same questions with the same answers";
    EXPECT_TRUE(Snapshot(second.Path(QStringLiteral("КудаНовые"))) == Snapshot(first.Path(QStringLiteral("КудаНовые"))));
    // The replay's report goes through ValidReport as well, before its questions are compared.
    EXPECT_EQ(e2e::ValidReport(replayReport).value(u"questions"), written.value(u"questions"));
}

// What the report of the second sample says beyond the protocol: the offers and proposals, the
// converted local controller and its address, the view chosen, the structured warnings. The root
// is given relative to the working folder, as a person may type it.
TEST(Report, TellsTheOffersTheChoicesAndTheChanges) {
    const e2e::TRun run(e2e::LocalServer());
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.json"));
    WriteBytes(out.filePath(QStringLiteral("plan.json")), e2e::LocalServer().Plan);
    // The root is "." and the program is started inside the copy. The plan and report paths come
    // from the temporary folder and are absolute, so the change of working folder does not affect
    // them.
    ASSERT_EQ(e2e::RunCli({QStringLiteral("--plan"), out.filePath(QStringLiteral("plan.json")),
                           QStringLiteral("--report"), report, QStringLiteral(".")},
                          run.Root())
                  .ExitCode,
              0);
    const QJsonObject r = e2e::ValidReport(report);
    // The report repeats the root as it was typed, with a separator at the end, and does not turn
    // it into an absolute path.
    EXPECT_EQ(r.value(u"root").toString(), QStringLiteral(".") + QDir::separator());
    e2e::ExpectReportFilesMatch(r, run.Path(QStringLiteral("КудаНовые")));

    const QJsonArray offered = r.value(u"controllers").toObject().value(u"offered").toArray();
    // The checks below pick offers by index, so a different count ends the test at once.
    ASSERT_EQ(offered.size(), 8);
    // The local controller is offered with its old address and number 0. The address given by the
    // plan shows only in the changes further down.
    EXPECT_EQ(offered[0], Json(R"j({"name": "ВИРМ-8(4)", "kind": "localController", "address": "localhost", "number": 0,
                                   "proposedName": "ВИРМ-8(4) - 2", "proposedNumber": 4,
                                   "newName": "ВИРМ-8(4) - 2", "carried": true})j"));
    // Three names and numbers are told apart here: "Насосная-4" is both the old and the proposed
    // name, "Насосная-5" is the one chosen by hand, and 7 is a proposed number that is not used.
    EXPECT_EQ(offered[4], Json(R"j({"name": "Насосная-4", "kind": "controller", "address": "10.0.3.14", "number": 3,
                                   "proposedName": "Насосная-4", "proposedNumber": 7,
                                   "newName": "Насосная-5", "carried": true})j"));
    // Index 3 is ЦТП-10, the device the plan leaves out. It stays in the list of offers and is
    // marked as not carried.
    EXPECT_EQ(offered[3].toObject().value(u"carried"), Json("false"));
    EXPECT_EQ(Names(offered, "kind"), Names(Json(R"j([{"k": "localController"}, {"k": "device"}, {"k": "controller"},
                                                     {"k": "controller"}, {"k": "controller"}, {"k": "concentrator"},
                                                     {"k": "concentrator"}, {"k": "concentrator"}])j").toArray(), "k"));

    const QJsonObject changes = r.value(u"changes").toObject();
    EXPECT_EQ(changes.value(u"devicesLeftOut"), Json(R"j(["ЦТП-10"])j"));
    // A carried controller keeps its own number; only the converted local one takes the proposal.
    QMap<QString, QJsonObject> carried;
    // The rows are looked up by the name in the result, so a renamed device is found under its new
    // name. If two rows had the same new name, the later one would replace the earlier.
    for (const QJsonValue& d : changes.value(u"devicesCarried").toArray())
        carried.insert(d.toObject().value(u"newName").toString(), d.toObject());
    // The proposal was 6, yet the number stays 1: a new name does not bring a new number.
    EXPECT_EQ(carried.value(QStringLiteral("ЦТП-1 - 1")),
              Json(R"j({"name": "ЦТП-1", "newName": "ЦТП-1 - 1", "number": 1, "proposedNumber": 6, "renamed": true})j"));
    EXPECT_EQ(carried.value(QStringLiteral("Насосная-5")).value(u"number"), Json("3"));
    EXPECT_EQ(carried.value(QStringLiteral("ВИРМ-8(4) - 2")).value(u"number"), Json("4"));
    // A missing row would read as an empty object with an Undefined number, which is not null.
    // Checking for the row first makes such a failure plain.
    ASSERT_TRUE(carried.contains(QStringLiteral("ГЛОР-IP-20")));
    // A device without a number has the member with the value null; it is not left out.
    EXPECT_EQ(carried.value(QStringLiteral("ГЛОР-IP-20")).value(u"number"), Json("null"));
    // The number 4 is the one proposed in the first offer, and the address is the plan's answer in
    // place of localhost.
    EXPECT_EQ(changes.value(u"localController"),
              Json(R"j({"name": "ВИРМ-8(4)", "newName": "ВИРМ-8(4) - 2", "number": 4, "address": "10.0.3.99"})j"));
    EXPECT_EQ(r.value(u"questions"), Json(R"j([{"kind": "input", "caption": "IP-адрес ПК OPC-сервера [ОТКУДА]",
                                               "prompt": "Введите если знаете: ", "default": "192.168.1.100",
                                               "answer": "10.0.3.99"}])j"));

    const QJsonObject map = r.value(u"map").toObject();
    EXPECT_EQ(map.value(u"views").toArray().size(), 8);
    // The level is the nesting depth, the root view's and its children's alike 1.
    QList<int> levels;
    for (const QJsonValue& v : map.value(u"views").toArray())
        levels << v.toObject().value(u"level").toInt();
    // The order is that of the view list in the "view title" case below: the root view 1,
    // Котельная №3 1, Котлы 2, Котёл 1 3, ЦТП-1 1, Узел учёта 2, Насосная-2 1 and Котельная №7 1.
    EXPECT_EQ(levels, (QList<int>{1, 1, 2, 3, 1, 2, 1, 1}));
    // The index counts from 0, so 7 is the last of the eight views.
    EXPECT_EQ(map.value(u"chosen"), Json(R"j({"index": 7, "title": "Теплосеть Восток : Котельная №7",
                                             "id": "BC542D14-2A96-4FC3-9F5F-072315ADC7C4", "addSubView": false})j"));

    const QJsonArray warnings = r.value(u"warnings").toArray();
    ASSERT_EQ(warnings.size(), 6);
    EXPECT_EQ(warnings[1].toObject().value(u"kind").toString(), QStringLiteral("baseIdTaken"));
    EXPECT_EQ(warnings[1].toObject().value(u"subject").toString(), QStringLiteral("ЦТП-1 - 1"));
    // The value is text even when it is a number. The subject above is the device's name in the
    // result, not its old one.
    EXPECT_EQ(warnings[1].toObject().value(u"value").toString(), QStringLiteral("1"));
    EXPECT_EQ(warnings[1].toObject().value(u"file").toString(), QStringLiteral("virm2m.conf"));
    // The result's check: what the merge introduced, each a warning of its kind; the IDs and
    // numbers the merge's own warnings named are counted, not repeated.
    EXPECT_EQ(Names(warnings, "kind").mid(3),
              (QStringList{QStringLiteral("linkNowhere"), QStringLiteral("linkNowhere"), QStringLiteral("tagWithoutDevice")}));
    // The device was left out, but a tag still refers to it, which is what this warning reports.
    EXPECT_EQ(warnings[5].toObject().value(u"subject").toString(), QStringLiteral("ЦТП-10"));
    // The three introduced faults are the warnings at index 3 to 5.
    EXPECT_EQ(r.value(u"references"), Json(R"j({"introduced": 3, "inDestination": 0, "inSource": 0, "announced": 3})j"));
}

// A plan entry that names nothing on offer ends the run with an error that lists what is on offer;
// the report of such a run, and of any failed run, says "error" with the protocol's error text.
TEST(Report, PlanEntryNotOnOfferListsTheOffers) {
    const struct {
        const char* name;
        QString example;
        QByteArray plan;
        // The text stands here without the "Ошибка: " of the protocol, because the report carries
        // it bare. The offers are listed the way the plan named its entry: titles for a title, "id
        // ...: title" for an id.
        QString error;
    } cases[] = {
        {"device", QStringLiteral("НастройкиЛокальный"), R"({"devices": {"ЦТП-99": {"transfer": false}}})",
         QStringLiteral("В плане указан контроллер, которого нет в списке: ЦТП-99 (в списке: «ВИРМ-8(4)», «Счётчик ТС-1», "
                        "«ЦТП-1», «ЦТП-10», «Насосная-4», «ГЛОР-IP-1», «ГЛОР-IP-12», «РС-1»)")},
        {"server", QStringLiteral("Настройки"), R"({"opcServers": {"10.0.0.5": false}})",
         QStringLiteral("В плане указан OPC-сервер, которого нет в списке: 10.0.0.5 (в списке: «10.0.0.1», «10.0.0.12»)")},
        {"view title", QStringLiteral("НастройкиЛокальный"), R"({"mapView": "Котельная №7"})",
         QStringLiteral("В плане указан вид карты, которого нет в списке: Котельная №7 (в списке: «Теплосеть Восток», "
                        "«Теплосеть Восток : Котельная №3», «Теплосеть Восток : Котельная №3 : Котлы», "
                        "«Теплосеть Восток : Котельная №3 : Котлы : Котёл 1», «Теплосеть Восток : ЦТП-1», "
                        "«Теплосеть Восток : ЦТП-1 : Узел учёта», «Теплосеть Восток : Насосная-2», "
                        "«Теплосеть Восток : Котельная №7»)")},
        {"view id", QStringLiteral("Настройки"), R"({"mapView": {"id": "NOPE"}})",
         QStringLiteral("В плане указан вид карты, которого нет в списке: id NOPE (в списке: "
                        "«id DE25FC0B-60E8-4413-896A-3E3A1C4448CD: Центральный диспетчерский пункт», "
                        "«id 1F7BF379-D862-4649-804F-3A61CBD9F016: Центральный диспетчерский пункт : Котельная №3», "
                        "«id E6A9DF7D-C71E-4DF3-BA6E-AE0A28439D23: Центральный диспетчерский пункт : Котельная №3 : Котлы», "
                        "«id 30752304-79C6-41DF-96DF-1532D7777AAA: Центральный диспетчерский пункт : Котельная №3 : Котлы : "
                        "Котёл 1», "
                        "«id ADDB447C-EAD1-47C9-99EC-79E34C8B31B0: Центральный диспетчерский пункт : Котельная №3 : Насосная», "
                        "«id 1A1B3B57-BCA4-41FD-B0BE-33697E603AAB: Центральный диспетчерский пункт : Тепловые сети», "
                        "«id 21BE321A-4D41-41DA-9277-4B42D3D1573D: Центральный диспетчерский пункт : Тепловые сети : "
                        "Магистраль М1», "
                        "«id E8B3D06F-C48E-4879-A6D2-D7F88741F089: Центральный диспетчерский пункт : Сводка аварий»)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempRoot root;
        root.CopyExample(c.example);
        QTemporaryDir out;
        const QString plan = out.filePath(QStringLiteral("plan.json"));
        const QString report = out.filePath(QStringLiteral("report.json"));
        WriteBytes(plan, c.plan);
        const e2e::TBatchResult r =
            e2e::RunCli({QStringLiteral("--plan"), plan, QStringLiteral("--report"), report, root.Root()});
        // 1 means that the run began and failed. A plan refused before any run gives 2, as the
        // next test shows.
        EXPECT_EQ(r.ExitCode, 1);
        ASSERT_GE(r.Protocol.size(), 2);
        EXPECT_EQ(testing_support::ErrorLine(r.Protocol), QStringLiteral("Ошибка: ") + c.error);
        // This line comes just before the last one, so a line added at the end of a failed run's
        // protocol moves it and breaks the check.
        EXPECT_EQ(r.Protocol.value(r.Protocol.size() - 2), QStringLiteral("Папки [КУДА] и [ОТКУДА] не изменены"));
        const QJsonObject written = e2e::ValidReport(report);
        // The whole object is compared, so a further member in the outcome fails the test too.
        EXPECT_EQ(written.value(u"outcome").toObject(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("error"), c.error}}));
        e2e::ExpectReportNamesProtocol(written, r.Protocol);
    }
}

TEST(Report, IsWrittenForARefusedPlanAndForARunThatCannotStart) {
    QTemporaryDir out;
    TTempRoot root;  // no settings in it
    const QString badPlan = out.filePath(QStringLiteral("bad.json"));
    // The text is well-formed JSON, so it is the content that gets refused, and the error has to
    // name the member.
    WriteBytes(badPlan, R"({"addSubView": 1})");
    const QString report = out.filePath(QStringLiteral("report.json"));
    const QString plan = out.filePath(QStringLiteral("saved.json"));

    // The root has no settings either, yet the outcome is the refused plan: the plan is checked
    // before the folders are.
    const e2e::TBatchResult refused = e2e::RunCli({QStringLiteral("--plan"), badPlan, QStringLiteral("--report"), report,
                                                   QStringLiteral("--save-plan"), plan, root.Root()});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Protocol.isEmpty()) << "nothing runs";
    const QJsonObject r = e2e::ValidReport(report);
    EXPECT_EQ(r.value(u"outcome").toObject().value(u"status").toString(), QStringLiteral("refused plan"));
    EXPECT_TRUE(r.value(u"outcome").toObject().value(u"error").toString().contains(QStringLiteral("addSubView")));
    EXPECT_TRUE(r.value(u"files").toArray().isEmpty());
    // This must be checked before the second run, which saves its answers under the same path.
    EXPECT_FALSE(QFileInfo::exists(plan)) << "no run, no answers to save";

    // The report path is used again on purpose of the check below: the status "error" shows that
    // the new report has replaced the refused one.
    const e2e::TBatchResult failed =
        e2e::RunCli({QStringLiteral("--report"), report, QStringLiteral("--save-plan"), plan, root.Root()});
    EXPECT_EQ(failed.ExitCode, 1);
    const QJsonObject f = e2e::ValidReport(report);
    EXPECT_EQ(f.value(u"outcome").toObject().value(u"status").toString(), QStringLiteral("error"));
    // The rest of the message is a path in a temporary folder, so only its beginning can be fixed.
    EXPECT_TRUE(f.value(u"outcome").toObject().value(u"error").toString().startsWith(QStringLiteral("Папка не существует: ")));
    e2e::ExpectReportNamesProtocol(f, failed.Protocol);
    EXPECT_TRUE(QFileInfo::exists(plan)) << "the answers of a failed run are saved as well";
}

// The schema is no formality: a report that breaks the format is refused, and the fault named.
TEST(ReportSchema, RefusesReportsThatBreakTheFormat) {
    if (!e2e::CanValidateReports())
        GTEST_SKIP() << "no schema validator here: Wine cannot wait for the Linux one";
    // The broken reports are made from the report of a real run, so the one change in each case is
    // its only fault.
    const e2e::TRun run(e2e::RemoteServers());
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.json"));
    WriteBytes(out.filePath(QStringLiteral("plan.json")), e2e::RemoteServers().Plan);
    ASSERT_EQ(e2e::RunCli({QStringLiteral("--plan"), out.filePath(QStringLiteral("plan.json")),
                           QStringLiteral("--report"), report, run.Root()})
                  .ExitCode,
              0);
    const QJsonObject valid = e2e::ValidReport(report);
    const struct {
        const char* name;
        // A plain function pointer takes lambdas without captures only, so a case has to do its
        // work on the report it is given.
        void (*breakIt)(QJsonObject&);
        const char* fault;  // a part of the validator's finding
    } cases[] = {
        {"no files", [](QJsonObject& r) { r.remove(QStringLiteral("files")); }, "files"},
        {"an unknown status",
         [](QJsonObject& r) { r[QStringLiteral("outcome")] = QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}}; },
         "outcome"},
        {"an error without its text",
         [](QJsonObject& r) { r[QStringLiteral("outcome")] = QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}}; },
         "outcome"},
        {"a hash that is none",
         [](QJsonObject& r) {
             // Qt's JSON accessors return copies. The changed entry must be put back into the
             // array and the array back into the report, or the report would stay valid and the
             // case would fail.
             QJsonArray files = r.value(u"files").toArray();
             QJsonObject first = files[0].toObject();
             first[QStringLiteral("sha256")] = QStringLiteral("xyz");
             files[0] = first;
             r[QStringLiteral("files")] = files;
         },
         "files/0/sha256"},
        {"a member the format does not know", [](QJsonObject& r) { r[QStringLiteral("extra")] = 1; }, "extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy of the valid report, so faults do not add up from one case
        // to the next.
        QJsonObject broken = valid;
        c.breakIt(broken);
        const QString file = out.filePath(QStringLiteral("broken.json"));
        WriteBytes(file, QJsonDocument(broken).toJson());
        QString faults;
        EXPECT_EQ(e2e::ValidateReport(file, &faults), 1);
        // Being refused is not enough: the finding must name the broken part, such as
        // files/0/sha256 for the hash, so a refusal for another reason fails the case.
        EXPECT_TRUE(faults.contains(QLatin1String(c.fault))) << faults.toStdString();
    }
}

}  // namespace
