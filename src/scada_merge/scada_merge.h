#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/workspace.h"

#include <QString>

// A server of the source's list when the source reads from remote servers, and what became of it.
struct TOpcServerOutcome {
    QString Host;
    QString Clsid;           // with the host, the server's name in the tags
    bool TagsOnMap = false;  // without tags on the source map it is ignored
    bool Ticked = false;     // offered (tags on the map) and kept ticked
    bool Present = false;    // the destination already has it
    bool Added = false;      // appended to the result's "opcclient.conf"
    bool Decided = false;    // the run got as far as the merge of the lists
};

// What the SCADA side of a run found.
struct TScadaFindings {
    // The source reads from its own OPC server ("localhost"): the server side follows.
    bool SourceUsesOwnServer = false;
    // The source map's tags to keep: the servers ticked in the OPC server dialog, when one was not.
    TKeptTags Tags;
    TWrittenFiles Written;
    QList<TOpcServerOutcome> Servers;  // in the source's order; empty when the source reads from its own server
};

// The SCADA side of a run: analyses both workstations' OPC server lists (a loopback or confirmed
// own server becomes "localhost" in the result and in the source's working copies of the list and
// the map, which the run has made), and appends the ticked source servers that the destination
// lacks to the result's "opcclient.conf". EmptyDestination: the destination is an empty SCADA,
// whose empty server list stands for its own server. Fills found as it goes, so that a run that
// fails halfway still knows what was found.
void MergeScadaSettings(const TWorkspace& files, bool EmptyDestination, IRunUi& Ui, TRunMaps& Maps,
                        TScadaFindings& found);
