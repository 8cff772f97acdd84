// A run stopped at any moment (the process killed) leaves no half-written settings file: every
// result file is the destination's copy or a whole merged file that loads, the inputs are as they
// were, and the next run starts afresh and succeeds.

#include "documents/text_encoding.h"
#include "reliability_support.h"

#include "common/working_copies.h"
#include "common/workspace.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace reliability;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// The local sample with both maps grown to some megabytes, so that a run lasts long enough to be
// stopped in each of its steps.
void MakeLargeRoot(const QString& root) {
    testing_support::CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR "/НастройкиЛокальный"), root);
    for (const QString& side : {QStringLiteral("Куда"), QStringLiteral("Откуда")}) {
        const QString map = root + u'/' + side + QStringLiteral("/Scada/Settings/map.conf");
        TTextFormat format;
        QString text = DecodeText(ReadBytes(map), &format, map);
        const qsizetype from = text.indexOf(QStringLiteral("\t\t<Object"));
        const qsizetype to = text.indexOf(QStringLiteral("\t\t</Object>\r\n"), from) + 13;
        text.insert(to, text.mid(from, to - from).repeated(6000));
        WriteBytes(map, EncodeText(text, format, map));
    }
}

// A settings file that a run wrote, under any name: loaded with the loader of its kind.
QString LoadFailure(const QString& file, const QString& kind) {
    QTemporaryDir dir;
    const QString probe = dir.filePath(kind);
    QFile::copy(file, probe);
    try {
        CheckSettingsFileLoads(probe, *TWorkspace::KindOf(kind));
    } catch (const EMergeError& e) {
        return file + QStringLiteral(": ") + e.Message();
    }
    return QString();
}

QStringList HalfWrittenFiles(const QString& root) {
    QStringList broken;
    for (const char* n : kSettingsFiles) {
        const QString name = QString::fromLatin1(n);
        const QString relative = Native(SettingsFolderOf(name) + QStringLiteral("/Settings/") + name);
        const QString result = root + Native(QStringLiteral("КудаНовые/")) + relative;
        if (QFileInfo::exists(result) && ReadBytes(result) != ReadBytes(root + Native(QStringLiteral("Куда/")) + relative)) {
            const QString failure = LoadFailure(result, name);
            if (!failure.isEmpty())
                broken << failure;
        }
        const QString copy = TempFileName(root + Native(QStringLiteral("Откуда/")) + relative);
        if (QFileInfo::exists(copy)) {
            const QString failure = LoadFailure(copy, name);
            if (!failure.isEmpty())
                broken << failure;
        }
    }
    return broken;
}

TEST(StoppedRuns, LeaveWholeFilesAndTheNextRunSucceeds) {
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    MakeLargeRoot(pristine);

    // How long a whole run takes here.
    const QString timed = dir.filePath(QStringLiteral("timed"));
    testing_support::CopyFolder(pristine, timed);
    QElapsedTimer clock;
    clock.start();
    const TCliRun whole = RunCli({timed});
    const qint64 duration = clock.elapsed();
    ASSERT_EQ(whole.ExitCode, 0) << whole.Describe();

    for (int tenth = 0; tenth < 10; ++tenth) {
        const qint64 stopAt = duration * (2 * tenth + 1) / 20;
        SCOPED_TRACE("stopped after " + std::to_string(stopAt) + " of " + std::to_string(duration) + " ms");
        const QString root = QDir::toNativeSeparators(dir.filePath(QStringLiteral("run%1").arg(tenth))) + QDir::separator();
        testing_support::CopyFolder(pristine, root);
        // A previous result that the stopped run was about to replace.
        testing_support::CopyFolder(dir.filePath(QStringLiteral("timed/КудаНовые")), root + QStringLiteral("КудаНовые"));
        const TInputs before = TInputs::Capture(root);

        QProcess process;
        process.start(QStringLiteral(LUVERT_CLI_PATH), {root});
        ASSERT_TRUE(process.waitForStarted());
        if (!process.waitForFinished(int(stopAt))) {
            process.kill();
            process.waitForFinished();
        }

        EXPECT_EQ(HalfWrittenFiles(root), QStringList());
        TCliRun stopped;
        stopped.Finished = true;
        stopped.ExitCode = 1;
        stopped.Protocol = {QStringLiteral("Ошибка: остановлен"), QStringLiteral("Папки [КУДА] и [ОТКУДА] не изменены"),
                            QStringLiteral("Завершено с ошибкой")};
        ExpectSoundRun(stopped, before);  // the inputs as they were; working copies may stay

        const TCliRun next = RunCli({root});
        EXPECT_EQ(next.ExitCode, 0) << next.Describe();
        EXPECT_EQ(testing_support::Snapshot(root + QStringLiteral("КудаНовые")),
                  testing_support::Snapshot(dir.filePath(QStringLiteral("timed/КудаНовые"))))
            << "the next run gives the result of an undisturbed one";
    }
}

}  // namespace
