#include "run/merge_run.h"

#include "common/file_ops.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "map_merge/map_merge.h"
#include "scada_merge/scan_scada_settings.h"
#include "server_merge/server_merge.h"

#include <QFileInfo>
#include <QUuid>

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

QString NewGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void TMergeRun::Note(const TWrittenFiles& Files) {
    Findings.Written << Files;
    for (const TWrittenFile& file : Files)
        FWrittenResults[file.FileName] = FWrittenResults.value(file.FileName) || file.SourceMerged;
}

bool TMergeRun::btnCheckClick(const QString& FolderName) {
    const QString root = FolderName;
    FWrittenResults.clear();
    Findings = {};
    if (chkEmptyLocal)
        Findings.EmptyMapID = EmptyMapID.isEmpty() ? NewGuid() : EmptyMapID;
    bool FIgnoreGLORIP = false;
    try {
        FIgnoreGLORIP = CheckSettings(root, chkEmptyLocal, FUi, Findings.EmptyMapID);
        Findings.FIgnoreGLORIP = FIgnoreGLORIP;
    } catch (const std::exception& e) {
        Findings.Error = ErrorText(e);
        Log(QStringLiteral("Ошибка - ") + Findings.Error);
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
    try {
        // The SCADA side finds whether the source reads from its own OPC server and which of the
        // source map's tags to keep; the server side narrows those to the devices carried over.
        ScanScadaSettings(root, chkEmptyLocal, FUi, Findings.Scada);
        const TScadaScan& scada = Findings.Scada;
        Note(scada.Written);
        const bool FRemoteUseLocalHost = scada.FRemoteUseLocalHost;
        Findings.FRemoteUseLocalHost = FRemoteUseLocalHost;
        TValidTags tags = scada.Tags;
        if (FRemoteUseLocalHost) {
            Findings.Server.emplace();
            ScanServerSettings(root, FIgnoreGLORIP, tags, FUi, *Findings.Server);
            Note(Findings.Server->Written);
            tags = Findings.Server->Tags;
        }
        Findings.Map = MergeMaps(root, chkOptimizeRemoteMap, chkEmptyLocal, tags, FUi);
        Note(Findings.Map.Written);

        Log(QStringLiteral("Удаление tmp-файлов..."));
        DeleteFileIfExists(TempFileName(root + paths::SourceScada() + QStringLiteral("map.conf")));
        Log(QStringLiteral("Ok"));

        VerifyResults(root);
        Log(QString());
        Log(QStringLiteral("Успешно завершено"));
        Log(QStringLiteral("Создана новая папка конфигурации: ") + ShownPath(paths::Result()));
        return true;
    } catch (const std::exception& e) {
        Findings.Error = ErrorText(e);
        Log(QStringLiteral("Ошибка: ") + Findings.Error);
        Log(QStringLiteral("Завершено с ошибкой"));
        return false;
    }
}

TMapFindings MergeMaps(const QString& root, bool chkOptimizeRemoteMap, bool chkEmptyLocal, const TValidTags& Tags,
                       IRunUi& Ui) {
    TMapFindings found;
    const QString sourceMapCopy = TempFileName(root + paths::SourceScada() + QStringLiteral("map.conf"));
    const QString resultMap = root + paths::ResultScada() + QStringLiteral("map.conf");
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    const bool optimize = chkOptimizeRemoteMap && Tags.FValidateRemoteTags;

    TMapMerge map;
    map.LogProc = Log;
    if (optimize) {
        Log(QStringLiteral("Оптимизация добавляемой карты..."));
        map.lbledtMainMap = sourceMapCopy;
        map.OptimizeMap(Tags.ValidTags);
        found.RemovedViews = map.RemovedViews;
        Log(QStringLiteral("Ok"));
    } else {
        Log(QStringLiteral("Оптимизация добавляемой карты не выполняется"));
    }

    Log(QStringLiteral("Склейка карт"));
    // The gluing works on lines: a file that is no map (another root, say) could glue all the same.
    // The optimised map has just been loaded; one that was not is loaded here, after the step's line.
    if (!optimize)
        LoadMapDocument(sourceMapCopy);
    if (chkEmptyLocal) {
        CopyFileReplacing(sourceMapCopy, resultMap);
    } else {
        map.lbledtMainMap = resultMap;
        map.lbledtSecondMap = sourceMapCopy;
        const QList<TMapViewEntry> entries = map.LoadMap();
        TMapViewChoice choice;
        choice.Index = entries.isEmpty() ? -1 : 0;
        const auto glue = [&map, &entries](const TMapViewChoice& chosen) -> QString {
            try {
                map.btnMergeClick(entries, chosen);
                return QString();
            } catch (const EMergeError& e) {
                return e.Message();
            }
        };
        const auto preview = [&map](int index) { return map.ViewDrawing(index); };
        const bool chosen = Ui.ChooseMapView(entries, choice, glue, preview);
        found.Warnings = map.Warnings;
        if (!chosen)
            throw EMergeError(QStringLiteral("Прервано пользователем"));
    }
    Log(QStringLiteral("Ok"));
    found.Written = {TWrittenFile{resultMap}};
    return found;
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
            const QString file = root + folder.Result + name;
            const bool written = FWrittenResults.contains(file);
            if (!written && !QFileInfo(file).isFile())
                continue;
            try {
                CheckSettingsFileLoads(file);
            } catch (const EMergeError& e) {
                QStringList inputs = {ShownPath(root + folder.Dest + name)};
                if (FWrittenResults.value(file))
                    inputs.append(ShownPath(root + folder.Source + name));
                throw EMergeError(QStringLiteral("Результат не прошёл проверку (получен из %1): %2")
                                      .arg(inputs.join(QStringLiteral(" и ")), e.Message()));
            }
        }
}
