#pragma once

// What every run of the batch program must leave behind, whatever its input: it ends (no hang), by
// itself (no crash), with the status its protocol announces; a success leaves result files that
// load; the input folders stay as they were, except for the working copies a failed run leaves
// and, in empty-SCADA mode, the empty settings files and the backups of the real ones.

#include "test_support.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <random>
#include <string>

namespace reliability {

// An integer setting from the environment (LUVERT_RANDOM_RUNS and the like), or the fallback.
inline int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Seeded choices: the same seed makes the same input again.
class TRandom {
public:
    explicit TRandom(quint32 seed) : FEngine(seed) {}
    int Below(int n) { return n <= 0 ? 0 : int(FEngine() % quint32(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T>
    const T& Pick(const QList<T>& list) { return list[Below(int(list.size()))]; }
    template <class T>
    T Take(QList<T>& list) { return list.takeAt(Below(int(list.size()))); }
    QString Guid() {
        QString hex;
        for (int i = 0; i < 32; ++i)
            hex += QChar(u"0123456789ABCDEF"[Below(16)]);
        return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
    }

private:
    std::mt19937 FEngine;
};

struct TCliRun {
    bool Finished = false;  // within the time limit; killed otherwise
    bool Crashed = false;   // ended by a signal or an unhandled exception
    int ExitCode = -1;
    QStringList Protocol;   // standard output, one line each
    QString Messages;       // standard error
    std::string Describe() const;
};
TCliRun RunCli(const QStringList& args, int timeoutMs = 120000, bool unprivileged = false);
// Several runs, Parallel of them at a time; the results in the order of the argument lists.
QList<TCliRun> RunClis(const QList<QStringList>& argLists, int parallel, int timeoutMs = 120000);

// The file system refuses root nothing, so when the tests run as root, the cases about refused
// reads and writes run the batch program as the account "nobody" (unprivileged = true above) on a
// folder handed over to it. Empty when that is possible here, otherwise why not.
QString WhyNoUnprivilegedRuns();
// Runs a check in a child process switched to that account: the child's exit status (128 and the
// signal when it was killed), or -1 when no such child can run here. The check reports by its
// result and standard error; expectations in the child do not reach the test.
int RunUnprivileged(const std::function<int()>& check);
// Hands a folder and everything below it (links themselves, not followed) over to that account.
void HandOverToUnprivileged(const QString& folder);
// Whether a program started as that account may enter the folder: the switch must be allowed
// (a container may refuse it) and each folder above must let the account through.
bool UnprivilegedMayEnter(const QString& folder);

// One entry below a folder, links not followed: a link by its target, a file by its bytes (by its
// size when it cannot be read), and its permissions.
struct TEntry {
    enum TKind { File, Folder, Link } Kind = File;
    QByteArray Bytes;
    QString LinkTarget;
    int Permissions = 0;
    bool operator==(const TEntry&) const = default;
};
using TTree = QMap<QString, TEntry>;  // relative path ('/') -> entry
TTree Capture(const QString& folder);

// A settings root with both input folders captured before a run.
struct TInputs {
    QString Root;  // with its trailing separator
    TTree Dest;
    TTree Source;
    static TInputs Capture(const QString& root);
};

// The names of the settings files and of their folders.
extern const char* const kSettingsFiles[5];
QString SettingsFolderOf(const QString& fileName);  // "Scada" or "Server"

// Every expectation above; failures are reported with the run's description.
struct TExpectations {
    bool EmptyDestination = false;  // templates and backups may appear in Куда
    bool PlanRefused = false;       // the plan is invalid: status 2 and nothing runs
};
void ExpectSoundRun(const TCliRun& run, const TInputs& before, const TExpectations& expect = {});

// Every settings file of the result folder loads with its typed loader and is well-formed for a
// second, independent parser (Qt's); the messages of those that are not.
QStringList ResultsThatDoNotLoad(const QString& root);

// Whether the file system refuses a read to a file without permissions (not so for root).
bool PermissionsAreEnforced();

// Path helpers: relative paths are written with '/' and turned into the platform's separator.
QString Native(const QString& relative);

}  // namespace reliability
