#include "run/merge_run.h"

#include "common/file_ops.h"
#include "common/working_copies.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/shown_path.h"
#include "run/empty_destination.h"
#include "run/result_folder.h"
#include "run/settings_check.h"

#include <QFileInfo>

#include <algorithm>
#include <new>

namespace {
// Any failure ends the run with a message; out of memory on a huge file is no crash either.
QString ErrorText(const std::exception& e) {
    if (const auto* merge = dynamic_cast<const EMergeError*>(&e))
        return merge->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Недостаточно памяти для обработки файлов настроек");
    return QString::fromLocal8Bit(e.what());
}
}  // namespace

TWarnings TRunFindings::Warnings() const {
    TWarnings warnings = Server ? Server->Warnings : TWarnings();
    warnings << Map.Warnings;
    for (const TReferenceFinding& f : References.Introduced)
        warnings.append({QStringLiteral("Внимание: ") + f.Text, f.Kind, f.Subject, f.Subject, f.File});
    if (!References.NotChecked.isEmpty())
        warnings.append({References.NotChecked, QStringLiteral("other"), {}, {}, {}});
    return warnings;
}

void TMergeRun::Note(const TWrittenFiles& Files) {
    Findings.Written << Files;
    for (const TWrittenFile& file : Files) {
        FWrittenResults[file.FileName] = FWrittenResults.value(file.FileName) || file.SourceMerged;
        if (file.Loaded)
            FLoadedResults.insert(file.FileName);
        else
            FLoadedResults.remove(file.FileName);
    }
}

bool TMergeRun::Run(const QString& root, const TMergeOptions& options) {
    Start(root, options);
    // The maps the run held go with it.
    struct TLetGo {
        TRunMaps& Maps;
        ~TLetGo() { Maps = {}; }
    } letGo{FMaps};
    try {
        RunSettingsCheck();
    } catch (const std::exception& e) {
        Findings.Error = ErrorText(e);
        Log(QStringLiteral("Ошибка - ") + Findings.Error);
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
    try {
        RunScadaMerge();
        RunServerMerge();
        RunMapMerge();
        Finish();
        return true;
    } catch (const std::exception& e) {
        Findings.Error = ErrorText(e);
        Log(QStringLiteral("Ошибка: ") + Findings.Error);
        LogLeftBehind();
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
}

// After the check passed, whatever the run leaves is its own: the person learns what is there
// and that it is not a result, and what became of the inputs.
void TMergeRun::LogLeftBehind() {
    if (QFileInfo(FFiles.ResultFolder()).isDir())
        Log(QStringLiteral("Папка %1 заполнена не до конца, переносить её нельзя: ")
                .arg(TWorkspace::ResultFolderName().chopped(1)) +
            ShownPath(FFiles.ResultFolder()));
    QStringList copies;
    for (const TSettingsKind kind : TWorkspace::AllKinds())
        if (QFileInfo(FFiles.WorkingCopy(kind)).isFile())
            copies << ShownPath(FFiles.WorkingCopy(kind));
    if (!copies.isEmpty())
        Log(QStringLiteral("Остались рабочие копии (следующий запуск их заменит): ") + copies.join(QStringLiteral(", ")));
    const QString dest = SideTitle(TSide::Destination);
    const QString source = SideTitle(TSide::Source);
    Log(FOptions.EmptyDestination
            ? QStringLiteral("Папка %1 не изменена; в папку %2 записаны пустые настройки (прежние файлы сохранены как .bak)")
                  .arg(source, dest)
            : QStringLiteral("Папки %1 и %2 не изменены").arg(dest, source));
}

void TMergeRun::Start(const QString& root, const TMergeOptions& options) {
    FFiles = TWorkspace(root);
    FOptions = options;
    FWrittenResults.clear();
    FLoadedResults.clear();
    Findings = {};
    FMaps = {};
    if (FOptions.EmptyDestination) {
        if (FOptions.EmptyMapID.isEmpty())
            FOptions.EmptyMapID = NewGuid();
        Findings.EmptyMapID = FOptions.EmptyMapID;
    }
}

void TMergeRun::RunSettingsCheck() {
    if (FOptions.EmptyDestination)
        WriteEmptyDestination(FUi, FFiles, FOptions.EmptyMapID);
    TSettingsCheck found = CheckSettings(FFiles, FUi);
    Findings.SkipConcentrators = found.SkipConcentrators;
    FMaps = std::move(found.Maps);
    PrepareResultFolder(FFiles, FOptions.TrashOldResult, FUi);
}

void TMergeRun::RunScadaMerge() {
    // A run killed while writing (on Windows QSaveFile's temporary has a name) left its pieces.
    int leftovers = 0;
    for (const TSettingsKind kind : TWorkspace::AllKinds())
        leftovers += RemoveSaveLeftovers(FFiles.WorkingCopy(kind));
    if (leftovers > 0)
        Log(QStringLiteral("Удалены остатки прерванного запуска: %1").arg(leftovers));
    // The SCADA side finds whether the source reads from its own OPC server and which of the
    // source map's tags to keep. It changes the source's list and map only in working copies.
    CopyFileReplacing(FFiles.Input(TSide::Source, TSettingsKind::OpcClient), FFiles.WorkingCopy(TSettingsKind::OpcClient));
    CopyFileReplacing(FFiles.Input(TSide::Source, TSettingsKind::Map), FFiles.WorkingCopy(TSettingsKind::Map));
    MergeScadaSettings(FFiles, FOptions.EmptyDestination, FUi, FMaps, Findings.Scada);
    Note(Findings.Scada.Written);
    Findings.SourceUsesOwnServer = Findings.Scada.SourceUsesOwnServer;
    DeleteFileIfExists(FFiles.WorkingCopy(TSettingsKind::OpcClient));
}

void TMergeRun::RunServerMerge() {
    // The server side narrows the tags to keep to the devices carried over.
    if (!Findings.SourceUsesOwnServer)
        return;
    Findings.Server.emplace();
    MergeServerSettings(FFiles, Findings.SkipConcentrators, Findings.Scada.Tags, FUi, FMaps.Source, *Findings.Server);
    Note(Findings.Server->Written);
    if (!Findings.Server->WroteWorkingCopies)
        return;
    Log(QStringLiteral("Удаляем tmp-файлы"));
    DeleteFileIfExists(FFiles.WorkingCopy(TSettingsKind::Virm2m));
    DeleteFileIfExists(FFiles.WorkingCopy(TSettingsKind::HwLayer));
    if (!Findings.SkipConcentrators)
        DeleteFileIfExists(FFiles.WorkingCopy(TSettingsKind::IprsLayer));
    Log(QStringLiteral("Ok"));
}

void TMergeRun::RunMapMerge() {
    const TKeptTags& tags = Findings.Server ? Findings.Server->Tags : Findings.Scada.Tags;
    MergeMaps(FFiles, FOptions, tags, FUi, FMaps, Findings.Map);
    Note(Findings.Map.Written);
}

void TMergeRun::Finish() {
    Log(QStringLiteral("Удаление tmp-файлов..."));
    DeleteFileIfExists(FFiles.WorkingCopy(TSettingsKind::Map));
    FMaps = {};
    Log(QStringLiteral("Ok"));

    VerifyResults();
    CheckResultReferences();
    Log(QString());
    Log(QStringLiteral("Успешно завершено"));
    Log(QStringLiteral("Создана новая папка конфигурации: ") + ShownPath(TWorkspace::ResultFolderName()));
}

// The result's cross-references, reported without failing the run: what the merge introduced one
// line each, under a heading per kind when a kind has several; what an input had already, counted.
void TMergeRun::CheckResultReferences() {
    Log(QStringLiteral("Проверка ссылок в ") + TWorkspace::ResultFolderName().chopped(1) + QStringLiteral(" ..."));
    TReferenceCheck& check = Findings.References;
    const auto findings = [](const QString& scada, const QString& server) {
        try {
            return CheckReferences(scada, server);
        } catch (const EMergeError&) {
            return TReferenceFindings();  // an input the run read cannot fail here; nothing to compare then
        }
    };
    TReferenceFindings result;
    try {
        TMapLinks links;
        result = CheckReferences(FFiles.ResultFolder(TSubsystem::Scada), FFiles.ResultFolder(TSubsystem::Server), &links);
        check.ResultViews = links.Views;
        // Links lead where they led in their own maps.
        result += RetargetedLinks(links, Findings.Map.DestLinks, Findings.Map.SourceLinks, Findings.Map.Glued);
    } catch (const EMergeError& e) {
        check.NotChecked = QStringLiteral("Внимание: ссылки не проверены: ") + e.Message();
        Log(check.NotChecked);
        return;
    }
    check.Done = true;
    if (!result.isEmpty()) {
        // Only a result with findings is compared with the inputs.
        const TReferenceFindings dest = findings(FFiles.Folder(TSide::Destination, TSubsystem::Scada),
                                                 FFiles.Folder(TSide::Destination, TSubsystem::Server));
        const TReferenceFindings source = findings(FFiles.Folder(TSide::Source, TSubsystem::Scada),
                                                   FFiles.Folder(TSide::Source, TSubsystem::Server));
        const auto among = [](const TReferenceFinding& f, const TReferenceFindings& list) {
            return std::any_of(list.begin(), list.end(), [&f](const TReferenceFinding& g) { return f.SameFault(g); });
        };
        for (const TReferenceFinding& f : std::as_const(result)) {
            if (among(f, dest))
                ++check.InDestination;
            else if (among(f, source))
                ++check.InSource;
            else
                check.Introduced.append(f);
        }
        // A carried ID or number the destination has was said as the server files were glued.
        const TWarnings said = Findings.Server ? Findings.Server->Warnings : TWarnings();
        const auto announced = [&said](const TReferenceFinding& f) {
            const QString kind = f.Kind == u"deviceIdRepeated"           ? QStringLiteral("deviceIdTaken")
                                 : f.Kind == u"controllerNumberRepeated" ? QStringLiteral("baseIdTaken")
                                                                         : QString();
            return std::any_of(said.begin(), said.end(), [&](const TWarning& w) {
                return w.Kind == kind && w.File == f.File && w.Value == f.Subject;
            });
        };
        check.Announced = int(std::count_if(check.Introduced.begin(), check.Introduced.end(), announced));
        check.Introduced.removeIf(announced);
        // A link the optimisation left without its view says which view that was.
        for (TReferenceFinding& f : check.Introduced)
            for (const TMapViewEntry& removed : std::as_const(Findings.Map.RemovedViews))
                if (f.Kind == u"linkNowhere" && f.Subject == removed.ID)
                    f.Text += QStringLiteral("; это вид «%1» карты %2, удалённый оптимизацией").arg(removed.Path, SideTitle(TSide::Source));
    }
    QStringList kinds;
    for (const TReferenceFinding& f : std::as_const(check.Introduced))
        if (!kinds.contains(f.Kind))
            kinds << f.Kind;
    for (const QString& kind : std::as_const(kinds)) {
        const auto count = std::count_if(check.Introduced.begin(), check.Introduced.end(),
                                         [&kind](const TReferenceFinding& f) { return f.Kind == kind; });
        if (count > 1)
            Log(QStringLiteral("%1 (%2):").arg(ReferenceKindHeading(kind)).arg(count));
        for (const TReferenceFinding& f : std::as_const(check.Introduced))
            if (f.Kind == kind)
                Log(QStringLiteral("Внимание: ") + f.Text);
    }
    if (check.Announced > 0)
        Log(QStringLiteral("Повторы ID и номеров, о которых сказано выше: %1").arg(check.Announced));
    if (check.InDestination + check.InSource > 0)
        Log(QStringLiteral("Найдено и до объединения: уже было в %1 - %2, уже было в %3 - %4")
                .arg(SideTitle(TSide::Destination))
                .arg(check.InDestination)
                .arg(SideTitle(TSide::Source))
                .arg(check.InSource));
    if (check.Introduced.isEmpty() && check.Announced == 0)
        Log(QStringLiteral("Ok"));
}

// Every settings file of the result, the ones copied from the destination unchanged too, must load
// before success is reported; a step that loaded what it wrote has shown that already. One that
// does not load is named with the inputs it came from.
void TMergeRun::VerifyResults() {
    for (const TSubsystem half : {TSubsystem::Scada, TSubsystem::Server})
        for (const TSettingsKind kind : TWorkspace::AllKinds()) {
            const QString name = TWorkspace::FileName(kind);
            const QString file = FFiles.ResultFolder(half) + name;
            const bool written = FWrittenResults.contains(file);
            if ((!written && !QFileInfo(file).isFile()) || FLoadedResults.contains(file))
                continue;
            try {
                CheckSettingsFileLoads(file, kind);
            } catch (const EMergeError& e) {
                QStringList inputs = {ShownPath(FFiles.Folder(TSide::Destination, half) + name)};
                if (FWrittenResults.value(file))
                    inputs.append(ShownPath(FFiles.Folder(TSide::Source, half) + name));
                throw EMergeError(QStringLiteral("Результат не прошёл проверку (получен из %1): %2")
                                      .arg(inputs.join(QStringLiteral(" и ")), e.Message()));
            }
        }
}
