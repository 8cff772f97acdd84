/*
 * Runs the batch program for the reliability tests and judges what a run left behind. A test takes
 * TInputs::Capture of the settings root, starts the program through RunCli, and hands both to
 * ExpectSoundRun, which checks the exit status against the protocol, loads the results after a
 * success, and captures the inputs again to compare them with the first capture. On Unix, a test
 * running as root can also start the program, or fork a check, as the account "nobody". That
 * account and its copy of the program are set up on first use and then shared by the unprivileged
 * helpers.
 */
#include "documents/text_encoding.h"
#include "reliability_support.h"

#include "common/workspace.h"

#include "documents/merge_error.h"
#include "documents/settings_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace reliability {

const char* const kSettingsFiles[5] = {"map.conf", "opcclient.conf", "hwlayer.conf", "virm2m.conf", "iprslayer.conf"};

// A name other than the two SCADA files gives "Server", even one that is no settings file, so a
// caller with arbitrary names must also look the name up in kSettingsFiles, as DestChanges does.
QString SettingsFolderOf(const QString& fileName) {
    return fileName == u"map.conf" || fileName == u"opcclient.conf" ? QStringLiteral("Scada") : QStringLiteral("Server");
}

QString Native(const QString& relative) {
    return QDir::toNativeSeparators(relative);
}

std::string TCliRun::Describe() const {
    // The protocol and the messages are filled in by one arg call: with two calls, a "%5" inside
    // the protocol text would be taken for the place of the messages.
    QString text = QStringLiteral("status %1%2%3\n--- protocol:\n%4\n--- messages:\n%5")
                       .arg(ExitCode)
                       .arg(Finished ? QString() : QStringLiteral(", killed after the time limit"))
                       .arg(Crashed ? QStringLiteral(", crashed") : QString())
                       .arg(Protocol.join(u'\n'), Messages);
    return text.toStdString();
}

namespace {

#ifdef Q_OS_UNIX
struct TUnprivileged {
    // The ids and the program can be relied on only while Why is empty; an id left at 0 would mean
    // root.
    uid_t Uid = 0;
    gid_t Gid = 0;
    QString Program;  // a copy of the batch program it may run
    QString Why;      // why there is none
};

// The account and the copy of the program, once per test program: the build folder may sit where
// that account cannot go (a home folder of root).
const TUnprivileged& Unprivileged() {
    // Declared before the account because the lambda below copies the program into it. The folder
    // is removed when the test program exits, so the copy lasts for all its tests.
    static QTemporaryDir programDir;
    static const TUnprivileged account = [] {
        TUnprivileged a;
        // Only root can switch to another account, so for other users the reason is recorded and
        // nothing is copied.
        if (geteuid() != 0) {
            a.Why = QStringLiteral("the tests do not run as root");
            return a;
        }
        const passwd* nobody = getpwnam("nobody");
        // An account "nobody" with id 0 would be root again, and the permission checks would prove
        // nothing.
        if (nobody == nullptr || nobody->pw_uid == 0) {
            a.Why = QStringLiteral("no account \"nobody\"");
            return a;
        }
        a.Uid = nobody->pw_uid;
        a.Gid = nobody->pw_gid;
        // QTemporaryDir makes its folder accessible to its owner alone. 0x7755 in Qt's flags is
        // read, write and execute for the owner, read and execute for group and others, so the
        // other account can enter the folder and run the copy but not change it.
        const QString program = programDir.filePath(QStringLiteral("luvert-merge-cli"));
        if (!programDir.isValid() || !QFile::copy(QStringLiteral(LUVERT_CLI_PATH), program) ||
            !QFile::setPermissions(programDir.path(), QFileDevice::Permissions(0x7755)) ||
            !QFile::setPermissions(program, QFileDevice::Permissions(0x7755))) {
            a.Why = QStringLiteral("the batch program cannot be copied for the account \"nobody\"");
            return a;
        }
        a.Program = program;
        return a;
    }();
    return account;
}
#endif

// Starts a program, as the unprivileged account when asked.
void StartAs(QProcess& process, const QString& program, const QStringList& args, bool unprivileged) {
#ifdef Q_OS_UNIX
    if (unprivileged) {
        const TUnprivileged& account = Unprivileged();
        const uid_t uid = account.Uid;
        const gid_t gid = account.Gid;
        // The ids are captured by value, so the child touches no Qt object. The user id goes last:
        // after setuid the process has no right left to change its groups. If a step fails, the
        // child ends with 126 and the program is not executed.
        process.setChildProcessModifier([uid, gid] {
            // Between fork and exec: only calls that are safe there, and no way back to root.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        });
        // Only the batch program is replaced by its copy; another program, such as the shell of
        // UnprivilegedMayEnter, starts from its own path.
        process.start(program == QStringLiteral(LUVERT_CLI_PATH) ? account.Program : program, args);
        return;
    }
#else
    Q_UNUSED(unprivileged);
#endif
    process.start(program, args);
}

}  // namespace

namespace {

using testing_support::TProgramRun;

// A program that did not start is reported as a test failure here, and the caller gets a default
// TCliRun.
TCliRun CliRun(const TProgramRun& program) {
    TCliRun run;
    if (!program.Started) {
        ADD_FAILURE() << "the batch program does not start: " << program.Err.toStdString();
        return run;
    }
    run.Finished = program.Finished;
    run.Crashed = program.Crashed;
    run.ExitCode = program.ExitCode;
    // The line break at the end of the output leaves an empty last part: "a\nb\n" splits into "a",
    // "b" and "". It is dropped so that last() is the last real line, and so that empty output
    // gives an empty list, which ExpectSoundRun demands for a refused plan.
    run.Protocol = QString::fromUtf8(program.Out).split(u'\n');
    if (!run.Protocol.isEmpty() && run.Protocol.last().isEmpty())
        run.Protocol.removeLast();
    run.Messages = QString::fromUtf8(program.Err);
    return run;
}

TProgramRun RunOnce(const QStringList& args, int timeoutMs, bool unprivileged) {
    QProcess process;
    StartAs(process, QStringLiteral(LUVERT_CLI_PATH), args, unprivileged);
    return testing_support::FinishProgram(process, timeoutMs);
}

// The run, or where it never got to the program (see testing_support::NeverRan), the run of
// another start; anything the program itself did is judged as it is.
TCliRun StartedAgainIfNeeded(TProgramRun run, const QStringList& args, int timeoutMs, bool unprivileged) {
    // Counting begins at 1 because the caller has already made the first start, so kStartAttempts
    // limits the starts in total. The result of the last attempt is judged, whatever it is.
    for (int attempt = 1; attempt < testing_support::kStartAttempts && testing_support::NeverRan(run); ++attempt) {
        std::fprintf(stderr, "the batch program did not start (status 0xC0000142): started again\n");
        run = RunOnce(args, timeoutMs, unprivileged);
    }
    return CliRun(run);
}

}  // namespace

TCliRun RunCli(const QStringList& args, int timeoutMs, bool unprivileged) {
    return StartedAgainIfNeeded(RunOnce(args, timeoutMs, unprivileged), args, timeoutMs, unprivileged);
}

// Runs the program once for each argument list, in batches: a batch is collected completely before
// the next one starts. With five lists and parallel 2 the batches begin at 0, 2 and 4, and the
// last holds one run. The parallel count must be positive, or the loop would not advance.
QList<TCliRun> RunClis(const QList<QStringList>& argLists, int parallel, int timeoutMs) {
    QList<TCliRun> runs;
    for (qsizetype from = 0; from < argLists.size(); from += parallel) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (qsizetype i = from; i < std::min(from + parallel, argLists.size()); ++i) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(QStringLiteral(LUVERT_CLI_PATH), argLists[i]);
        }
        // Collected in the order of starting, not of finishing, so that result n belongs to
        // argument list n. A repeated start happens here too, while later processes of the batch
        // may still be running.
        for (qsizetype i = 0; i < qsizetype(processes.size()); ++i)
            runs.append(StartedAgainIfNeeded(testing_support::FinishProgram(*processes[size_t(i)], timeoutMs), argLists[from + i],
                                             timeoutMs, false));
    }
    return runs;
}

// An empty string means that unprivileged runs are possible. The first call may do the setup,
// including the copy of the program.
QString WhyNoUnprivilegedRuns() {
#ifdef Q_OS_UNIX
    return Unprivileged().Why;
#else
    return QStringLiteral("not on this system");
#endif
}

// Runs the check in a forked child as "nobody" and returns its exit status, 128 plus the signal
// number if a signal ended it, or -1 if it could not be run. The check must not return 125, which
// is kept for a failed change of account. What it changes in memory is lost with the child; only
// the status and its output reach the parent.
int RunUnprivileged(const std::function<int()>& check) {
#ifdef Q_OS_UNIX
    const TUnprivileged& account = Unprivileged();
    if (!account.Why.isEmpty())
        return -1;
    // Output still buffered at the fork would exist in both processes and be printed twice, since
    // the child flushes its streams too.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(account.Gid) != 0 || setuid(account.Uid) != 0)
            _exit(125);
        // This status remains when the check throws, so an exception counts as a failure and not
        // as a check that could not run.
        int status = 124;
        try {
            status = check();
        } catch (...) {
            std::fputs("the check threw\n", stderr);
        }
        // _exit does not flush the C streams, so without this the message of a failed check could
        // be lost.
        std::fflush(nullptr);
        _exit(status);  // the parent's exit handlers are not the child's
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    // A crash gives a positive number, for example 139 for signal 11, so callers that skip on a
    // negative status still see it as a failure.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
#else
    Q_UNUSED(check);
    return -1;
#endif
}

// Gives the folder and its contents to the unprivileged account. lchown changes a link itself and
// not its target, so files outside the folder keep their owner. Needs root and an empty
// WhyNoUnprivilegedRuns.
void HandOverToUnprivileged(const QString& folder) {
#ifdef Q_OS_UNIX
    const TUnprivileged& account = Unprivileged();
    const auto hand = [&](const QString& path) {
        if (lchown(QFile::encodeName(path).constData(), account.Uid, account.Gid) != 0)
            ADD_FAILURE() << "cannot hand over " << path.toStdString();
    };
    hand(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        hand(it.next());
#else
    Q_UNUSED(folder);
#endif
}

// Asks by a real attempt under that account, since its access depends on each folder of the path.
// The folder is passed as $0 and not pasted into the command, so blanks and quotes in it are
// harmless to the shell. A probe that times out or crashes counts as no.
bool UnprivilegedMayEnter(const QString& folder) {
    QProcess probe;
    StartAs(probe, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("test -x \"$0\""), folder}, true);
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Maps the path of each entry, relative to the folder, to its kind, permissions and content. A
// folder that does not exist gives an empty tree, so its later appearance with contents shows as
// new entries.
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
        // Links are tested first because isDir follows them: a link to a folder would otherwise be
        // recorded as a folder and its target lost.
        if (info.isSymLink()) {
            entry.Kind = TEntry::Link;
            entry.LinkTarget = info.symLinkTarget();
        } else if (info.isDir()) {
            entry.Kind = TEntry::Folder;
        } else {
            QFile file(path);
            // An unreadable file is recorded with its size, so that it does not pass for an empty
            // one and a change of size still shows.
            entry.Bytes = file.open(QIODevice::ReadOnly) ? file.readAll()
                                                           : QByteArray("unreadable, size ") + QByteArray::number(info.size());
        }
        tree.insert(base.relativeFilePath(path), entry);
    }
    return tree;
}

// The root must end with a separator, because the folder names are appended directly to it.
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
        // The template is cut at "%s", its fixed parts are escaped, and they are joined by a
        // pattern for text without quotes: id="%s" becomes id="[^"]*". The anchored pattern makes
        // the whole text match, so an element added anywhere is noticed.
        const QStringList parts = DecodeText(empty, kTemplateFormat, fileName).split(QStringLiteral("%s"));
        QStringList escaped;
        for (const QString& part : parts)
            escaped << QRegularExpression::escape(part);
        return DetectTextFormat(bytes) == kTemplateFormat &&
               QRegularExpression(QRegularExpression::anchoredPattern(escaped.join(QStringLiteral("[^\"]*"))))
                   .match(text)
                   .hasMatch();
    } catch (const EMergeError&) {
        // Bytes that cannot be decoded are no template; the caller then reports the file as
        // changed.
        return false;
    }
}

// A working copy, or what a run stopped while writing one leaves beside it where the system has no
// unnamed temporary files (Windows): the atomic write's own temporary, "map.tmp.Ab3xYz".
bool IsWorkingCopy(const QString& relative) {
    // Two slashes place the file where settings files lie: "Scada/Settings/map.tmp" is a working
    // copy, "Scada/map.tmp" is not.
    static const QRegularExpression copy(QStringLiteral("\\.tmp(\\.[A-Za-z0-9]{6})?$"));
    return copy.match(relative).hasMatch() && relative.count(u'/') == 2;
}

// Accepts "Scada/Settings/map.conf.bak" and the numbered "Scada/Settings/map.conf.1.bak".
bool IsBackup(const QString& relative) {
    static const QRegularExpression backup(QStringLiteral("^(Scada|Server)/Settings/[a-z0-9]+\\.conf(\\.[0-9]+)?\\.bak$"));
    return backup.match(relative).hasMatch();
}

// Differences of the source folder: anything but its working copies.
QStringList SourceChanges(const TTree& before, const TTree& after, bool succeeded) {
    QStringList changes;
    // A missing path gets an entry with permissions -1, which Capture does not produce, so it
    // differs from whatever was there before.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!IsWorkingCopy(it.key()) && after.value(it.key(), TEntry{TEntry::Folder, "gone", {}, -1}) != it.value())
            changes << QStringLiteral("changed or gone: Откуда/") + it.key();
    // The first loop sees only paths that existed before; this one finds those that appeared. A
    // new working copy is tolerated after a failed run only.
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
        // Both conditions are needed: "Server/Settings/other.conf" agrees with SettingsFolderOf,
        // which sends unknown names to Server, but is not in the list.
        const bool settingsFile = it.key() == SettingsFolderOf(name) + QStringLiteral("/Settings/") + name &&
                                  std::find_if(std::begin(kSettingsFiles), std::end(kSettingsFiles), [&](const char* n) {
                                      return name == QLatin1StringView(n);
                                  }) != std::end(kSettingsFiles);
        if (emptyDestination && settingsFile && it.value().Kind == TEntry::File && IsEmptyTemplate(name, now.Bytes)) {
            // A file that was an empty template already needs no backup. Otherwise a backup made
            // by this run must begin with the file's path and hold its old bytes; one that existed
            // before does not count, even with equal contents.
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
        // Without the empty-destination mode nothing new is allowed here, not even a working copy.
        const bool allowed = emptyDestination && (IsBackup(it.key()) || it.value().Kind == TEntry::Folder ||
                                                  IsEmptyTemplate(name, it.value().Bytes));
        if (!allowed)
            changes << QStringLiteral("new: Куда/") + it.key();
    }
    return changes;
}

}  // namespace

// Returns one message for each result file that fails, so an empty list means success. A file
// absent from the result folder is passed over.
QStringList ResultsThatDoNotLoad(const QString& root) {
    QStringList failures;
    for (const char* name : kSettingsFiles) {
        const QString relative = SettingsFolderOf(QLatin1StringView(name)) + QStringLiteral("/Settings/") + QLatin1StringView(name);
        const QString file = root + Native(QStringLiteral("КудаНовые/") + relative);
        if (!QFileInfo::exists(file))
            continue;
        // Copies of the destination's files included: the SCADA reads them all.
        try {
            CheckSettingsFileLoads(file, *TWorkspace::KindOf(file));
            // A second validator of well-formedness, independent of the one the program uses.
            QXmlStreamReader reader(DecodeText(testing_support::ReadBytes(file), nullptr, file));
            // The reader finds errors only as it advances, so it is driven to the end; atEnd also
            // becomes true at an error, which ends the loop.
            while (!reader.atEnd())
                reader.readNext();
            if (reader.hasError())
                failures << QStringLiteral("%1: строка %2: %3").arg(file).arg(reader.lineNumber()).arg(reader.errorString());
        } catch (const EMergeError& e) {
            failures << e.Message();
        }
    }
    return failures;
}

// The exit status selects the protocol to expect: 2 for a refused plan, 0 for success, 1 for an
// error. An ASSERT that fails returns at once, so the inputs are then not compared.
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
        // The error, then what the run left behind (after a passed check), then the end.
        qsizetype error = p.size() - 2;
        // Searches backwards from the last line but one, through at most five lines: in a protocol
        // of ten lines it looks at indexes 8 down to 4. Where none of them starts with the error
        // word, the check below fails.
        while (error > 0 && !p[error].startsWith(QStringLiteral("Ошибка")) && p.size() - error <= 5)
            --error;
        EXPECT_TRUE(p[error].startsWith(QStringLiteral("Ошибка"))) << "the error is named";
        // Only an error written with a colon and a blank after the word must be followed by the
        // line about the folders; other error lines may stand directly before the end.
        if (p[error].startsWith(QStringLiteral("Ошибка: "))) {
            EXPECT_TRUE(p[p.size() - 2].startsWith(QStringLiteral("Папк"))) << "what became of the inputs is said";
        }
        EXPECT_EQ(p.last(), QStringLiteral("Завершено с ошибкой"));
    }
    EXPECT_FALSE(p.contains(QStringLiteral("Успешно завершено")) && run.ExitCode != 0);

    // Compared after failed and refused runs as well as successful ones, since the inputs must
    // survive each of them.
    const TInputs after = TInputs::Capture(before.Root);
    EXPECT_EQ(SourceChanges(before.Source, after.Source, run.ExitCode == 0), QStringList());
    EXPECT_EQ(DestChanges(before.Dest, after.Dest, expect.EmptyDestination), QStringList());
}

// Takes away the permissions of a probe file and tries to read it: where that still works, as for
// root, a test relying on refused access would prove nothing. A probe that cannot be created also
// gives false.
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
