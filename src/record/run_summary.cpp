/*
 * Condenses a run's record into a few figures and words them as Russian lines for people.
 * SummarizeRun does the counting from the findings, the map views and the warning lines, and Lines
 * formats the stored values without going back to the record. Figures that the run could not
 * establish are marked, by -1 or a flag, so that Lines can show a question mark or leave the line
 * out.
 */
#include "record/run_summary.h"

#include "common/workspace.h"
#include "documents/shown_path.h"

TRunSummary SummarizeRun(const TRunRecord& record) {
    TRunSummary summary;
    const TRunFindings& f = record.Findings;
    const TWorkspace files(record.Root);
    summary.ResultFolder = ShownPath(files.ResultFolder());
    for (const TOpcServerOutcome& s : f.Scada.Servers)
        if (s.Added)
            summary.ServersAdded << s.Host;
    // Having server findings is enough for this flag, while the counts below also need a finished
    // step. A step that broke off is thus shown with zeros.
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
            // The comparison adds 1 when true and 0 when false, so a device both renamed and
            // renumbered counts in both figures.
            summary.DevicesRenamed += offer.NewName != offer.Name;
            // Only the converted local controller takes a new number; the others keep theirs.
            summary.DevicesRenumbered += i == f.Server->ConvertedController && offer.NewID != offer.ID;
        }
    }
    summary.ViewsRemoved = int(f.Map.RemovedViews.size());
    // The result's check has counted the result map's views.
    const TReferenceCheck& check = f.References;
    // Without a finished check the number of views is unknown; -1 keeps that apart from a real
    // zero.
    const int resultViews = check.Done ? check.ResultViews : -1;
    // An empty SCADA's map is replaced by the source's: every view of the result came with it.
    const int destViews = record.EmptyDestination ? 0 : int(record.MapViews.size());
    // With 12 views in the result and 10 in the destination this gives 2. With 8 and 10 it gives
    // 0, since removed views can make the difference negative.
    summary.ViewsAdded = resultViews < 0 ? -1 : qMax(0, resultViews - destViews);
    summary.Warnings = int(record.WarningLines.size());
    summary.ReferencesChecked = check.Done;
    summary.ReferencesIntroduced = int(check.Introduced.size());
    summary.ReferencesInDestination = check.InDestination;
    summary.ReferencesInSource = check.InSource;
    summary.ReferencesAnnounced = check.Announced;
    return summary;
}

QStringList TRunSummary::Lines() const {
    QStringList lines;
    // The names are filled in by the last arg, so a "%1" inside a host name is not taken for a
    // placeholder. The brackets vanish with an empty list.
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
    if (ReferencesChecked) {
        QString line = ReferencesIntroduced == 0
                           ? QStringLiteral("Проверка ссылок: новых замечаний нет")
                           : QStringLiteral("Проверка ссылок: новых замечаний %1 (в строках «Внимание»)").arg(ReferencesIntroduced);
        if (ReferencesAnnounced > 0)
            line += QStringLiteral("; повторов ID и номеров, о которых сказано выше: %1").arg(ReferencesAnnounced);
        // One nonzero count brings in both sides, so 0 and 3 are shown together.
        if (ReferencesInDestination + ReferencesInSource > 0)
            line += QStringLiteral("; уже было в %1 - %2, уже было в %3 - %4")
                        .arg(SideTitle(TSide::Destination))
                        .arg(ReferencesInDestination)
                        .arg(SideTitle(TSide::Source))
                        .arg(ReferencesInSource);
        lines << line;
    }
    return lines;
}
