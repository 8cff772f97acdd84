#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/virm2m.h"
#include "server_merge/controller_selection.h"
#include "server_merge/inventory.h"
#include "server_merge/rename_propagation.h"

#include <QString>
#include <QStringList>

// A controller of "virm2m.conf" without its entry in "hwlayer.conf": the inventory skips it.
struct TIgnoredController {
    int Side = 0;  // 0 the destination, 1 the source
    QString Name;
    QString IP;
    QString ID;
};

// What the server side of a run found.
struct TServerScan {
    // The source map's tags to keep: when a device is left out, the whole local server gives way
    // to the devices carried over.
    TValidTags Tags;
    TWrittenFiles Written;
    // The selection as accepted (empty when the source has no devices), and where each offer came from.
    TControllerChoice Choice;
    QList<TDeviceOrigin> Origins;
    // The offer of the source's local controller (-1: none).
    int LocalController = -1;
    // The offer whose local controller became a networked controller (-1: none), and its address.
    int ConvertedController = -1;
    QString ConvertedControllerIP;
    TWarnings Warnings;  // carried-over identifiers the destination already has
    QList<TIgnoredController> IgnoredControllers;
    bool Finished = false;  // the server files were merged; otherwise the run ended on the way
};

// The server side of a run on the fixed root FolderName, for a source that reads from its own
// OPC server: the controller selection, the renames in the source map's working copy and in the
// server files, and the merged server files of the result. FIgnoreGLORIP: "iprslayer.conf" stays
// out. Tags: what the SCADA side would keep of the source map.
TServerScan ScanServerSettings(const QString& FolderName, bool FIgnoreGLORIP, const TValidTags& Tags, IRunUi& Ui);
// The same, giving found what was found also when the step throws.
void ScanServerSettings(const QString& FolderName, bool FIgnoreGLORIP, const TValidTags& Tags, IRunUi& Ui,
                        TServerScan& found);

// The steps of ScanServerSettings. Everything here lives for one call; the steps are public so
// that each can be tested on its own.
class TServerMerge {
public:
    TServerMerge(IRunUi& Ui, const QString& FolderName, bool IgnoreGLORIP, TValidTags Tags = {});

    // The whole of ScanServerSettings.
    void Execute();

    // Side 0 fills DestInventory from "Куда", side 1 SourceInventory from "Откуда" and keeps the
    // source documents loaded.
    void AnalyzeServerConfig(int Side);
    // Offers every source device with its proposals and shows the offers until the choice is accepted.
    void SelectControllers();
    // Renames in the source map's working copy; Tags when a device was left out.
    void UpdateScadaSettings();
    // Removes the devices not carried over from the source documents and saves the working copies.
    void PruneSourceDocuments();
    // The source's local controller becomes a networked controller, when its entry is carried over.
    void ConvertLocalController();
    // The position of the local controller's entry in SourceInventory; -1 when there is none.
    int LocalControllerEntry() const;
    // Renames in the working copies of the server files.
    void RenameInServerFiles();
    // Glues the working copies into the result's server files.
    void GlueServerFiles();
    // Deletes the working copies of the server files.
    void DeleteWorkingCopies();

    // What the run is told: Tags as found so far, Written as the steps write.
    TValidTags Tags;
    TWrittenFiles Written;
    TWarnings Warnings;
    QList<TIgnoredController> IgnoredControllers;
    int ConvertedController = -1;
    QString ConvertedControllerIP;

    TInventory DestInventory;
    TInventory SourceInventory;
    bool SourceHasLocalController = false;
    TControllerChoice Choice;
    TControllerSelection Selection{DestInventory, SourceInventory, Choice};
    TDeviceRenames Renames;
    QStringList ControllerTagPrefixes;

    // The source documents that AnalyzeServerConfig(1) loaded; pruned, converted and saved here.
    hwlayer::IXMLConfigurationType SourceHwLayer;
    virm2m::IXMLConfigurationType SourceVirm2m;
    iprslayer::IXMLConfigurationType SourceIprsLayer;

private:
    QString SourceFile(const QString& name) const;   // "Откуда\Server\Settings\" + name
    QString WorkingCopy(const QString& name) const;  // its ".tmp"
    QString ResultFile(const QString& name) const;   // "КудаНовые\Server\Settings\" + name
    bool WithConcentrators() const { return !FIgnoreGLORIP; }
    void Log(const QString& line) { FUi.Log(line); }
    TLogProc LogProc() { return [this](const QString& line) { FUi.Log(line); }; }

    IRunUi& FUi;
    QString FRoot;
    bool FIgnoreGLORIP;
};
