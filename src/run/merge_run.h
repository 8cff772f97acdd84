#pragma once

#include "common/run_ui.h"
#include "common/settings_root.h"
#include "common/step_results.h"
#include "scada_merge/scan_scada_settings.h"
#include "server_merge/server_merge.h"

#include <QHash>
#include <QString>

#include <optional>

// A fresh GUID in capitals, without braces: the id of a new empty map.
QString NewGuid();

// The first step of a run: writes empty destination settings when asked (chkEmptyLocal), checks
// the input folders and files, asks about missing concentrator settings, and makes the result a
// fresh copy of the destination. Returns FIgnoreGLORIP: whether the ГЛОР-IP and RS concentrators
// ("iprslayer.conf") stay out of the merge. NewMapID: the id of the empty map written with
// chkEmptyLocal; a fresh GUID when empty.
bool CheckSettings(const QString& FolderName, bool chkEmptyLocal, IRunUi& Ui, const QString& NewMapID = {});

// What the map step did.
struct TMapFindings {
    TWrittenFiles Written;
    QList<TMapViewEntry> RemovedViews;  // by the optimisation
    TWarnings Warnings;
};

// What a run's steps found, for its report; filled as far as the run got.
struct TRunFindings {
    QString EmptyMapID;              // the id of the empty map written into "Куда" (chkEmptyLocal)
    bool FIgnoreGLORIP = false;
    bool FRemoteUseLocalHost = false;
    TScadaScan Scada;                   // as far as the SCADA side got
    std::optional<TServerScan> Server;  // set when the server side ran, as far as it got
    TMapFindings Map;
    TWrittenFiles Written;  // every result file a step wrote
    QString Error;          // the error that ended the run; empty on success
};

// The last merging step: optimises the source map's working copy when chkOptimizeRemoteMap is set
// and Tags asks for it, then glues it into the chosen view of the result map (or, with
// chkEmptyLocal, makes it the result map). Returns the result map.
TMapFindings MergeMaps(const QString& FolderName, bool chkOptimizeRemoteMap, bool chkEmptyLocal,
                       const TValidTags& Tags, IRunUi& Ui);

// One merge run. The main window and the batch program own one; btnCheckClick is the only place
// that calls the steps and hands what one step found to the next.
class TMergeRun {
public:
    explicit TMergeRun(IRunUi& ui) : FUi(ui) {}

    // The two check boxes of the main window.
    bool chkEmptyLocal = false;
    bool chkOptimizeRemoteMap = true;
    // The id of the empty map that chkEmptyLocal writes; empty: a fresh GUID. A replay sets the
    // recorded one, so that it writes the same bytes.
    QString EmptyMapID;

    // What the last run's steps found.
    TRunFindings Findings;

    // The run driver behind "Выполнить". FolderName is the fixed root. The protocol must be
    // cleared by the caller. Returns true when the run ended with "Успешно завершено".
    bool btnCheckClick(const QString& FolderName);

private:
    void Log(const QString& asMsg) { FUi.Log(asMsg); }
    void Note(const TWrittenFiles& Files);
    void VerifyResults(const QString& FolderName);

    IRunUi& FUi;
    QHash<QString, bool> FWrittenResults;  // file: whether the source went into it
};
