#pragma once

#include "common/run_ui.h"
#include "record/run_record.h"
#include "record/run_summary.h"

#include <QDateTime>
#include <QHash>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

namespace Ui {
class TMainWindow;
}
class TControllerDialog;
class TServerDialog;
class TMapDialog;
class THelpDialog;
class QAction;
class QPushButton;

// The settings root the window starts with: the folder "Настройки" beside the program, or, when
// there is none (an installed program), "Настройки" in the person's documents folder.
QString InitialSettingsRoot(const QString& programFolder, const QString& documentsFolder);
// The window's first size: about forty protocol lines (from a form of the designed size whose
// protocol is protocolHeight high) and room for long lines, within the screen's available area.
QSize DefaultWindowSize(const QSize& designed, int protocolHeight, int lineSpacing, const QRect& available);
// Where the folder dialog starts for a typed root: the root, or its nearest parent that exists.
QString NearestExistingFolder(const QString& typed);
// A file name picked without a suffix gets the given one ("txt", "json").
QString WithSuffix(const QString& file, const QString& suffix);
// After a failed run: a root folder without "Куда" and "Откуда" whose parent holds both gets a line
// naming the parent; empty otherwise.
QString RootHint(const QString& root);
// What the answer of an input box is for, shown above its prompt; empty when it needs no words.
QString InputPurpose(const QString& caption);
// The dialogs whose answers a plan made of this record would lack, one line each; empty after a
// run that ended with success.
QStringList MissingAnswers(const TRunRecord& record);

// The main window: settings root, the two options, the protocol. It is the run's face:
// every question and dialog of a run goes through it, the merge itself lives in TMergeRun.
class TMainWindow : public QWidget, public IRunUi {
    Q_OBJECT

public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The three dialogs, created at start-up after this window and kept until the end.
    void SetDialogs(TControllerDialog* controllers, TServerDialog* servers, TMapDialog* map);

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

    // The line a dialog shows when its rows start from the answers of an earlier run.
    static QString RememberedNote();
    // How long a step of a run works before the window shows its name and a busy bar.
    void SetStepDelay(int milliseconds);

public Q_SLOTS:
    void RunMerge();
    void ChooseRoot();
    void CreateFolders();
    // "Сохранить протокол...": the protocol as lines of text, UTF-8 with a byte-order mark and
    // CR LF, into a file the person picks (the settings root and the date and time are proposed).
    void SaveProtocol();
    // "Сохранить ответы как план...": the last run's answers as a plan file for the batch program.
    void SavePlan();
    // "Справка" (F1): the user guide in a window of its own.
    void ShowHelp();
    // "Открыть папку результата": the file manager at the last successful run's result.
    void OpenResultFolder();
    // Selects the next (or previous) protocol line beginning "Внимание: " of the kind chosen
    // under the protocol, round the end, and says which one of how many it is.
    void JumpToWarning(bool forward);
    void AddButtonAction(const QString& text, QKeySequence::StandardKey key, QPushButton* button, const QString& tip,
                         const std::function<void()>& act);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The initial settings root in its box, the window centred on its screen.
    void SetUpWindow();
    void FocusRoot();
    // The root as typed, with its trailing separator, written back into the edit box.
    QString FixedRoot();
    void ClearProtocol();
    void SetBusy(bool busy);
    void ShowProtocolMenu(const QPoint& pos);
    // Asked before a run into an empty SCADA: it rewrites "Куда", keeping the backups it names.
    bool ConfirmEmptyDestination(const QString& root);
    // Under the protocol: the warnings and, after success, the result and what the merge did.
    void ShowRunEnd(bool success, const std::optional<TRunSummary>& summary);
    void ClearRunEnd();
    // The warnings of the chosen kind: "n из N" when at (1-based) is given, their number otherwise.
    void CountWarnings(int at = 0);
    bool IsChosenWarning(const QString& line) const;
    // A file in the settings root named by pattern with the date and time for %1.
    QString ProposedFile(const QString& pattern) const;
    // What "Сохранить протокол..." writes: after a run, a header, the protocol and the run's end.
    QStringList SavedProtocol() const;

    std::unique_ptr<Ui::TMainWindow> ui;
    TRecordedRun FRun;
    TControllerDialog* FControllerDialog = nullptr;
    TServerDialog* FServerDialog = nullptr;
    TMapDialog* FMapDialog = nullptr;
    bool FRunning = false;
    bool FProtocolEmpty = false;  // after a clear the first line goes into the empty first block
    QAction* FSaveProtocol = nullptr;  // the button, the protocol's menu and Ctrl+S
    QString FResultFolder;  // the last successful run's result
    QHash<QString, QString> FWarningKinds;  // the last run's warning lines: their kinds
    QDateTime FRunStarted;
    // The step a run works on: its last protocol line; shown once it takes longer than FStepDelay.
    struct TStepPause;
    void StepLine(const QString& text);
    void PauseStep(bool paused);
    void ShowStep(bool shown);
    QTimer FStepTimer;
    QString FStep;
    int FStepDelay = 500;
    // The answers remembered for the run's root, and whether the controller dialog took some.
    std::optional<TPlan> FRemembered;
    std::optional<bool> FControllersRemembered;
    // "Назад": the run restarts from the inputs; what was answered before the dialog gone back
    // to is answered again the same way without being shown, that dialog and the later ones
    // are shown with the answers they had.
    enum TDialog { NoDialog = 0, OpcDialog = 1, ControllerDialog = 2, MapDialog = 3 };
    struct TAttemptAnswers {
        QList<QPair<QString, QString>> Questions;  // the question's kind and subject, the answer
        std::optional<QList<TOpcServerRow>> Servers;
        std::optional<TControllerChoice> Controllers;
        std::optional<TMapViewChoice> Map;
    };
    TAttemptAnswers FAnswers;
    TDialog FBackTo = NoDialog;    // set by "Назад": the dialog the next attempt shows again
    TDialog FReplayTo = NoDialog;  // this attempt's: answers before it come from FAnswers
    bool FReplaying = false;       // answering from FAnswers until that dialog
    bool FPassedServers = false;   // the dialogs this attempt has passed
    bool FPassedControllers = false;
    bool FEmptyDestinationRun = false;
    std::optional<QString> Replayed(const QString& key) const;
    void Answered(const QString& key, const QString& answer);
    bool FProtocolOfRun = false;  // the protocol shows a run (not the folders "Создать каталоги" made)
};
