#pragma once

#include "record/run_record.h"

#include <QString>
#include <QStringList>

// What a finished run did, at a glance, from its record: the lines the desktop program shows
// under the protocol so that the result can be checked before it goes to the workstation.
struct TRunSummary {
    QString ResultFolder;    // the result folder as shown to the person, with its full path
    QStringList ServersAdded;
    // The devices' lines tell of the server step; a source that reads only remote servers has none.
    bool ServerStepRan = false;
    int DevicesCarried = 0;
    int DevicesRenamed = 0;
    int DevicesRenumbered = 0;
    QStringList DevicesLeftOut;
    int ViewsAdded = -1;     // -1: the result map could not be read
    int ViewsRemoved = 0;
    int Warnings = 0;
    // The result's check of its references: what the merge introduced, what the inputs had.
    bool ReferencesChecked = false;
    int ReferencesIntroduced = 0;
    int ReferencesInDestination = 0;
    int ReferencesInSource = 0;
    int ReferencesAnnounced = 0;  // repeats the merge's own warnings name

    // The summary as lines of text, in Russian; the warnings are counted apart, where the way
    // to them is.
    QStringList Lines() const;
};

// From the record alone: the result's check has read the result.
TRunSummary SummarizeRun(const TRunRecord& record);
