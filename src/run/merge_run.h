#pragma once

#include "common/merge_options.h"
#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/workspace.h"
#include "map_merge/map_merge.h"
#include "scada_merge/scada_merge.h"
#include "run/reference_check.h"
#include "server_merge/server_merge.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// What a run's steps found, for its report; filled as far as the run got.
struct TRunFindings {
    QString EmptyMapID;  // the id of the empty map written into "Куда" (EmptyDestination)
    bool SkipConcentrators = false;
    bool SourceUsesOwnServer = false;
    TScadaFindings Scada;                   // as far as the SCADA side got
    std::optional<TServerFindings> Server;  // set when the server side ran, as far as it got
    TMapFindings Map;
    TWrittenFiles Written;  // every result file a step wrote
    TReferenceCheck References;  // the result's cross-references, once it is complete
    QString Error;          // the error that ended the run; empty on success

    // Every "Внимание: " line of the protocol as the steps gave it, in the protocol's order.
    TWarnings Warnings() const;
};

// One merge run: the only place that calls the steps, makes and removes the working copies, and
// hands what one step found to the next. The main window and the batch program own one.
class TMergeRun {
public:
    explicit TMergeRun(IRunUi& ui) : FUi(ui) {}

    // "Выполнить": the whole run on the fixed root. The protocol must be cleared by the caller.
    // Returns true when the run ended with "Успешно завершено".
    bool Run(const QString& root, const TMergeOptions& options);

    // What the last run's steps found.
    TRunFindings Findings;

    // The parts of Run in their order; each throws as its step does. Public so that a test can
    // run the parts before the one it checks, exactly as Run does. Start comes first.
    void Start(const QString& root, const TMergeOptions& options);
    void RunSettingsCheck();  // writes the empty destination first when asked; prepares the result folder
    void RunScadaMerge();   // makes the source's working copies of the list and the map
    void RunServerMerge();  // only when the source reads from its own OPC server
    void RunMapMerge();
    // Removes the map's working copy, checks every result file and reports success.
    void Finish();

    const TWorkspace& Files() const { return FFiles; }

private:
    void Log(const QString& line) { FUi.Log(line); }
    void Note(const TWrittenFiles& Files);
    void VerifyResults();
    void CheckResultReferences();
    void LogLeftBehind();

    IRunUi& FUi;
    TWorkspace FFiles;
    TMergeOptions FOptions;
    QHash<QString, bool> FWrittenResults;  // file: whether the source went into it
    QSet<QString> FLoadedResults;          // files whose last writer loaded what it wrote
    TRunMaps FMaps;                        // the maps between the steps; let go when the run ends
};
