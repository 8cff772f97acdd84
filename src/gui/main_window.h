#pragma once

#include "common/run_ui.h"
#include "gui/protocol_pane.h"
#include "gui/result_panel.h"
#include "gui/run_bridge.h"
#include "record/run_record.h"

#include <QDateTime>
#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TMainWindow;
}
class TControllerDialog;
class TServerDialog;
class TMapDialog;
class QAction;
class QPushButton;

// The settings root the window starts with: the folder "Настройки" beside the program, or, when
// there is none (an installed program), "Настройки" in the person's documents folder.
QString InitialSettingsRoot(const QString& programFolder, const QString& documentsFolder);
// The window's first size: about forty protocol lines (from a form of the designed size whose
// protocol is protocolHeight high) and room for long lines beside the result panel, within the
// screen's available area. The result panel stands beside the protocol and costs none of its lines.
QSize DefaultWindowSize(const QSize& designed, int protocolHeight, int lineSpacing, const QRect& available);
// Where the folder dialog starts for a typed root: the root, or its nearest parent that exists.
QString NearestExistingFolder(const QString& typed);
// A file name picked without a suffix gets the given one ("txt", "json").
QString WithSuffix(const QString& file, const QString& suffix);
// The dialogs whose answers a plan made of this record would lack, one line each; empty after a
// run that ended with success.
QStringList MissingAnswers(const TRunRecord& record);

// The main window: settings root, the two options, the protocol. It is the run's face: every
// question and dialog of a run is shown over it (its TRunBridge carries them), the merge itself
// lives in TMergeRun.
class TMainWindow : public QWidget {
    Q_OBJECT

public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The three dialogs, created at start-up after this window and kept until the end.
    void SetDialogs(TControllerDialog* controllers, TServerDialog* servers, TMapDialog* map);

    // The run's side of the window: its protocol lines, questions and dialogs, as a run reaches
    // them from its own thread or from this one.
    IRunUi& RunUi();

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
    void SetBusy(bool busy);
    // Asked before a run into an empty SCADA: it rewrites "Куда", keeping the backups it names.
    bool ConfirmEmptyDestination(const QString& root);
    // Under the protocol: the warnings and, after success, the result and what the merge did.
    void ShowRunEnd(bool success, const std::optional<TRunSummary>& summary);
    void ClearRunEnd();
    // A file in the settings root named by pattern with the date and time for %1.
    QString ProposedFile(const QString& pattern) const;
    // What "Сохранить протокол..." writes: after a run, a header, the protocol and the run's end.
    QStringList SavedProtocol() const;

    std::unique_ptr<Ui::TMainWindow> ui;
    QAction* FSaveProtocol = nullptr;  // the button, the protocol's menu and Ctrl+S
    std::unique_ptr<TProtocolPane> FProtocol;
    std::unique_ptr<TResultPanel> FResult;
    std::unique_ptr<TRunBridge> FBridge;
    bool FRunning = false;
    QDateTime FRunStarted;
    bool FProtocolOfRun = false;  // the protocol shows a run (not the folders "Создать каталоги" made)
};
