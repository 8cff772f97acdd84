#include "gui/main_window.h"

#include "common/settings_root.h"
#include "common/workspace.h"
#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "record/plan_file.h"
#include "run/empty_destination.h"
#include "ui_main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>

#include <algorithm>

QStringList MissingAnswers(const TRunRecord& record) {
    if (record.Outcome == u"success")
        return {};
    // The last dialog shown is the one a "Прервано пользователем" came from: it gave no answer.
    const bool aborted = record.Error == u"Прервано пользователем";
    const bool controllersShown = record.ControllerDialogShown > 0;
    const struct {
        QString Title;
        bool Shown;
        bool Answered;
    } dialogs[] = {
        {QStringLiteral("OPC-сервера в SCADA [ОТКУДА]"), record.OpcDialogShown,
         !(aborted && !controllersShown && !record.MapDialogShown)},
        {QStringLiteral("Имена контроллеров в адресном пространстве ОРС-серверов"), controllersShown,
         !(aborted && !record.MapDialogShown)},
        {QStringLiteral("Склейка карт"), record.MapDialogShown, record.MapChosen.has_value()},
    };
    QStringList missing;
    for (const auto& dialog : dialogs)
        if (!dialog.Shown || !dialog.Answered)
            missing << QStringLiteral("- «%1»: %2").arg(dialog.Title, dialog.Shown ? QStringLiteral("окно прервано")
                                                                                 : QStringLiteral("окно не показывалось"));
    return missing;
}

TMainWindow::TMainWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainWindow>()) {
    ui->setupUi(this);
    UseFormFont(this);
    connect(ui->runButton, &QPushButton::clicked, this, &TMainWindow::RunMerge);
    connect(ui->chooseRootButton, &QPushButton::clicked, this, &TMainWindow::ChooseRoot);
    connect(ui->createFoldersButton, &QPushButton::clicked, this, &TMainWindow::CreateFolders);
    FSaveProtocol = new QAction(QStringLiteral("Сохранить протокол..."), this);
    FSaveProtocol->setShortcut(QKeySequence::Save);
    addAction(FSaveProtocol);
    connect(FSaveProtocol, &QAction::triggered, this, &TMainWindow::SaveProtocol);
    connect(ui->saveProtocolButton, &QPushButton::clicked, FSaveProtocol, &QAction::trigger);
    FProtocol = std::make_unique<TProtocolPane>(
        TProtocolWidgets{ui->protocolView, ui->stepLabel, ui->busyBar, ui->warningKindBox, ui->warningsLabel,
                         ui->previousWarningButton, ui->nextWarningButton},
        FSaveProtocol);
    FResult = std::make_unique<TResultPanel>(
        TResultWidgets{ui->resultPanel, ui->resultPathLabel, ui->summaryLabel, ui->openResultButton});
    FBridge = std::make_unique<TRunBridge>(this, *FProtocol);
    connect(ui->savePlanButton, &QPushButton::clicked, this, &TMainWindow::SavePlan);

    AddButtonAction(QStringLiteral("Справка"), QKeySequence::HelpContents, ui->helpButton,
                    QStringLiteral("Руководство пользователя (F1)"), [this] { ShowHelp(); });
    AddButtonAction(QStringLiteral("Следующее предупреждение"), QKeySequence::FindNext, ui->nextWarningButton,
                    QStringLiteral("Следующая строка «Внимание» (F3)"), [this] { FProtocol->JumpToWarning(true); });
    AddButtonAction(QStringLiteral("Предыдущее предупреждение"), QKeySequence::FindPrevious, ui->previousWarningButton,
                    QStringLiteral("Предыдущая строка «Внимание» (Shift+F3)"), [this] { FProtocol->JumpToWarning(false); });
    connect(ui->openResultButton, &QPushButton::clicked, this, &TMainWindow::OpenResultFolder);
    // The panel tells about the run on the root it ran on; another root makes it stale.
    connect(ui->rootEdit, &QLineEdit::textEdited, this, &TMainWindow::ClearRunEnd);
    // The buttons keep the width they were designed with, or their text's where a font is wider.
    for (QPushButton* button : {ui->createFoldersButton, ui->runButton, ui->saveProtocolButton}) {
        const int width = std::max(button->minimumWidth(), button->sizeHint().width());
        button->setMinimumWidth(width);
        button->setMaximumWidth(std::max(button->maximumWidth(), width));
    }
    SetUpWindow();
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::SetDialogs(TControllerDialog* controllers, TServerDialog* servers, TMapDialog* map) {
    FBridge->SetDialogs(controllers, servers, map);
}

QSize DefaultWindowSize(const QSize& designed, int protocolHeight, int lineSpacing, const QRect& available) {
    constexpr int kLines = 40;
    constexpr int kWidth = 1200;  // long protocol lines beside the result panel
    constexpr int kFrame = 40;    // the title bar and the frame the window manager adds
    const int height = designed.height() - protocolHeight + kLines * lineSpacing + lineSpacing / 2;
    const QSize wanted(std::max(designed.width(), kWidth), std::max(designed.height(), height));
    return wanted.boundedTo(QSize(available.width() - kFrame, available.height() - kFrame)).expandedTo(QSize(0, 0));
}

QString InitialSettingsRoot(const QString& programFolder, const QString& documentsFolder) {
    const QString beside = programFolder + QStringLiteral("/Настройки");
    const QString root = QFileInfo(beside).isDir() || documentsFolder.isEmpty()
                             ? beside
                             : documentsFolder + QStringLiteral("/Настройки");
    return QDir::toNativeSeparators(QDir::cleanPath(root) + u'/');
}

// A window-wide shortcut and the button that does the same, with the shortcut named in its tip.
void TMainWindow::AddButtonAction(const QString& text, QKeySequence::StandardKey key, QPushButton* button,
                                  const QString& tip, const std::function<void()>& act) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    addAction(action);
    connect(action, &QAction::triggered, this, act);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    button->setToolTip(tip);
}

void TMainWindow::SetUpWindow() {
    ui->rootEdit->setText(InitialSettingsRoot(QCoreApplication::applicationDirPath(),
                                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        if (QLayout* form = layout())
            form->activate();
        const QSize wanted = DefaultWindowSize(size(), ui->protocolView->viewport()->height(),
                                               ui->protocolView->fontMetrics().lineSpacing(), available);
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, wanted, available));
    }
}

void TMainWindow::FocusRoot() {
    ui->rootEdit->setFocus();
}

void TMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FocusRoot();
}

void TMainWindow::keyPressEvent(QKeyEvent* event) {
    // "Выполнить" is the default button: Enter that no child took (the root box, a check box,
    // a button, the read-only protocol) runs, as it would in a dialog.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        ui->runButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // A run writes into the result folder step by step; it is not cut off in the middle.
    if (FRunning)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

QString TMainWindow::FixedRoot() {
    const QString root = FixRoot(ui->rootEdit->text());
    if (const QString shown = ShownPath(root); shown != ui->rootEdit->text())
        ui->rootEdit->setText(shown);
    return root;
}

void TMainWindow::SetBusy(bool busy) {
    FRunning = busy;
    FProtocol->SetRunning(busy);
    ui->runButton->setEnabled(!busy);
    ui->createFoldersButton->setEnabled(!busy);
    ui->saveProtocolButton->setEnabled(!busy);
    FSaveProtocol->setEnabled(!busy);
    ui->savePlanButton->setEnabled(!busy && FBridge->Record());
}

void TMainWindow::RunMerge() {
    // Log lets events through during a run, so a second press may arrive here.
    if (FRunning)
        return;
    // Disabling the pressed button moves the focus away; it comes back once the run is over,
    // so that the next run can be started from the keyboard again.
    const QPointer<QWidget> focused = focusWidget();
    const QString root = FixedRoot();
    TMergeOptions options;
    options.EmptyDestination = ui->emptyDestinationCheck->isChecked();
    options.OptimizeMap = ui->optimizeMapCheck->isChecked();
    // An earlier result may hold changes made by hand: it goes to the trash, not away.
    options.TrashOldResult = true;
    if (options.EmptyDestination && !ConfirmEmptyDestination(root))
        return;
    SetBusy(true);
    FResult->Hide();
    FRunStarted = QDateTime::currentDateTime();
    FProtocolOfRun = true;
    const TRunBridge::TOutcome outcome = FBridge->Run(root, options);
    SetBusy(false);
    ShowRunEnd(outcome.Success, outcome.Summary);
    if (focused && focused->isEnabled())
        focused->setFocus();
}

QString NearestExistingFolder(const QString& typed) {
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(typed.trimmed()));
    if (folder.isEmpty() || folder == u'.')
        return QDir::currentPath();
    for (;;) {
        if (QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
        const QString parent = QFileInfo(folder).path();
        if (parent == folder || parent.isEmpty())
            return QDir::currentPath();
        folder = parent;
    }
}

QString WithSuffix(const QString& file, const QString& suffix) {
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty())
        return file;
    return file.endsWith(u'.') ? file + suffix : file + u'.' + suffix;
}

bool TMainWindow::ConfirmEmptyDestination(const QString& root) {
    const QString dest = SideTitle(TSide::Destination);
    QString text = QStringLiteral("Перенести настройки в пустую SCADA: файлы настроек в папке %1 (%2) будут заменены пустыми.")
                       .arg(dest, ShownPath(TWorkspace(root).Folder(TSide::Destination)));
    QStringList backups;
    try {
        backups = PlannedBackups(TWorkspace(root));
    } catch (const EMergeError&) {
        // Which files would be kept is only told; the run itself says what fails.
    }
    if (backups.isEmpty()) {
        text += QStringLiteral("\n\nНастроек, которые нужно сохранить, там сейчас нет.");
    } else {
        text += QStringLiteral("\n\nПрежние файлы сохранятся рядом как копии:");
        for (const QString& backup : std::as_const(backups))
            text += QStringLiteral("\n") + ShownPath(backup);
    }
    text += QStringLiteral("\n\nПродолжить?");
    return AskNoByDefault(this, QMessageBox::Question, text, QStringLiteral("emptyDestinationQuestion"));
}

void TMainWindow::ShowRunEnd(bool success, const std::optional<TRunSummary>& summary) {
    FProtocol->ShowWarnings(FBridge->Record());
    FResult->Show(success, FBridge->Record(), summary, ui->rootEdit->text());
    // The panel narrows the protocol, whose lines may wrap anew: its end, where the outcome is,
    // stays in sight.
    FProtocol->ScrollToEndLater();
}

void TMainWindow::ClearRunEnd() {
    FResult->Clear();
}

void TMainWindow::OpenResultFolder() {
    const QString folder = FResult->ResultFolder();
    if (folder.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        FBridge->ShowError(QStringLiteral("Не удалось открыть папку: ") + ShownPath(folder));
}

void TMainWindow::ShowHelp() {
    ShowGuide(this);
}

void TMainWindow::ChooseRoot() {
    // A root that does not exist yet is picked from its nearest existing parent.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с настройками"),
                                                             NearestExistingFolder(ui->rootEdit->text()),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        ui->rootEdit->setText(QDir::toNativeSeparators(folder));
        ClearRunEnd();
    }
}

void TMainWindow::CreateFolders() {
    if (FRunning)
        return;
    const QString root = FixedRoot();
    FProtocol->Clear();
    FProtocolOfRun = false;
    try {
        CreateFolderSkeleton(root, [this](const QString& line) { FBridge->Log(line); });
    } catch (const EMergeError& e) {
        FBridge->ShowError(e.Message());
    }
}

void TMainWindow::SavePlan() {
    if (FRunning || !FBridge->Record())
        return;
    // A plan made of a run that stopped on the way would answer what was never asked as if it had
    // been: the person learns which answers it lacks first.
    if (const QStringList missing = MissingAnswers(*FBridge->Record()); !missing.isEmpty()) {
        if (!AskNoByDefault(this, QMessageBox::Warning,
                            QStringLiteral("Последний запуск не дошёл до конца. В плане не будет ответов:\n") +
                                missing.join(u'\n') +
                                QStringLiteral("\n\nПакетная программа ответит на них по умолчанию. Сохранить план?"),
                            QStringLiteral("incompletePlanQuestion")))
            return;
    }
    const QString file = WithSuffix(
        QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить ответы как план"),
                                     ProposedFile(QStringLiteral("План %1.json")),
                                     QStringLiteral("План (*.json);;Все файлы (*)")),
        QStringLiteral("json"));
    if (file.isEmpty())
        return;
    try {
        SavePlanFile(PlanFromRecord(*FBridge->Record()), file);
    } catch (const EMergeError& e) {
        FBridge->ShowError(e.Message());
    }
}

IRunUi& TMainWindow::RunUi() {
    return *FBridge;
}

void TMainWindow::SetStepDelay(int milliseconds) {
    FProtocol->SetStepDelay(milliseconds);
}

QString TMainWindow::ProposedFile(const QString& pattern) const {
    const QString root = QDir::fromNativeSeparators(ui->rootEdit->text().trimmed());
    const QString name = pattern.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    return root.isEmpty() ? name : QDir(root).filePath(name);
}

void TMainWindow::SaveProtocol() {
    if (FRunning)
        return;
    const QString file = WithSuffix(
        QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить протокол"),
                                     ProposedFile(QStringLiteral("Протокол %1.txt")),
                                     QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)")),
        QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    // The mark and CR LF let Windows' Notepad show it right.
    const QStringList lines = SavedProtocol();
    try {
        TTextWriter out(file, TTextFormat{TEncoding::Utf8, true});
        out.Write(JoinLines(lines));
        out.Commit();
    } catch (const EMergeError& e) {
        FBridge->ShowError(QStringLiteral("Протокол не сохранён: ") + e.Message());
    }
}

QStringList TMainWindow::SavedProtocol() const {
    const QStringList protocol = FProtocol->Lines();
    const std::optional<TRunRecord>& record = FBridge->Record();
    if (!FProtocolOfRun || !record)
        return protocol;
    // A commissioning record: when, with which program, on what and how; then the protocol line
    // for line as the window shows it; then the run's end as the panel under it tells it.
    const auto yesNo = [](bool yes) { return yes ? QStringLiteral("да") : QStringLiteral("нет"); };
    QStringList lines = {ApplicationTitle() + QStringLiteral(": протокол"),
                         QStringLiteral("Дата и время запуска: ") + FRunStarted.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         QStringLiteral("Программа: luvert-merge ") + QStringLiteral(LUVERT_VERSION),
                         QStringLiteral("Папка с настройками: ") + ShownPath(record->Root),
                         QStringLiteral("Оптимизировать карту [ОТКУДА] перед добавлением: ") + yesNo(record->OptimizeMap),
                         QStringLiteral("Перенести настройки в пустую SCADA: ") + yesNo(record->EmptyDestination)};
    if (record->MapChosen && record->MapChosen->Index >= 0 && record->MapChosen->Index < record->MapViews.size()) {
        const TMapViewEntry& view = record->MapViews[record->MapChosen->Index];
        lines << QStringLiteral("Вид для склейки: %1 (id %2), подвид: %3")
                     .arg(view.Path, view.ID, yesNo(record->MapChosen->AddSubView));
    }
    lines << QString() << protocol << QString() << QStringLiteral("Итог:");
    lines << FResult->Told(record->Outcome == u"success");
    lines << QStringLiteral("Предупреждений «Внимание»: %1").arg(record->WarningLines.size());
    return lines;
}
