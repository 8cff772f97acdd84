#pragma once

#include "common/merge_options.h"
#include "common/run_ui.h"
#include "record/plan_file.h"
#include "record/run_record.h"
#include "record/run_summary.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;
class TControllerDialog;
class TMapDialog;
class TProtocolPane;
class TServerDialog;

// What the answer of an input box is for, shown above its prompt; empty when it needs no words.
QString InputPurpose(const QString& caption);
// The line a dialog shows when its rows start from the answers of an earlier run.
QString RememberedNote();

// The desktop's side of a run. The merge works on a thread of its own, so that the window repaints
// and shows a long step while it works; every line, question and dialog it asks for is carried to
// the window's thread and shown there, with the real dialogs, over the window.
//
// "Назад" in a dialog restarts the run from the inputs: what was answered before the dialog gone
// back to is answered again the same way without being shown, that dialog and the later ones are
// shown with the answers they had. Each dialog starts from the answers of the last run on its
// root, where they still apply.
class TRunBridge : public IRunUi {
public:
    // window: the parent of every box and dialog and the thread they are shown on.
    TRunBridge(QWidget* window, TProtocolPane& protocol);

    // The three dialogs, created at start-up after the window and kept until the end.
    void SetDialogs(TControllerDialog* controllers, TServerDialog* servers, TMapDialog* map);

    struct TOutcome {
        bool Success = false;
        std::optional<TRunSummary> Summary;  // after success
    };
    // Runs the merge on root, again after each "Назад", and keeps the answers it was given.
    TOutcome Run(const QString& root, const TMergeOptions& options);
    // The last run's record; a run that never started has none.
    const std::optional<TRunRecord>& Record() const { return FRun.Record(); }

    // IRunUi
    void Log(const QString& text) override;
    bool Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) override;
    QString InputText(const QString& caption, const QString& prompt, const QString& defaultText) override;
    void ShowError(const QString& text) override;
    bool SelectOpcServers(QList<TOpcServerRow>& rows) override;
    bool EditControllerSelection(TControllerChoice& choice) override;
    bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                       const std::function<QString(const TMapViewChoice&)>& glue,
                       const std::function<TViewDrawing(int)>& preview) override;

private:
    enum TDialog { NoDialog = 0, OpcDialog = 1, ControllerDialog = 2, MapDialog = 3 };
    // What the attempts of one run were answered: the next attempt after "Назад" starts from it.
    struct TAttemptAnswers {
        QList<QPair<QString, QString>> Questions;  // the question's kind and subject, the answer
        std::optional<QList<TOpcServerRow>> Servers;
        std::optional<TControllerChoice> Controllers;
        std::optional<TMapViewChoice> Map;
    };
    // Shows the lines the run's thread wrote since the last time, all at once.
    void ShowPendingLines();
    std::optional<QString> Replayed(const QString& key) const;
    void Answered(const QString& key, const QString& answer);

    QWidget* FWindow;
    TProtocolPane& FProtocol;
    // Lines of the run's thread not shown yet: a burst of them (hundreds of renames) is shown in
    // one go, and the run's thread never waits for the window to show a line.
    QMutex FPendingMutex;
    QStringList FPendingLines;
    TRecordedRun FRun;
    TControllerDialog* FControllerDialog = nullptr;
    TServerDialog* FServerDialog = nullptr;
    TMapDialog* FMapDialog = nullptr;
    // The answers remembered for the run's root, and whether the controller dialog took some.
    std::optional<TPlan> FRemembered;
    std::optional<bool> FControllersRemembered;
    TAttemptAnswers FAnswers;
    TDialog FBackTo = NoDialog;    // set by "Назад": the dialog the next attempt shows again
    TDialog FReplayTo = NoDialog;  // this attempt's: answers before it come from FAnswers
    bool FReplaying = false;       // answering from FAnswers until that dialog
    bool FPassedServers = false;   // the dialogs this attempt has passed
    bool FPassedControllers = false;
    bool FEmptyDestinationRun = false;
};
