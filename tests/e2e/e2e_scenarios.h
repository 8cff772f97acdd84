#pragma once

// Whole merges of the sample settings, as a person makes them: the choices of each scenario, the
// protocol it must write (protocols/<name>.txt) and what its result folder must hold. The batch
// program and the main window make the same choices and are held to the same expectations.

#include "test_support.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

namespace e2e {

struct TScenario {
    const char* Name;            // protocols/<Name>.txt
    QString Example;             // the sample root under examples/
    bool EmptyDestination = false;
    QByteArray Plan;             // the batch program's plan file; empty: none
    QString Messages;            // what the batch program writes to standard error
};

// Test names show the scenario.
inline void PrintTo(const TScenario* scenario, std::ostream* os) {
    *os << scenario->Name;
}

// examples/Настройки: 10.0.0.12 left out, the map optimised and glued into
// "Центральный диспетчерский пункт : Котельная №3 : Котлы" with its own sub-view.
const TScenario& RemoteServers();
// examples/НастройкиЛокальный: ЦТП-10 left out, Насосная-4 and ГЛОР-IP-12 renamed by hand, the local
// controller converted with the address 10.0.3.99, glued into "Котельная №7" without a sub-view.
const TScenario& LocalServer();
// examples/НастройкиЛокальный into an empty SCADA, every proposal taken as it is.
const TScenario& EmptyDestination();

// The protocol with the settings root replaced by "{root}" and the new map id of an empty-SCADA
// run by "{guid}" (written to *guid when given), so that it reads like the files in protocols/.
QStringList NormalizeProtocol(QStringList lines, const QString& root, QString* guid = nullptr);
// The expected protocol of a scenario, with "/" turned into the platform's separator.
QStringList ExpectedProtocol(const TScenario& scenario);

// A copy of the scenario's sample root, and the bytes of its two input folders as copied.
class TRun {
public:
    explicit TRun(const TScenario& scenario);
    const TScenario& Scenario() const { return FScenario; }
    QString Root() const { return FRoot.Root(); }
    QString Path(const QString& relative) const { return FRoot.Path(relative); }
    const QMap<QString, QByteArray>& DestBefore() const { return FDest; }
    const QMap<QString, QByteArray>& SourceBefore() const { return FSource; }

private:
    const TScenario& FScenario;
    testing_support::TTempRoot FRoot;
    QMap<QString, QByteArray> FDest;
    QMap<QString, QByteArray> FSource;
};

struct TBatchResult {
    int ExitCode = -1;
    QStringList Protocol;  // standard output, one line per protocol line
    QString Messages;      // standard error
};
// Runs luvert-merge-cli on the run's root with the scenario's options and plan.
TBatchResult RunBatch(const TRun& run, const QString& typedRoot = {});  // the run's root unless given
// Runs luvert-merge-cli with these arguments, in workingDir when one is given.
TBatchResult RunCli(const QStringList& args, const QString& workingDir = {});

// Everything a finished successful run must leave behind: the input folders as they were (or, in
// empty-SCADA mode, the empty settings and the backups of the real ones), no working copy, and
// result files that load with their typed loaders and hold the merged settings. guid: the map id
// the protocol named (empty-SCADA mode only).
void CheckSettingsAfterRun(const TRun& run, const QString& guid = {});

// Every file of the result folder, relative path -> bytes.
QMap<QString, QByteArray> ResultFiles(const TRun& run);

}  // namespace e2e
