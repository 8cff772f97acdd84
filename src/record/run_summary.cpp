#include "record/run_summary.h"

#include "common/workspace.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"

#include <QFileInfo>

namespace {

// Views are the map's Container elements; a "<" inside a value is always written escaped, so the
// start tags can be counted in the text without a parse of the whole map.
int CountViews(const QString& mapFile) {
    if (!QFileInfo(mapFile).isFile())
        return -1;
    try {
        const TFileText file = TFileText::Read(mapFile);
        const QStringView text = file.Text();
        int views = 0;
        const QLatin1String tag("<Container");
        for (qsizetype at = text.indexOf(tag); at >= 0; at = text.indexOf(tag, at + tag.size())) {
            const qsizetype next = at + tag.size();
            if (next < text.size() && (text[next].isSpace() || text[next] == u'>' || text[next] == u'/'))
                ++views;
        }
        return views;
    } catch (const EMergeError&) {
        return -1;
    }
}

}  // namespace

TRunSummary SummarizeRun(const TRunRecord& record) {
    TRunSummary summary;
    const TRunFindings& f = record.Findings;
    const TWorkspace files(record.Root);
    summary.ResultFolder = ShownPath(files.ResultFolder());
    for (const TOpcServerOutcome& s : f.Scada.Servers)
        if (s.Added)
            summary.ServersAdded << s.Host;
    summary.ServerStepRan = f.Server.has_value();
    if (f.Server && f.Server->Finished) {
        const QList<TOfferedController>& offers = f.Server->Choice.Source;
        for (int i = 0; i < offers.size(); ++i) {
            const TOfferedController& offer = offers[i];
            if (!offer.Transfer) {
                summary.DevicesLeftOut << offer.Name;
                continue;
            }
            ++summary.DevicesCarried;
            summary.DevicesRenamed += offer.NewName != offer.Name;
            // Only the converted local controller takes a new number; the others keep theirs.
            summary.DevicesRenumbered += i == f.Server->ConvertedController && offer.NewID != offer.ID;
        }
    }
    summary.ViewsRemoved = int(f.Map.RemovedViews.size());
    const int resultViews = CountViews(files.Result(TSettingsKind::Map));
    // An empty SCADA's map is replaced by the source's: every view of the result came with it.
    const int destViews = record.EmptyDestination ? 0 : int(record.MapViews.size());
    summary.ViewsAdded = resultViews < 0 ? -1 : qMax(0, resultViews - destViews);
    summary.Warnings = int(record.WarningLines.size());
    return summary;
}

QStringList TRunSummary::Lines() const {
    QStringList lines;
    lines << QStringLiteral("OPC-серверов добавлено: %1%2")
                 .arg(ServersAdded.size())
                 .arg(ServersAdded.isEmpty() ? QString() : QStringLiteral(" (") + ServersAdded.join(QStringLiteral(", ")) + u')');
    if (ServerStepRan) {
        lines << QStringLiteral("Устройств перенесено: %1, из них переименовано: %2, перенумеровано: %3")
                     .arg(DevicesCarried)
                     .arg(DevicesRenamed)
                     .arg(DevicesRenumbered);
        lines << QStringLiteral("Устройств не перенесено: %1%2")
                     .arg(DevicesLeftOut.size())
                     .arg(DevicesLeftOut.isEmpty() ? QString() : QStringLiteral(" (") + DevicesLeftOut.join(QStringLiteral(", ")) + u')');
    }
    lines << QStringLiteral("Видов карты добавлено: %1, удалено при оптимизации: %2 (с вложенными в них)")
                 .arg(ViewsAdded < 0 ? QStringLiteral("?") : QString::number(ViewsAdded))
                 .arg(ViewsRemoved);
    return lines;
}
