#pragma once

#include "common/run_ui.h"
#include "record/run_record.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}
class TfrmOPCNames;
class TfrmOPCClients;
class TfrmMap;
class QAction;

// The settings root the window starts with: the folder "Настройки" beside the program, or, when
// there is none (an installed program), "Настройки" in the person's documents folder.
QString InitialSettingsRoot(const QString& programFolder, const QString& documentsFolder);

// The main window: settings root, the two options, the protocol. It is the run's face:
// every question and dialog of a run goes through it, the merge itself lives in TMergeRun.
class TForm1 : public QWidget, public IRunUi {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The three dialogs, created at start-up after this window and kept until the end.
    void SetDialogs(TfrmOPCNames* names, TfrmOPCClients* clients, TfrmMap* map);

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

public Q_SLOTS:
    void btnCheckClick();
    void btn1Click();
    void btn2Click();
    // "Сохранить протокол...": the protocol as lines of text, UTF-8 with a byte-order mark and
    // CR LF, into a file the person picks (the settings root and the date and time are proposed).
    void SaveProtocol();
    // "Сохранить ответы как план...": the last run's answers as a plan file for the batch program.
    void btnSavePlanClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // The root as typed, with its trailing separator, written back into the edit box.
    QString FixedRoot();
    void ClearProtocol();
    void SetBusy(bool busy);
    void ShowProtocolMenu(const QPoint& pos);

    std::unique_ptr<Ui::TForm1> ui;
    TRecordedRun FRun;
    TfrmOPCNames* FfrmOPCNames = nullptr;
    TfrmOPCClients* FfrmOPCClients = nullptr;
    TfrmMap* FfrmMap = nullptr;
    bool FRunning = false;
    bool FProtocolEmpty = false;  // after a clear the first line goes into the empty first block
    QAction* FSaveProtocol = nullptr;  // the button, the protocol's menu and Ctrl+S
};
