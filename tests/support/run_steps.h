#pragma once

#include "run/merge_run.h"
#include "scada_merge/scan_scada_settings.h"
#include "server_merge/server_merge.h"

// The steps of a run, called one by one with the values handed on as btnCheckClick hands them,
// so that a test can run the steps before the one it checks and look at what each found.
struct TRunSteps {
    explicit TRunSteps(IRunUi& ui) : Ui(ui) {}

    IRunUi& Ui;
    bool chkEmptyLocal = false;
    // What the steps found so far.
    bool FIgnoreGLORIP = false;
    bool FRemoteUseLocalHost = false;
    bool FValidateRemoteTags = false;
    QStringList ValidTags;

    void CheckSettings(const QString& root) { FIgnoreGLORIP = ::CheckSettings(root, chkEmptyLocal, Ui); }
    void ScanScadaSettings(const QString& root) {
        const TScadaScan found = ::ScanScadaSettings(root, chkEmptyLocal, Ui);
        FRemoteUseLocalHost = found.FRemoteUseLocalHost;
        FValidateRemoteTags = found.Tags.FValidateRemoteTags;
        ValidTags = found.Tags.ValidTags;
    }
    void ScanServerSettings(const QString& root) {
        const TServerScan found = ::ScanServerSettings(root, FIgnoreGLORIP, {FValidateRemoteTags, ValidTags}, Ui);
        FValidateRemoteTags = found.Tags.FValidateRemoteTags;
        ValidTags = found.Tags.ValidTags;
    }
};
