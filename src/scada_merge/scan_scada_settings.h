#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"

#include <QString>

// What the SCADA side of a run found.
struct TScadaScan {
    // The source reads from its own OPC server ("localhost"): the server side follows.
    bool FRemoteUseLocalHost = false;
    // The source map's tags to keep: the servers ticked in the OPC server dialog, when one was not.
    TValidTags Tags;
    TWrittenFiles Written;
};

// The SCADA side of a run on the fixed root FolderName: analyses both workstations' OPC server
// lists (a loopback or confirmed own server becomes "localhost" in the result and in the source's
// working copies), makes the working copy of the source map, and appends the ticked source servers
// that the destination lacks to the result's "opcclient.conf". chkEmptyLocal: the destination is
// an empty SCADA, whose empty server list stands for its own server.
TScadaScan ScanScadaSettings(const QString& FolderName, bool chkEmptyLocal, IRunUi& Ui);
