#pragma once

#include "record/run_record.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QWidget;

// The main window's widgets the protocol pane works with.
struct TProtocolWidgets {
    QPlainTextEdit* View = nullptr;
    // Beside the window's lower buttons: the step a run works on and its busy bar.
    QLabel* StepLabel = nullptr;
    QWidget* BusyBar = nullptr;
    // Under the protocol: the last run's warnings, their kinds and the way through them.
    QComboBox* WarningKindBox = nullptr;
    QLabel* WarningsLabel = nullptr;
    QPushButton* PreviousWarning = nullptr;
    QPushButton* NextWarning = nullptr;
};

// The protocol of the main window: its lines as they come, the step a run works on (shown with a
// busy bar once it takes longer than a delay) and the way through the last run's "Внимание" lines.
class TProtocolPane : public QObject {
public:
    // save is the window's "Сохранить протокол...", offered in the protocol's menu too.
    TProtocolPane(const TProtocolWidgets& widgets, QAction* save);

    void Clear();
    void Append(const QStringList& lines);
    QStringList Lines() const;
    // Once the layout has settled: the protocol's end, where a run's outcome is, in sight.
    void ScrollToEndLater();

    // Whether a run is on: a step resumes after a pause only then, the warnings wait till it ends.
    void SetRunning(bool running);
    // A step that starts before the run's first line.
    void StartStep(const QString& step);
    // A run's line: the step it names starts ("Ok" and empty lines go on with the last one).
    void StepLine(const QString& text);
    void StopStep();
    // While the person reads or answers, nothing is "working".
    void PauseStep(bool paused);
    void SetStepDelay(int milliseconds);

    // The warnings of a run that ended, with the kinds to choose among.
    void ShowWarnings(const std::optional<TRunRecord>& record);
    // Selects the next (or previous) line beginning "Внимание: " of the kind chosen, round the
    // end, and says which one of how many it is.
    void JumpToWarning(bool forward);

private:
    void ShowStep(bool shown);
    void ShowMenu(const QPoint& pos);
    // The warnings of the chosen kind: "n из N" when at (1-based) is given, their number otherwise.
    void CountWarnings(int at = 0);
    bool IsChosenWarning(const QString& line) const;

    TProtocolWidgets ui;
    QAction* FSave;
    bool FEmpty = false;  // after a clear the first line goes into the empty first block
    bool FRunning = false;
    QTimer FStepTimer;
    QString FStep;
    int FStepDelay = 500;
    QStringList FWarningLines;              // the last run's
    QHash<QString, QString> FWarningKinds;  // their kinds
};

// A step paused for as long as it lives.
class TStepPause {
public:
    explicit TStepPause(TProtocolPane& protocol) : FProtocol(protocol) { FProtocol.PauseStep(true); }
    ~TStepPause() { FProtocol.PauseStep(false); }
    TStepPause(const TStepPause&) = delete;
    TStepPause& operator=(const TStepPause&) = delete;

private:
    TProtocolPane& FProtocol;
};
