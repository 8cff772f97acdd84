#pragma once

#include "common/merge_options.h"
#include "common/run_ui.h"
#include "common/step_results.h"
#include "common/workspace.h"
#include "map_merge/map_index.h"

#include <QList>

#include <optional>

// Where the source map was glued: the chosen view's and the root view's paths in the result.
struct TGluedInto {
    QString ViewPath;
    QString RootPath;
    bool AddSubView = true;
};

// What the map step did.
struct TMapFindings {
    TWrittenFiles Written;
    QList<TMapViewEntry> RemovedViews;  // by the optimisation
    TWarnings Warnings;
    std::optional<TGluedInto> Glued;  // none when the source map became the result map
    // The links of both maps as the step found them, before anything was removed or glued: the
    // result's map (the destination's; none when the source map became the result map) and the source's.
    TMapLinks DestLinks;
    TMapLinks SourceLinks;
};

// The last merging step: optimises the source map's working copy when OptimizeMap is set and Tags
// asks for it, then has the person choose a view of the result map and glues the working copy
// into it (or, with EmptyDestination, makes it the result map). Maps: the texts of both maps, which
// follow what the step writes. Fills found as it goes, so that a run that fails halfway still knows
// what was found.
void MergeMaps(const TWorkspace& Files, const TMergeOptions& Options, const TKeptTags& Tags, IRunUi& Ui,
               TRunMaps& Maps, TMapFindings& found);
