#include "gui/remembered_answers.h"

#include "documents/merge_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace remembered {

QString FileFor(const QString& root) {
    // The root as the file system names it, so that "Настройки" and "Настройки/" are one root.
    const QString path = QDir::cleanPath(QFileInfo(root.isEmpty() ? QStringLiteral(".") : root).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/answers/") +
           QString::fromLatin1(key) + QStringLiteral(".json");
}

std::optional<TPlan> Load(const QString& root) {
    QFile file(FileFor(root));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return ParsePlan(file.readAll());
    } catch (const EMergeError&) {
        return std::nullopt;  // a damaged file only means nothing is remembered
    }
}

void Keep(const TRunRecord& record) {
    if (record.Root.isEmpty())
        return;
    const bool success = record.Outcome == u"success";
    const bool aborted = record.Error == u"Прервано пользователем";
    // A dialog left with "Прервать" (the last one shown of an aborted run) answered nothing.
    const bool opcAnswered = record.OpcDialogShown &&
                             (success || !aborted || record.ControllerDialogShown > 0 || record.MapDialogShown);
    const bool controllersAnswered = record.ControllersAccepted && (success || !aborted || record.MapDialogShown);
    const bool mapAnswered = record.MapChosen.has_value();
    if (!opcAnswered && !controllersAnswered && !mapAnswered)
        return;
    const TPlan given = PlanFromRecord(record);
    TPlan kept = Load(record.Root).value_or(TPlan());
    if (opcAnswered)
        kept.OpcServers = given.OpcServers;
    if (controllersAnswered)
        kept.Devices = given.Devices;
    if (mapAnswered) {
        kept.MapViewTitle = given.MapViewTitle;
        kept.MapViewID = given.MapViewID;
        kept.AddSubView = given.AddSubView;
    }
    const QString file = FileFor(record.Root);
    QDir().mkpath(QFileInfo(file).path());
    try {
        SavePlanFile(kept, file);
    } catch (const EMergeError&) {
        // Remembering is a convenience: a data folder that cannot be written costs only that.
    }
}

bool ApplyToServers(const TPlan& plan, QList<TOpcServerRow>& rows) {
    bool applied = false;
    for (TOpcServerRow& row : rows)
        for (const auto& [key, tick] : plan.OpcServers)
            if (PlanKeyNamesServer(key, row)) {
                row.Transfer = tick;
                applied = true;
            }
    return applied;
}

bool ApplyToControllers(const TPlan& plan, TControllerChoice& choice) {
    // As the plan reads: a name given once answers every row of that name, a name given n times
    // the n rows of that name one by one.
    QHash<QString, QList<TDevicePlan>> answers;
    for (const auto& [name, device] : plan.Devices)
        answers[name] << device;
    QHash<QString, int> used;
    bool applied = false;
    for (TOfferedController& offer : choice.Source) {
        const QList<TDevicePlan> given = answers.value(offer.Name);
        if (given.isEmpty())
            continue;
        const int n = used[offer.Name]++;
        const TDevicePlan& answer = given.size() == 1 ? given.first() : given.value(n);
        if (given.size() > 1 && n >= given.size())
            continue;
        if (answer.Transfer)
            offer.Transfer = *answer.Transfer;
        if (answer.Name)
            offer.NewName = *answer.Name;
        applied = applied || answer.Transfer || answer.Name;
    }
    return applied;
}

bool ApplyToMap(const TPlan& plan, const QList<TMapViewEntry>& entries, TMapViewChoice& choice) {
    for (int i = 0; i < entries.size(); ++i)
        if ((plan.MapViewTitle && entries[i].Path == *plan.MapViewTitle) || (plan.MapViewID && entries[i].ID == *plan.MapViewID)) {
            choice.Index = i;
            choice.AddSubView = plan.AddSubView;
            return true;
        }
    return false;
}

}  // namespace remembered
