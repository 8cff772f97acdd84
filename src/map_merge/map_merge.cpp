#include "map_merge/map_merge.h"

#include "common/file_ops.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "documents/xml_check.h"
#include "map_merge/map_glue.h"
#include "map_merge/map_optimize.h"
#include "map_merge/view_list.h"

void MergeMaps(const TWorkspace& Files, const TMergeOptions& Options, const TKeptTags& Tags, IRunUi& Ui,
               TRunMaps& Maps, TMapFindings& found) {
    found = {};
    const QString sourceMapCopy = Files.WorkingCopy(TSettingsKind::Map);
    const QString resultMap = Files.Result(TSettingsKind::Map);
    const TLogProc Log = [&Ui](const QString& line) { Ui.Log(line); };
    const bool optimize = Options.OptimizeMap && Tags.Restricted;
    // Both maps were checked when the settings were: the result map is a byte copy of the
    // destination's; the working copy is the source's with hosts and device names replaced by
    // escaped values, which keeps it well-formed. The glued map is checked before it is written.
    const std::string_view sourceText(Maps.Source.Utf8.constData(), size_t(Maps.Source.Utf8.size()));
    const TMapIndex sourceIndex = TMapIndex::Of(sourceText);
    found.SourceLinks = sourceIndex.Links(sourceText);
    if (optimize) {
        Log(QStringLiteral("Оптимизация добавляемой карты..."));
        found.RemovedViews = OptimizeMap(sourceMapCopy, Tags.Prefixes, Log, Maps.Source, sourceIndex);
        Log(QStringLiteral("Ok"));
    } else {
        Log(QStringLiteral("Оптимизация добавляемой карты не выполняется"));
    }

    Log(QStringLiteral("Склейка карт"));
    // The gluing works on lines: a map the loader refuses (nested deeper than it takes) could glue
    // all the same. The optimisation refuses such a map; one not optimised is refused here, after
    // the step's line, in the loader's words. Its root was checked with the settings.
    if (!optimize && sourceIndex.Depth > kMaxElementDepth)
        LoadCheckedMapDocument(Maps.Source, sourceMapCopy);
    if (Options.EmptyDestination) {
        CopyFileReplacing(sourceMapCopy, resultMap);
        Maps.Result = Maps.Source;
    } else {
        TViewList views;
        const QList<TMapViewEntry> entries = views.Load(Maps.Result, resultMap);
        found.DestLinks = views.Index().Links(std::string_view(Maps.Result.Utf8.constData(), size_t(Maps.Result.Utf8.size())));
        TMapGlue glue(resultMap, sourceMapCopy, Log, Maps.Result, Maps.Source, &views.Index());
        TMapViewChoice choice;
        choice.Index = entries.isEmpty() ? -1 : 0;
        const auto glueChosen = [&](const TMapViewChoice& chosen) -> QString {
            try {
                glue.Glue(entries, chosen);
                return QString();
            } catch (const EMergeError& e) {
                return e.Message();
            }
        };
        const auto preview = [&views](int index) { return views.Drawing(index); };
        const bool chosen = Ui.ChooseMapView(entries, choice, glueChosen, preview);
        found.Warnings = glue.Warnings;
        if (!chosen)
            throw EMergeError(QStringLiteral("Прервано пользователем"));
        found.Glued = TGluedInto{entries[choice.Index].Path, entries[0].Path, choice.AddSubView};
        Maps.Result = {};  // the glued map is written a piece at a time and never held
    }
    Log(QStringLiteral("Ok"));
    // The gluing loads the glued text before it replaces the map; a copied map is not loaded again.
    found.Written = {TWrittenFile{resultMap, true, !Options.EmptyDestination}};
}
