#pragma once

#include "run_ui.h"
#include "working_copies.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The fixed relative folders of a settings root (with the native separator).
namespace paths {
QString DestScada();    // "Куда\Scada\Settings\"
QString DestServer();   // "Куда\Server\Settings\"
QString SourceScada();  // "Откуда\Scada\Settings\"
QString SourceServer(); // "Откуда\Server\Settings\"
QString Dest();         // "Куда\"
QString Result();       // "КудаНовые\"
QString ResultScada();  // "КудаНовые\Scada\Settings\"
QString ResultServer(); // "КудаНовые\Server\Settings\"
QStringList InputFolders();  // the four input folders in their fixed order
}  // namespace paths

// A non-empty root that does not end in a separator gets one.
QString FixRoot(const QString& root);

// Creates the four input folders below the root (the button "Создать каталоги").
// The root must already be fixed. Throws EMergeError when a folder cannot be made.
void CreateFolderSkeleton(const QString& root, const TLogProc& Log);

// One merge run and the state its steps share. The main window and the batch program own one.
class TMergeRun {
public:
    explicit TMergeRun(IRunUi& ui) : FUi(ui) {}

    // The two check boxes of the main window, read when a step needs them.
    bool chkEmptyLocal = false;
    bool chkOptimizeRemoteMap = true;

    // State shared by the steps of a run.
    bool FIgnoreGLORIP = false;
    bool FRemoteUseLocalHost = false;
    bool FValidateRemoteTags = false;
    QStringList ValidTags;

    // The run driver behind "Выполнить". FolderName is the fixed root. The protocol must be
    // cleared by the caller. Returns true when the run ended with "Успешно завершено".
    bool btnCheckClick(const QString& FolderName);

    void Log(const QString& asMsg) { FUi.Log(asMsg); }
    TLogProc LogProc() { return [this](const QString& s) { FUi.Log(s); }; }
    void ApplyChanges(const QString& FileName, const TChanges& Changes);
    IRunUi& Ui() { return FUi; }

    // The steps of a run, in their order.
    void CheckSettings(const QString& FolderName);
    void ScanScadaSettings(const QString& FolderName);
    void ScanServerSettings(const QString& FolderName);

    // A result file that this run wrote. Before success every settings file of the result is
    // checked with its loader; a written one is named with both inputs when it fails.
    // SourceMerged: the source's file of that name went into it (not only a host rewrite).
    void NoteResultFile(const QString& fileName, bool SourceMerged = true) {
        FWrittenResults[fileName] = FWrittenResults.value(fileName) || SourceMerged;
    }

private:
    void WriteEmptyDestination(const QString& FolderName);
    void WriteTemplate(const QString& resource, const QString& fileName, const QString& mapId = {});
    void MergeMaps(const QString& FolderName);
    void VerifyResults(const QString& FolderName);

    IRunUi& FUi;
    QHash<QString, bool> FWrittenResults;  // file: whether the source went into it
};
