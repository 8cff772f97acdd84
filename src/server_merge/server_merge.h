#pragma once

#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/workspace.h"
#include "server_merge/controller_selection.h"
#include "server_merge/inventory.h"
#include "server_merge/rename_propagation.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the server side of a run found.
struct TServerFindings {
    // The source map's tags to keep: when a device is left out, the whole local server gives way
    // to the devices carried over.
    TKeptTags Tags;
    TWrittenFiles Written;
    // The selection as accepted (empty when the source has no devices), and where each offer came from.
    TControllerChoice Choice;
    QList<TDeviceOrigin> Origins;
    // The offer of the source's local controller (-1: none).
    int LocalController = -1;
    // The offer whose local controller became a networked controller (-1: none), and its address.
    int ConvertedController = -1;
    QString ConvertedControllerIP;
    // Per offer: the LuvertBaseID that the result's virm2m.conf holds for it, as a number; none
    // when it holds no controller of that name or its text is no number.
    QList<std::optional<int>> Numbers;
    TWarnings Warnings;  // carried-over identifiers the destination already has
    QList<TIgnoredController> IgnoredControllers;
    // The working copies of the server files were written; the run removes them.
    bool WroteWorkingCopies = false;
    bool Finished = false;  // the server files were merged; otherwise the run ended on the way
};

// The server side of a run, for a source that reads from its own OPC server: the controller
// selection, the renames in the source map's working copy and in the working copies of the server
// files, and the merged server files of the result. SkipConcentrators: "iprslayer.conf" stays
// out. Tags: what the SCADA side would keep of the source map. SourceMap: the text of the source
// map's working copy, which follows the renames. Gives found what was found also when the step throws.
void MergeServerSettings(const TWorkspace& files, bool SkipConcentrators, const TKeptTags& Tags, IRunUi& Ui,
                         TSettingsText& SourceMap, TServerFindings& found);

// The parts of MergeServerSettings. Everything here lives for one call; the parts are public so
// that each can be tested on its own.
class TServerMerge {
public:
    TServerMerge(IRunUi& Ui, const TWorkspace& Files, bool SkipConcentrators, TKeptTags Tags = {});

    // The whole of MergeServerSettings.
    void Execute(TSettingsText& SourceMap);

    // Reads a side's inventory: the destination's into DestInventory, the source's into
    // SourceInventory, keeping the source documents loaded.
    void ReadInventory(TSide Side);
    // Offers every source device with its proposals and shows the offers until the choice is accepted.
    void SelectControllers();
    // Renames in the source map's working copy, which SourceMap holds; Tags when a device was left out.
    void UpdateScadaSettings(TSettingsText& SourceMap);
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

    // What the run is told: Tags as found so far, Written as the steps write.
    TKeptTags Tags;
    TWrittenFiles Written;
    TWarnings Warnings;
    QList<TIgnoredController> IgnoredControllers;
    int ConvertedController = -1;
    QString ConvertedControllerIP;
    // Per offer, once the files are glued: the number its controller went into virm2m.conf with.
    QList<std::optional<int>> Numbers;

    TInventory DestInventory;
    TInventory SourceInventory;
    bool SourceHasLocalController = false;
    TControllerChoice Choice;
    TControllerSelection Selection{DestInventory, SourceInventory, Choice};
    TDeviceRenames Renames;
    QStringList ControllerTagPrefixes;

    // The source documents that ReadInventory(TSide::Source) loaded; pruned, converted and saved here.
    hwlayer::TXMLConfigurationType SourceHwLayer;
    virm2m::TXMLConfigurationType SourceVirm2m;
    iprslayer::TXMLConfigurationType SourceIprsLayer;
    bool WroteWorkingCopies = false;

private:
    bool WithConcentrators() const { return !FSkipConcentrators; }
    void Log(const QString& line) { FUi.Log(line); }
    TLogProc LogProc() { return [this](const QString& line) { FUi.Log(line); }; }

    IRunUi& FUi;
    const TWorkspace& FFiles;
    bool FSkipConcentrators;
};
