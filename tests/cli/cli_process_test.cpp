/*
 * Starts the built command-line program as a separate process and checks what its caller sees: the
 * exit status, the protocol on standard output and the messages on standard error. Each test
 * prepares its arguments, and where needed a temporary folder, and passes them through RunCli,
 * which collects both streams. The expected statuses are 0 for a good answer, 1 for a run that
 * ended in an error or a check with findings, and 2 for arguments, a plan or a folder that cannot
 * be used.
 */
#include "common/settings_root.h"
#include "run/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct TCliResult {
    // Stays outside the statuses the tests expect (0, 1 and 2), so an unfilled result cannot pass
    // for an answer.
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Runs the program to its end and splits its output for the tests. A run that does not finish
// marks the calling test as failed, yet the result is still returned, so the later checks report
// too.
TCliResult RunCli(const QStringList& args) {
    const TProgramRun run = RunProgram(QStringLiteral(LUVERT_CLI_PATH), args, 60000);
    EXPECT_TRUE(run.Finished);
    TCliResult result;
    result.exitCode = run.ExitCode;
    // Blank lines are dropped, so an index into out counts non-empty lines, not the lines as
    // printed.
    result.out = QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(run.Err);
    return result;
}

TEST(BatchProgram, WrongArgumentsOrPlanStopBeforeAnythingRuns) {
    TTempRoot root;
    WriteBytes(root.Path(QStringLiteral("bad.json")), R"({"addSubView": 1})");
    const QString notThere = root.Path(QStringLiteral("none.json"));
    // Each reason is a fragment that the message must contain: the argument at fault, the plan
    // file's name or the key inside the plan. An option that needs a value is tried as the last
    // argument, where nothing follows it. The number 1 in bad.json is refused because addSubView
    // takes true or false.
    const struct {
        QStringList args;
        const char16_t* reason;
    } cases[] = {
        {{}, u"Не указана папка"},
        {{QStringLiteral("--frobnicate"), root.Root()}, u"--frobnicate"},
        {{root.Root(), QStringLiteral("second")}, u"second"},
        {{QStringLiteral("--plan")}, u"--plan"},
        {{root.Root(), QStringLiteral("--report")}, u"--report"},
        {{root.Root(), QStringLiteral("--save-plan")}, u"--save-plan"},
        {{QStringLiteral("-x"), root.Root()}, u"-x"},
        {{QStringLiteral("--no-optimize=yes"), root.Root()}, u"no-optimize"},
        {{QStringLiteral("--plan"), notThere, root.Root()}, u"none.json"},
        {{QStringLiteral("--plan"), root.Path(QStringLiteral("bad.json")), root.Root()}, u"addSubView"},
    };
    for (const auto& c : cases) {
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf16(c.reason))) << r.err.toStdString();
        // The protocol goes to standard output, so an empty one shows that the refusal came before
        // the first step of a run.
        EXPECT_TRUE(r.out.isEmpty()) << "nothing runs";
    }
}

TEST(BatchProgram, HelpAndVersionAnswerWithoutARun) {
    // The folder beside -h does not exist and still gives status 0: help is answered before the
    // folder is looked at. The version text is joined from two adjacent literals, so
    // LUVERT_VERSION_U16 has to be a string literal itself.
    const struct {
        QStringList args;
        const char16_t* shown;
    } cases[] = {
        {{QStringLiteral("--help")}, u"--empty-destination"},
        {{QStringLiteral("-h"), QStringLiteral("ignored-root")}, u"--plan"},
        {{QStringLiteral("--help")}, u"--report ФАЙЛ"},
        {{QStringLiteral("--help")}, u"--save-plan ФАЙЛ"},
        {{QStringLiteral("--version")}, u"luvert-merge-cli " LUVERT_VERSION_U16},
    };
    for (const auto& c : cases) {
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.join(u'\n').contains(QString::fromUtf16(c.shown))) << r.out.join(u'\n').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// The usage's second line continues the arguments under the first one's.
TEST(BatchProgram, HelpContinuesTheUsageUnderItsArguments) {
    const TCliResult r = RunCli({QStringLiteral("--help")});
    // Stops the test here when there are fewer than two lines, since the indexing below would be
    // out of range.
    ASSERT_GE(r.out.size(), 2);
    const QString first = r.out[0];
    const QString second = r.out[1];
    EXPECT_TRUE(second.trimmed().startsWith(u'[')) << second.toStdString();
    // Compares columns: the first bracket of the second line must stand exactly under the first
    // bracket of the line above.
    EXPECT_EQ(second.indexOf(u'['), first.indexOf(u'[')) << first.toStdString() << "\n" << second.toStdString();
}

TEST(BatchProgram, FailedCheckGivesTheWindowsProtocolAndStatusOne) {
    TTempRoot root;
    QStringList log;
    CreateFolderSkeleton(root.Root(), [&log](const QString& s) { log << s; });
    // The skeleton is complete before this, so the removed folder is the one thing the check can
    // stumble on.
    QDir(root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Server))).removeRecursively();
    QString rootWithoutSeparator = root.Root();
    // The root is passed without its last character, the separator, while the expected message is
    // built from the full root. The two paths match only if the program puts the separator back.
    rootWithoutSeparator.chop(1);
    const TCliResult r = RunCli({rootWithoutSeparator});
    EXPECT_EQ(r.exitCode, 1);
    // The whole protocol is compared, so an additional line or another order fails the test as
    // well.
    EXPECT_EQ(r.out, (QStringList{QStringLiteral("Проверка настроек..."),
                                  QStringLiteral("Ошибка - Папка не существует: ") + root.Path(TWorkspace::InputFolder(TSide::Source, TSubsystem::Server)),
                                  QStringLiteral("Завершено с ошибкой")}));
}

TEST(BatchProgram, MissingConcentratorsFollowThePlan) {
    for (const bool answer : {false, true}) {
        TTempRoot root;
        CreateFolderSkeleton(root.Root(), [](const QString&) {});
        // Both sides get two of the server files but no iprslayer.conf, which raises the question
        // about the concentrators. The content "x" is enough because the run is expected to end
        // during the checks.
        for (const QString& folder : {TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server), TWorkspace::InputFolder(TSide::Source, TSubsystem::Server)})
            for (const char* name : {"hwlayer.conf", "virm2m.conf"})
                WriteBytes(root.Path(folder + QString::fromLatin1(name)), "x");
        // An empty plan leaves the answer at its default, which is no.
        WriteBytes(root.Path(QStringLiteral("plan.json")),
                   answer ? R"({"continueWithoutConcentrators": true})" : "{}");
        const TCliResult r = RunCli({QStringLiteral("--plan"), root.Path(QStringLiteral("plan.json")), root.Root()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Отсутствует файл настроек ГЛОР-IP"))) << r.err.toStdString();
        // Yes goes on to the next check, which misses the map; no stops at once.
        EXPECT_EQ(r.out.value(1), answer ? QStringLiteral("Ошибка - Нет файла: ") + root.Path(TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada)) +
                                               QStringLiteral("map.conf")
                                         : QStringLiteral("Ошибка - Ошибка настроек ГЛОР-IP"))
            << r.out.join(u'|').toStdString();
    }
}

}  // namespace

// --check looks at one workstation: 0 without findings, 1 with them (each on a line of its own
// under its kind's heading), 2 when the folder cannot be read; a sample's inputs give what they hold.
TEST(BatchProgram, ChecksTheReferencesOfOneWorkstation) {
    TTempRoot root;
    root.CopyExample(QStringLiteral("НастройкиЛокальный"));
    const QString dest = root.Path(QStringLiteral("Куда/"));
    const TCliResult sound = RunCli({QStringLiteral("--check"), dest});
    EXPECT_EQ(sound.exitCode, 0) << sound.out.join(u'\n').toStdString();
    EXPECT_EQ(sound.out.constLast(), QStringLiteral("Замечаний нет"));

    // A link to no view.
    const QString map = dest + QStringLiteral("Scada/Settings/map.conf");
    // The object goes in as the fourth line of the map. It names a view that the map does not
    // hold, which makes exactly one finding.
    QStringList lines = ReadLines(map);
    lines.insert(3, QStringLiteral("\t\t<Object type=\"X\"><AttachedView>НЕТ-ТАКОГО</AttachedView></Object>"));
    WriteLines(map, lines);
    const TCliResult faulty = RunCli({QStringLiteral("--check"), dest});
    EXPECT_EQ(faulty.exitCode, 1);
    EXPECT_TRUE(faulty.out.contains(QStringLiteral("Ссылки на виды, которых нет на карте:"))) << faulty.out.join(u'\n').toStdString();
    // Takes the first line that mentions the view; with no such line it is empty and the next
    // check fails.
    const QString link = faulty.out.filter(QStringLiteral("НЕТ-ТАКОГО")).value(0);
    EXPECT_TRUE(link.startsWith(QStringLiteral("Внимание: ссылка вида «"))) << faulty.out.join(u'\n').toStdString();
    EXPECT_EQ(faulty.out.constLast(), QStringLiteral("Замечаний: 1"));

    const TCliResult missing = RunCli({QStringLiteral("--check"), root.Path(QStringLiteral("Нет/"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("не прочитаны"))) << missing.err.toStdString();
    // The folder is the one that was readable above, so status 2 here comes from the surplus
    // argument.
    EXPECT_EQ(RunCli({QStringLiteral("--check"), dest, QStringLiteral("лишнее")}).exitCode, 2);
}
