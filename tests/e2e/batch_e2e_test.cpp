// Whole merges of the sample settings through the batch program: the whole protocol, the message
// texts, every result file and the untouched inputs.

#include "cli/plan_ui.h"
#include "common/settings_root.h"
#include "documents/shown_path.h"
#include "e2e_scenarios.h"
#include "record/plan_file.h"
#include "run/merge_run.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <iostream>

#include <gtest/gtest.h>

namespace {

class BatchMerge : public ::testing::TestWithParam<const e2e::TScenario*> {};

TEST_P(BatchMerge, WritesTheProtocolAndTheMergedSettings) {
    const e2e::TScenario& scenario = *GetParam();
    const e2e::TRun run(scenario);

    const e2e::TBatchResult result = e2e::RunBatch(run);

    EXPECT_EQ(result.ExitCode, 0) << result.Messages.toStdString();
    QString guid;
    EXPECT_EQ(e2e::NormalizeProtocol(result.Protocol, run.Root(), &guid), e2e::ExpectedProtocol(scenario));
    EXPECT_EQ(result.Messages, scenario.Messages);
    e2e::CheckSettingsAfterRun(run, guid);
}

INSTANTIATE_TEST_SUITE_P(SampleSettings, BatchMerge,
                         ::testing::Values(&e2e::RemoteServers(), &e2e::LocalServer(), &e2e::EmptyDestination()),
                         [](const ::testing::TestParamInfo<const e2e::TScenario*>& info) {
                             return std::string(info.param->Name);
                         });

// A second run on the same root starts over: the old result folder goes, the inputs stay, and the
// protocol only gains the line that says so.
TEST(BatchMergeAgain, ReplacesTheResultOfTheFirstRun) {
    const e2e::TRun run(e2e::RemoteServers());
    ASSERT_EQ(e2e::RunBatch(run).ExitCode, 0);
    const QMap<QString, QByteArray> first = e2e::ResultFiles(run);

    const e2e::TBatchResult again = e2e::RunBatch(run);

    EXPECT_EQ(again.ExitCode, 0);
    QStringList expected = e2e::ExpectedProtocol(e2e::RemoteServers());
    const QString folder = QStringLiteral("{root}КудаНовые") + QDir::separator();
    expected.insert(2, QStringLiteral("Удаляем tmp-файлы: ") + folder);
    expected.insert(3, QStringLiteral("Ok"));
    EXPECT_EQ(e2e::NormalizeProtocol(again.Protocol, run.Root()), expected);
    EXPECT_TRUE(e2e::ResultFiles(run) == first) << "the same choices give the same result";
    e2e::CheckSettingsAfterRun(run);
}

// The root as a person may type it: with or without the separator at the end, and on Windows with
// "\\" or "/" (or both), or as the administrative share of its drive (\\localhost\C$\...) where
// the machine has one. Every form gives the same merge, and the protocol names the root as the
// platform writes paths.
TEST(BatchMergeRoots, EveryFormOfTheRootGivesTheSameMerge) {
    const e2e::TRun run(e2e::RemoteServers());
    QString bare = QDir::fromNativeSeparators(run.Root());
    bare.chop(1);
    QStringList forms = {bare, bare + u'/', QDir::toNativeSeparators(bare)};
#ifdef Q_OS_WIN
    forms << QDir::toNativeSeparators(bare) + u'\\';
    QString mixed = QDir::toNativeSeparators(bare);
    mixed.replace(mixed.lastIndexOf(u'\\'), 1, u'/');
    forms << mixed;
    const QString share = QStringLiteral("\\\\localhost\\") + bare.left(1) + QStringLiteral("$") +
                          QDir::toNativeSeparators(bare.mid(2));
    if (QFileInfo(share).isDir())
        forms << share;
    else
        std::cout << "no administrative share here: the root is not tried as " << share.toStdString() << '\n';
#endif
    for (const QString& typed : forms) {
        SCOPED_TRACE(typed.toStdString());
        const e2e::TBatchResult result = e2e::RunBatch(run, typed);
        EXPECT_EQ(result.ExitCode, 0) << result.Messages.toStdString();
        const QString shown = QDir::toNativeSeparators(typed.endsWith(u'/') || typed.endsWith(u'\\') ? typed : typed + u'/');
        const QStringList protocol = e2e::NormalizeProtocol(result.Protocol, shown);
        EXPECT_TRUE(protocol.contains(QStringLiteral("Копируем настройки [КУДА] в папку: {root}КудаНовые") + QDir::separator()))
            << protocol.join(u'\n').toStdString();
        EXPECT_TRUE(protocol.contains(QStringLiteral("Успешно завершено")));
        e2e::CheckSettingsAfterRun(run);
    }
}

// Inside a run every path is written with "/"; a path the person reads takes the platform's
// separator. With Windows' separator shown, the whole protocol reads as on Windows, every path of
// it in that form, and the run still works on the same files.
TEST(ShownPaths, EveryPathOfTheProtocolTakesTheShownSeparator) {
    struct TShowBackslash {
        TShowBackslash() { SetShownSeparator(u'\\'); }
        ~TShowBackslash() { SetShownSeparator(QDir::separator()); }
    };
    for (const e2e::TScenario* scenario : {&e2e::RemoteServers(), &e2e::LocalServer(), &e2e::EmptyDestination()}) {
        SCOPED_TRACE(scenario->Name);
        const e2e::TRun run(*scenario);
        QString out, err;
        bool merged = false;
        {
            const TShowBackslash shown;
            QTextStream protocol(&out), messages(&err);
            TPlanUi ui(ParsePlan(scenario->Plan.isEmpty() ? QByteArray("{}") : scenario->Plan), protocol, messages);
            TMergeRun merge(ui);
            TMergeOptions options;
            options.EmptyDestination = scenario->EmptyDestination;
            merged = merge.Run(FixRoot(run.Root()), options);
        }
        EXPECT_TRUE(merged) << err.toStdString();
        QStringList lines = out.split(u'\n');
        lines.removeAll(QString());
        QStringList expected = e2e::ExpectedProtocol(*scenario);
        for (QString& line : expected)
            line.replace(u'/', u'\\');
        expected.removeAll(QString());
        QString backslashRoot = run.Root();
        backslashRoot.replace(u'/', u'\\');
        QString guid;
        EXPECT_EQ(e2e::NormalizeProtocol(lines, backslashRoot, &guid), expected);
        e2e::CheckSettingsAfterRun(run, guid);
    }
}

}  // namespace
