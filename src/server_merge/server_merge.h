#pragma once

#include "controller_selection.h"
#include "hwlayer.h"
#include "inventory.h"
#include "iprslayer.h"
#include "merge_run.h"
#include "rename_propagation.h"
#include "run_ui.h"
#include "virm2m.h"

#include <QString>
#include <QStringList>

// The OPC-server-side merge of one run (TMergeRun::ScanServerSettings): inventories, the
// controller selection, renames, and the merged server settings files. Everything here lives for
// one call; the steps are public so that each can be tested on its own.
class TServerMerge {
public:
    TServerMerge(TMergeRun& Run, const QString& FolderName);

    // The whole of ScanServerSettings.
    void Execute();

    // Side 0 fills DestInventory from "Куда", side 1 SourceInventory from "Откуда" and keeps the
    // source documents loaded.
    void AnalyzeServerConfig(int Side);
    // Fills the table, proposes, and shows it until the choice is accepted.
    void SelectControllers();
    // Renames in the source map's working copy; ValidTags when a device was left out.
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

    TInventory DestInventory;
    TInventory SourceInventory;
    bool SourceHasLocalController = false;
    TSelectionTable Table;
    TControllerSelection Selection{DestInventory, SourceInventory, Table};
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
    bool WithConcentrators() const { return !FRun.FIgnoreGLORIP; }

    TMergeRun& FRun;
    QString FRoot;
};
