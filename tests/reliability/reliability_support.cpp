#include "reliability_support.h"

#include "settings_files.h"
#include "merge_error.h"
#include "text_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace reliability {

const char* const kSettingsFiles[5] = {"map.conf", "opcclient.conf", "hwlayer.conf", "virm2m.conf", "iprslayer.conf"};

QString SettingsFolderOf(const QString& fileName) {
    return fileName == u"map.conf" || fileName == u"opcclient.conf" ? QStringLiteral("Scada") : QStringLiteral("Server");
}

QString Native(const QString& relative) {
    return QDir::toNativeSeparators(relative);
}

std::string TCliRun::Describe() const {
    QString text = QStringLiteral("status %1%2%3\n--- protocol:\n%4\n--- messages:\n%5")
                       .arg(ExitCode)
                       .arg(Finished ? QString() : QStringLiteral(", killed after the time limit"))
                       .arg(Crashed ? QStringLiteral(", crashed") : QString())
                       .arg(Protocol.join(u'\n'), Messages);
    return text.toStdString();
}

TCliRun RunCli(const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(QStringLiteral(LUVERT_CLI_PATH), args);
    TCliRun run;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "the batch program does not start: " << process.errorString().toStdString();
        return run;
    }
    run.Finished = process.waitForFinished(timeoutMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(30000);
    }
    run.Crashed = run.Finished && process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = process.exitCode();
    run.Protocol = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    if (!run.Protocol.isEmpty() && run.Protocol.last().isEmpty())
        run.Protocol.removeLast();
    run.Messages = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TTree Capture(const QString& folder) {
    TTree tree;
    if (!QFileInfo(folder).isDir())
        return tree;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        TEntry entry;
        entry.Permissions = int(info.permissions());
        if (info.isSymLink()) {
            entry.Kind = TEntry::Link;
            entry.LinkTarget = info.symLinkTarget();
        } else if (info.isDir()) {
            entry.Kind = TEntry::Folder;
        } else {
            QFile file(path);
            entry.Bytes = file.open(QIODevice::ReadOnly) ? file.readAll()
                                                           : QByteArray("unreadable, size ") + QByteArray::number(info.size());
        }
        tree.insert(base.relativeFilePath(path), entry);
    }
    return tree;
}

TInputs TInputs::Capture(const QString& root) {
    return {root, reliability::Capture(root + QStringLiteral("Куда")), reliability::Capture(root + QStringLiteral("Откуда"))};
}

namespace {

QByteArray Template(const QString& fileName) {
    QFile file(QStringLiteral(LUVERT_TEMPLATES_DIR "/") + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The map's template holds a new identifier each time.
bool IsEmptyTemplate(const QString& fileName, const QByteArray& bytes) {
    const QByteArray empty = Template(fileName);
    if (fileName != u"map.conf")
        return bytes == empty;
    try {
        const QString text = DecodeText(bytes, kTemplateFormat, fileName);
        const QStringList parts = DecodeText(empty, kTemplateFormat, fileName).split(QStringLiteral("%s"));
        QStringList escaped;
        for (const QString& part : parts)
            escaped << QRegularExpression::escape(part);
        return DetectTextFormat(bytes) == kTemplateFormat &&
               QRegularExpression(QRegularExpression::anchoredPattern(escaped.join(QStringLiteral("[^\"]*"))))
                   .match(text)
                   .hasMatch();
    } catch (const EMergeError&) {
        return false;
    }
}

bool IsWorkingCopy(const QString& relative) {
    return relative.endsWith(QStringLiteral(".tmp")) && relative.count(u'/') == 2;
}

bool IsBackup(const QString& relative) {
    static const QRegularExpression backup(QStringLiteral("^(Scada|Server)/Settings/[a-z0-9]+\\.conf(\\.[0-9]+)?\\.bak$"));
    return backup.match(relative).hasMatch();
}

// Differences of the source folder: anything but its working copies.
QStringList SourceChanges(const TTree& before, const TTree& after, bool succeeded) {
    QStringList changes;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!IsWorkingCopy(it.key()) && after.value(it.key(), TEntry{TEntry::Folder, "gone", {}, -1}) != it.value())
            changes << QStringLiteral("changed or gone: Откуда/") + it.key();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        if (!IsWorkingCopy(it.key()))
            changes << QStringLiteral("new: Откуда/") + it.key();
        else if (succeeded)
            changes << QStringLiteral("working copy left by a successful run: Откуда/") + it.key();
    }
    return changes;
}

// Differences of the destination folder; in empty-SCADA mode its settings files may become empty
// templates, provided a real file they replace is kept in a backup.
QStringList DestChanges(const TTree& before, const TTree& after, bool emptyDestination) {
    QStringList changes;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const TEntry now = after.value(it.key(), TEntry{TEntry::Folder, "gone", {}, -1});
        if (now == it.value())
            continue;
        const QString name = QFileInfo(it.key()).fileName();
        const bool settingsFile = it.key() == SettingsFolderOf(name) + QStringLiteral("/Settings/") + name &&
                                  std::find_if(std::begin(kSettingsFiles), std::end(kSettingsFiles), [&](const char* n) {
                                      return name == QLatin1StringView(n);
                                  }) != std::end(kSettingsFiles);
        if (emptyDestination && settingsFile && it.value().Kind == TEntry::File && IsEmptyTemplate(name, now.Bytes)) {
            bool kept = IsEmptyTemplate(name, it.value().Bytes);
            for (auto a = after.begin(); a != after.end() && !kept; ++a)
                kept = !before.contains(a.key()) && IsBackup(a.key()) && a.key().startsWith(it.key()) &&
                       a.value().Bytes == it.value().Bytes;
            if (kept)
                continue;
            changes << QStringLiteral("replaced without a backup: Куда/") + it.key();
            continue;
        }
        changes << QStringLiteral("changed or gone: Куда/") + it.key();
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        const QString name = QFileInfo(it.key()).fileName();
        const bool allowed = emptyDestination && (IsBackup(it.key()) || it.value().Kind == TEntry::Folder ||
                                                  IsEmptyTemplate(name, it.value().Bytes));
        if (!allowed)
            changes << QStringLiteral("new: Куда/") + it.key();
    }
    return changes;
}

}  // namespace

QStringList ResultsThatDoNotLoad(const QString& root) {
    QStringList failures;
    for (const char* name : kSettingsFiles) {
        const QString relative = SettingsFolderOf(QLatin1StringView(name)) + QStringLiteral("/Settings/") + QLatin1StringView(name);
        const QString file = root + Native(QStringLiteral("КудаНовые/") + relative);
        if (!QFileInfo::exists(file))
            continue;
        // A file the run only copied is the destination's own, whatever it holds.
        QFile dest(root + Native(QStringLiteral("Куда/") + relative));
        QFile result(file);
        if (dest.open(QIODevice::ReadOnly) && result.open(QIODevice::ReadOnly) && dest.readAll() == result.readAll())
            continue;
        try {
            CheckSettingsFileLoads(file);
        } catch (const EMergeError& e) {
            failures << e.Message();
        }
    }
    return failures;
}

void ExpectSoundRun(const TCliRun& run, const TInputs& before, const TExpectations& expect) {
    SCOPED_TRACE(run.Describe());
    ASSERT_TRUE(run.Finished) << "the run hangs";
    ASSERT_FALSE(run.Crashed) << "the run crashed";
    // In a sanitizer build a report is a fault even where it does not change the exit status.
    EXPECT_FALSE(run.Messages.contains(QStringLiteral("Sanitizer")) || run.Messages.contains(QStringLiteral("runtime error:")));
    const QStringList& p = run.Protocol;
    if (expect.PlanRefused) {
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(p.isEmpty()) << "nothing runs on a refused plan";
    } else if (run.ExitCode == 0) {
        ASSERT_GE(p.size(), 2);
        EXPECT_EQ(p[p.size() - 2], QStringLiteral("Успешно завершено"));
        EXPECT_EQ(p.last(), QStringLiteral("Создана новая папка конфигурации: КудаНовые") + QDir::separator());
        EXPECT_EQ(ResultsThatDoNotLoad(before.Root), QStringList()) << "a success whose result does not load";
    } else {
        EXPECT_EQ(run.ExitCode, 1);
        ASSERT_GE(p.size(), 2);
        EXPECT_TRUE(p[p.size() - 2].startsWith(QStringLiteral("Ошибка"))) << "the error is named";
        EXPECT_EQ(p.last(), QStringLiteral("Завершено с ошибкой"));
    }
    EXPECT_FALSE(p.contains(QStringLiteral("Успешно завершено")) && run.ExitCode != 0);

    const TInputs after = TInputs::Capture(before.Root);
    EXPECT_EQ(SourceChanges(before.Source, after.Source, run.ExitCode == 0), QStringList());
    EXPECT_EQ(DestChanges(before.Dest, after.Dest, expect.EmptyDestination), QStringList());
}

bool PermissionsAreEnforced() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("probe"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("x");
    }
    QFile::setPermissions(file, QFileDevice::Permissions());
    QFile f(file);
    const bool readable = f.open(QIODevice::ReadOnly);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return !readable;
}

}  // namespace reliability
