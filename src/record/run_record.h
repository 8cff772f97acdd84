#pragma once

#include "common/run_ui.h"
#include "record/plan_file.h"
#include "run/merge_run.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A question or input box of a run and the answer it got.
struct TAnsweredQuestion {
    QString Kind;      // "continueWithoutConcentrators", "ownServerHost", "input"
    QString Subject;   // the side or host a yes/no question is about
    QString Text;      // the question's text, or the input box's caption
    QString Prompt;    // input box: the prompt and the default
    QString Default;
    bool Yes = false;  // yes/no questions
    QString Answer;    // input box: the text given
};

// One pass through the map dialog's gluing: the view tried and, when it failed, the error shown.
struct TMapAttempt {
    TMapViewChoice Choice;
    QString Error;
};

// A file of the result folder after the run.
struct TResultFile {
    QString Path;  // relative to "КудаНовые", "/" between folders
    qint64 Size = 0;
    QByteArray Sha256;  // hex
    bool Merged = false;  // a step wrote it; otherwise the destination's file as copied
};

// Everything a run asked, showed and did, as one value: what the report and the saved plan are made of.
struct TRunRecord {
    QString Root;
    bool EmptyDestination = false;
    bool OptimizeMap = true;
    QString Outcome;  // "success", "error", "refused plan"
    QString Error;

    QList<TAnsweredQuestion> Questions;
    QStringList ErrorBoxes;

    bool OpcDialogShown = false;
    QList<TOpcServerRow> OpcOffered;  // as the dialog showed them
    QList<TOpcServerRow> OpcChosen;   // as it returned them

    int ControllerDialogShown = 0;          // refused selections show it again
    std::optional<TControllerChoice> ControllersOffered;   // the first showing
    std::optional<TControllerChoice> ControllersAccepted;  // as the last showing returned it

    bool MapDialogShown = false;
    QList<TMapViewEntry> MapViews;
    QList<TMapAttempt> MapAttempts;
    std::optional<TMapViewChoice> MapChosen;  // the view glued into

    QStringList WarningLines;  // every protocol line beginning "Внимание: "
    TRunFindings Findings;
    QString ResultFolder;  // "КудаНовые" of the run; empty when no run started
    // The result's files with their hashes: read only for a report (SaveReport), which is the one
    // that needs them, so that a run reads nothing back for it.
    QList<TResultFile> Files;
};

// Stands between a run and the person: forwards everything and records the questions, the dialogs
// and the warnings of the protocol.
class TRunRecorder : public IRunUi {
public:
    explicit TRunRecorder(IRunUi& ui) : FUi(ui) {}

    TRunRecord Record;

    void Log(const QString& text) override;
    bool Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) override;
    QString InputText(const QString& caption, const QString& prompt, const QString& defaultText) override;
    void ShowError(const QString& text) override;
    bool SelectOpcServers(QList<TOpcServerRow>& rows) override;
    bool EditControllerSelection(TControllerChoice& choice) override;
    // Passes the drawing on, so that the window behind the recorder draws the views.
    bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                       const std::function<QString(const TMapViewChoice&)>& glue,
                       const std::function<TViewDrawing(int)>& preview) override;

private:
    IRunUi& FUi;
};

// A merge run that keeps its record: the same driver as TMergeRun, for both programs.
class TRecordedRun {
public:
    explicit TRecordedRun(IRunUi& ui) : FRecorder(ui), FRun(FRecorder) {}

    // Runs the merge (TMergeRun::Run) and completes the record with the findings and the result files.
    bool Run(const QString& root, const TMergeOptions& options);
    // The last run's record; a run that never started has none.
    const std::optional<TRunRecord>& Record() const { return FRecord; }

private:
    TRunRecorder FRecorder;
    TMergeRun FRun;
    std::optional<TRunRecord> FRecord;
};

// The files below a result folder, sorted by path, with size and SHA-256.
QList<TResultFile> ResultFiles(const QString& resultFolder, const TWrittenFiles& written);

// The plan that answers every question and dialog as the recorded run did, naming every offered
// server and device. Replayed on the same inputs it writes the same files.
TPlan PlanFromRecord(const TRunRecord& record);
