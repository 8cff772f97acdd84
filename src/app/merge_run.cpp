/*
 * Drives one merge run from the settings check to the final verification, reporting progress
 * through the UI's log. btnCheckClick calls the steps in a fixed order; they pass results on
 * through the members of TMergeRun and through files below the root. Steps signal failure by
 * throwing, and btnCheckClick turns that into log lines and a false return. Paths are joined by
 * plain concatenation, so the root must be empty or end in a separator.
 */
#include "merge_run.h"

#include "file_ops.h"
#include "map.h"
#include "map_merge.h"
#include "merge_error.h"
#include "settings_files.h"

#include <QFileInfo>

#include <new>

namespace paths {
namespace {
QString Join(std::initializer_list<const char16_t*> parts) {
    QString path;
    // Each part is followed by a separator, the last one too, so a file name can be appended
    // directly: "Куда", "Scada", "Settings" become "Куда/Scada/Settings/" where the separator is a
    // slash.
    for (const char16_t* part : parts)
        path += QString::fromUtf16(part) + Sep();
    return path;
}
}  // namespace
QString DestScada() { return Join({u"Куда", u"Scada", u"Settings"}); }
QString DestServer() { return Join({u"Куда", u"Server", u"Settings"}); }
QString SourceScada() { return Join({u"Откуда", u"Scada", u"Settings"}); }
QString SourceServer() { return Join({u"Откуда", u"Server", u"Settings"}); }
QString Dest() { return Join({u"Куда"}); }
QString Result() { return Join({u"КудаНовые"}); }
QString ResultScada() { return Join({u"КудаНовые", u"Scada", u"Settings"}); }
QString ResultServer() { return Join({u"КудаНовые", u"Server", u"Settings"}); }
QStringList InputFolders() { return {DestScada(), DestServer(), SourceScada(), SourceServer()}; }
}  // namespace paths

QString FixRoot(const QString& root) {
    // An empty root stays empty and keeps the folders relative to the current directory; a
    // separator added to it would point them at the root of the file system. A forward slash is
    // accepted even where the native separator is a backslash.
    if (root.isEmpty() || root.endsWith(Sep()) || root.endsWith(u'/'))
        return root;
    return root + Sep();
}

void CreateFolderSkeleton(const QString& root, const TLogProc& Log) {
    Log(QString());
    Log(QStringLiteral("В каталоге создана структура папок настроек: Настройки") + Sep());
    // ForceFolder leaves existing folders alone, so this can be repeated on a root that already
    // has some of them.
    for (const QString& folder : paths::InputFolders())
        ForceFolder(root + folder);
}

// The leading :: is needed: inside the class the member's own name hides the free function.
void TMergeRun::ApplyChanges(const QString& FileName, const TChanges& Changes) {
    ::ApplyChanges(FileName, Changes, LogProc());
}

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

bool TMergeRun::btnCheckClick(const QString& FolderName) {
    const QString root = FolderName;
    // The same object can run again. Notes left from an earlier run would make VerifyResults treat
    // that run's files as written by this one.
    FWrittenResults.clear();
    try {
        CheckSettings(root);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Ошибка - ") + ErrorText(e));
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
    try {
        // Reset before the scans, because the later steps read these values: FRemoteUseLocalHost
        // decides on the server scan, the other two on the optimisation of the map.
        FRemoteUseLocalHost = false;
        FValidateRemoteTags = false;
        ValidTags.clear();

        ScanScadaSettings(root);
        if (FRemoteUseLocalHost)
            ScanServerSettings(root);
        MergeMaps(root);

        Log(QStringLiteral("Удаление tmp-файлов..."));
        // MergeMaps reads this working copy, so it can go only after the maps are glued.
        DeleteFileIfExists(TempFileName(root + paths::SourceScada() + QStringLiteral("map.conf")));
        Log(QStringLiteral("Ok"));

        // Must stay ahead of the success lines: a result that does not load throws here and the
        // run ends as failed, although its files are already written.
        VerifyResults(root);
        Log(QString());
        Log(QStringLiteral("Успешно завершено"));
        Log(QStringLiteral("Создана новая папка конфигурации: КудаНовые") + Sep());
        return true;
    } catch (const std::exception& e) {
        Log(QStringLiteral("Ошибка: ") + ErrorText(e));
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
}

void TMergeRun::MergeMaps(const QString& root) {
    const QString sourceMapCopy = TempFileName(root + paths::SourceScada() + QStringLiteral("map.conf"));
    const QString resultMap = root + paths::ResultScada() + QStringLiteral("map.conf");

    TMapMerge map;
    map.LogProc = LogProc();
    // Both the check box and the flag are needed, since the optimisation works from ValidTags. It
    // runs before the branch on chkEmptyLocal, so either way the result is made from the working
    // copy as this step leaves it.
    if (chkOptimizeRemoteMap && FValidateRemoteTags) {
        Log(QStringLiteral("Оптимизация добавляемой карты..."));
        map.lbledtMainMap = sourceMapCopy;
        map.OptimizeMap(ValidTags);
        Log(QStringLiteral("Ok"));
    } else {
        Log(QStringLiteral("Оптимизация добавляемой карты не выполняется"));
    }

    Log(QStringLiteral("Склейка карт"));
    // The gluing works on lines: a file that is no map (another root, say) could glue all the same.
    // The optimised map has just been loaded; one that was not is loaded here, after the step's line.
    if (!(chkOptimizeRemoteMap && FValidateRemoteTags))
        LoadMapDocument(sourceMapCopy);
    // With an empty destination there is nothing to glue into: the source map becomes the result
    // as a whole and no view is asked for.
    if (chkEmptyLocal) {
        CopyFileReplacing(sourceMapCopy, resultMap);
    } else {
        map.lbledtMainMap = resultMap;
        map.lbledtSecondMap = sourceMapCopy;
        const QList<TMapViewEntry> entries = map.LoadMap();
        TMapViewChoice choice;
        // The first view is preselected; -1 stands for no selection when the list is empty.
        choice.Index = entries.isEmpty() ? -1 : 0;
        // Handed to the dialog as a callback: an empty string means the maps were glued, any other
        // text is the reason they were not. Only EMergeError becomes text; other exceptions, such
        // as running out of memory, go on up to btnCheckClick.
        const auto glue = [&map, &entries](const TMapViewChoice& chosen) -> QString {
            try {
                map.btnMergeClick(entries, chosen);
                return QString();
            } catch (const EMergeError& e) {
                return e.Message();
            }
        };
        // A cancelled choice is thrown like an error, so the run ends through the same catch and
        // is logged as failed.
        if (!FUi.ChooseMapView(entries, choice, glue))
            throw EMergeError(QStringLiteral("Прервано пользователем"));
    }
    // Both branches put the source map into the result, so the default SourceMerged = true fits,
    // and a later failure names both inputs.
    NoteResultFile(resultMap);
    Log(QStringLiteral("Ok"));
}

// Every settings file of the result, the ones copied from the destination unchanged too, must load
// before success is reported. One that does not is named with the inputs it came from.
void TMergeRun::VerifyResults(const QString& root) {
    const struct {
        QString Result, Dest, Source;
    } folders[] = {{paths::ResultScada(), paths::DestScada(), paths::SourceScada()},
                   {paths::ResultServer(), paths::DestServer(), paths::SourceServer()}};
    const QStringList names = {QStringLiteral("map.conf"), QStringLiteral("opcclient.conf"),
                               QStringLiteral("hwlayer.conf"), QStringLiteral("virm2m.conf"),
                               QStringLiteral("iprslayer.conf")};
    for (const auto& folder : folders)
        for (const QString& name : names) {
            // The notes are looked up by the exact string, so whoever calls NoteResultFile must
            // build the path in the same way: root, result folder, name.
            const QString file = root + folder.Result + name;
            const bool written = FWrittenResults.contains(file);
            // A file is passed over only when this run did not note it and it is not on disk. A
            // noted file goes to its loader even if it has vanished.
            if (!written && !QFileInfo(file).isFile())
                continue;
            try {
                CheckSettingsFileLoads(file);
            } catch (const EMergeError& e) {
                QStringList inputs = {root + folder.Dest + name};
                // value() gives false for a file that was never noted as well as for one noted
                // with SourceMerged = false. Both then name the destination's file alone, while a
                // glued map.conf names the destination's and the source's.
                if (FWrittenResults.value(file))
                    inputs.append(root + folder.Source + name);
                throw EMergeError(QStringLiteral("Результат не прошёл проверку (получен из %1): %2")
                                      .arg(inputs.join(QStringLiteral(" и ")), e.Message()));
            }
        }
}
