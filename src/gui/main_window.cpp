#include "gui/main_window.h"

#include "common/settings_root.h"
#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "gui/controller_dialog.h"
#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/remembered_answers.h"
#include "gui/server_dialog.h"
#include "gui/wait_cursor.h"
#include "record/plan_file.h"
#include "record/report.h"
#include "record/run_summary.h"
#include "run/settings_check.h"
#include "ui_main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QBoxLayout>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace {

QMessageBox::Icon BoxIcon(TDialogIcon icon) {
    switch (icon) {
    case TDialogIcon::Question: return QMessageBox::Question;
    case TDialogIcon::Information: return QMessageBox::Information;
    case TDialogIcon::Warning: return QMessageBox::Warning;
    case TDialogIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

const QString kWarningStart = QStringLiteral("Внимание: ");
constexpr int kStepWidth = 420;  // the step's line under the protocol

// How a protocol line stands out: the warnings to check and the errors.
QTextCharFormat LineFormat(const QString& text) {
    QTextCharFormat format;
    if (text.startsWith(kWarningStart)) {
        format.setForeground(QColor(160, 82, 0));
        format.setFontWeight(QFont::Bold);
    } else if (text.startsWith(QStringLiteral("Ошибка")) || text == u"Завершено с ошибкой") {
        format.setForeground(QColor(190, 0, 0));
        format.setFontWeight(QFont::Bold);
    }
    return format;
}

// Runs f on the thread of owner: directly there, else blocking the calling thread until it is done,
// with what f threw thrown again here.
template <class F>
auto OnWindowThread(QObject* owner, F&& f) -> decltype(f()) {
    using TResult = decltype(f());
    if (QThread::currentThread() == owner->thread())
        return f();
    std::exception_ptr error;
    if constexpr (std::is_void_v<TResult>) {
        QMetaObject::invokeMethod(
            owner,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    } else {
        TResult result{};
        QMetaObject::invokeMethod(
            owner,
            [&] {
                try {
                    result = f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        return result;
    }
}

}  // namespace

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

QString InputPurpose(const QString& caption) {
    if (caption == u"IP-адрес ПК OPC-сервера [ОТКУДА]")
        return QStringLiteral("Адрес компьютера, на котором работает OPC-сервер [ОТКУДА]. Его локальный контроллер "
                              "становится в [КУДА] сетевым, и [КУДА] будет обращаться к нему по этому адресу "
                              "(он записывается в virm2m.conf). «Отмена» оставляет адрес по умолчанию.");
    return QString();
}

TMainWindow::TMainWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainWindow>()), FRun(*this) {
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
    ui->protocolView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->protocolView, &QWidget::customContextMenuRequested, this, &TMainWindow::ShowProtocolMenu);
    connect(ui->savePlanButton, &QPushButton::clicked, this, &TMainWindow::SavePlan);

    AddButtonAction(QStringLiteral("Справка"), QKeySequence::HelpContents, ui->helpButton,
                    QStringLiteral("Руководство пользователя (F1)"), [this] { ShowHelp(); });
    AddButtonAction(QStringLiteral("Следующее предупреждение"), QKeySequence::FindNext, ui->nextWarningButton,
                    QStringLiteral("Следующая строка «Внимание» (F3)"), [this] { JumpToWarning(true); });
    AddButtonAction(QStringLiteral("Предыдущее предупреждение"), QKeySequence::FindPrevious, ui->previousWarningButton,
                    QStringLiteral("Предыдущая строка «Внимание» (Shift+F3)"), [this] { JumpToWarning(false); });
    connect(ui->openResultButton, &QPushButton::clicked, this, &TMainWindow::OpenResultFolder);
    connect(ui->warningKindBox, &QComboBox::currentIndexChanged, this, [this] { CountWarnings(); });
    // The panel tells about the run on the root it ran on; another root makes it stale.
    connect(ui->rootEdit, &QLineEdit::textEdited, this, &TMainWindow::ClearRunEnd);
    ui->resultPanel->hide();
    ui->stepLabel->setMaximumWidth(kStepWidth);
    FStepTimer.setSingleShot(true);
    connect(&FStepTimer, &QTimer::timeout, this, [this] { ShowStep(true); });
    ShowStep(false);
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
    FControllerDialog = controllers;
    FServerDialog = servers;
    FMapDialog = map;
}

QSize DefaultWindowSize(const QSize& designed, int protocolHeight, int lineSpacing, const QRect& available) {
    constexpr int kLines = 40;
    constexpr int kFrame = 40;  // the title bar and the frame the window manager adds
    const int height = designed.height() - protocolHeight + kLines * lineSpacing + lineSpacing / 2;
    const QSize wanted(std::max(designed.width(), 900), std::max(designed.height(), height));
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

void TMainWindow::ClearProtocol() {
    ui->protocolView->clear();
    FProtocolEmpty = true;
}

void TMainWindow::SetBusy(bool busy) {
    FRunning = busy;
    ui->runButton->setEnabled(!busy);
    ui->createFoldersButton->setEnabled(!busy);
    ui->saveProtocolButton->setEnabled(!busy);
    FSaveProtocol->setEnabled(!busy);
    ui->savePlanButton->setEnabled(!busy && FRun.Record());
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
    ui->resultPanel->hide();
    FRunStarted = QDateTime::currentDateTime();
    FProtocolOfRun = true;
    // Each dialog starts from the answers of the last run on this root, where they still apply.
    FRemembered = remembered::Load(root);
    FControllersRemembered.reset();
    bool success = false;
    std::optional<TRunSummary> summary;
    FAnswers = {};
    FReplaying = false;
    FBackTo = NoDialog;
    FEmptyDestinationRun = options.EmptyDestination;
    // A result folder this run makes is its own: a restart after "Назад" removes it again.
    const QString resultFolder = TWorkspace(root).ResultFolder();
    const bool resultBefore = QFileInfo(resultFolder).isDir();
    for (;;) {
        FReplayTo = FBackTo;
        FBackTo = NoDialog;
        FPassedServers = false;
        FPassedControllers = false;
        const TRunCursor cursor;  // the wait cursor while a step works
        ClearProtocol();
        // The run works on a thread of its own, so that the window repaints and shows a long
        // step while it works; every line, question and dialog comes to the window's thread.
        QString crash;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                success = FRun.Run(root, options);
                // The summary reads the result map: done here, not while the window waits.
                if (success && FRun.Record())
                    summary = SummarizeRun(*FRun.Record());
            } catch (const std::exception& e) {
                crash = QString::fromUtf8(e.what());
            }
        }));
        QEventLoop loop;
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        FStep = QStringLiteral("подготовка");
        FStepTimer.start(FStepDelay);
        worker->start();
        loop.exec();
        worker->wait();
        if (!crash.isEmpty()) {
            // The driver ends every failure in the protocol itself; this only guards the window
            // against one that the protocol's own output raises.
            Log(QStringLiteral("Ошибка: ") + crash);
            Log(QStringLiteral("Завершено с ошибкой"));
        }
        FStepTimer.stop();
        ShowStep(false);
        if (FBackTo == NoDialog)
            break;
        // Back: the inputs are as they were; only what this run wrote goes before it starts again.
        FReplaying = true;
        FControllersRemembered.reset();
        if (!resultBefore && QFileInfo(resultFolder).isDir())
            QDir(resultFolder).removeRecursively();
    }
    if (FRun.Record())
        remembered::Keep(*FRun.Record());
    SetBusy(false);
    ShowRunEnd(success, summary);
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

void TMainWindow::ClearRunEnd() {
    ui->resultPanel->hide();
    FResultFolder.clear();
}

QString RootHint(const QString& root) {
    const auto holdsBoth = [](const QDir& folder) {
        return folder.exists(TWorkspace::SideFolder(TSide::Destination)) && folder.exists(TWorkspace::SideFolder(TSide::Source));
    };
    const QDir chosen(root.isEmpty() ? QStringLiteral(".") : root);
    // A folder that is not there is a typing slip, not a folder chosen one level too deep.
    if (!chosen.exists() || holdsBoth(chosen))
        return QString();
    QDir parent = chosen;
    if (!parent.cdUp() || !holdsBoth(parent))
        return QString();
    return QStringLiteral("Похоже, выбрана папка на уровень ниже: ") + ShownPath(parent.absolutePath() + u'/');
}

void TMainWindow::ShowRunEnd(bool success, const std::optional<TRunSummary>& summary) {
    const std::optional<TRunRecord>& record = FRun.Record();
    // The kinds as the steps told them, in the order they first appear.
    FWarningKinds.clear();
    QStringList kinds;
    QHash<QString, int> counts;
    if (record)
        for (const TWarning& w : RunWarnings(*record)) {
            FWarningKinds.insert(w.Text, w.Kind);
            if (counts[w.Kind]++ == 0)
                kinds << w.Kind;
        }
    {
        const QSignalBlocker quiet(ui->warningKindBox);
        ui->warningKindBox->clear();
        ui->warningKindBox->addItem(QStringLiteral("все виды"), QString());
        for (const QString& kind : std::as_const(kinds))
            ui->warningKindBox->addItem(QStringLiteral("%1 (%2)").arg(WarningKindTitle(kind)).arg(counts.value(kind)), kind);
    }
    // Grouping helps only where there is more than one kind.
    ui->warningKindBox->setVisible(kinds.size() > 1);
    CountWarnings();
    ui->openResultButton->setVisible(success);
    ui->summaryLabel->setVisible(success);
    if (success && record && summary) {
        FResultFolder = TWorkspace(record->Root).ResultFolder();
        ui->resultPathLabel->setText(QStringLiteral("Результат: ") + summary->ResultFolder);
        ui->summaryLabel->setText(summary->Lines().join(u'\n'));
    } else {
        FResultFolder.clear();
        const QString root = record ? record->Root : FixRoot(ui->rootEdit->text());
        const QString result = TWorkspace::ResultFolderName().chopped(1);
        // Only a result folder that is there can be warned about.
        QStringList lines = {QFileInfo(TWorkspace(root).ResultFolder()).isDir()
                                 ? QStringLiteral("Перенос не завершён: папку %1 переносить на АРМ нельзя.").arg(result)
                                 : QStringLiteral("Перенос не выполнен: папка %1 не создана.").arg(result)};
        if (const QString hint = RootHint(root); !hint.isEmpty())
            lines << hint;
        ui->resultPathLabel->setText(lines.join(u'\n'));
    }
    ui->resultPanel->show();
    // The panel takes room from the protocol: its end, where the outcome is, stays in sight.
    QTimer::singleShot(0, this, [this] {
        ui->protocolView->moveCursor(QTextCursor::End);
        QScrollBar* bar = ui->protocolView->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void TMainWindow::OpenResultFolder() {
    if (FResultFolder.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FResultFolder)))
        ShowError(QStringLiteral("Не удалось открыть папку: ") + ShownPath(FResultFolder));
}

bool TMainWindow::IsChosenWarning(const QString& line) const {
    const QString kind = ui->warningKindBox->currentData().toString();
    return line.startsWith(kWarningStart) && (kind.isEmpty() || FWarningKinds.value(line) == kind);
}

void TMainWindow::CountWarnings(int at) {
    const std::optional<TRunRecord>& record = FRun.Record();
    int total = 0;
    if (record)
        for (const QString& line : record->WarningLines)
            total += IsChosenWarning(line);
    ui->warningsLabel->setText(at > 0 ? QStringLiteral("Предупреждение «Внимание» %1 из %2").arg(at).arg(total)
                                      : QStringLiteral("Предупреждений «Внимание»: %1").arg(total));
    ui->previousWarningButton->setEnabled(total > 0);
    ui->nextWarningButton->setEnabled(total > 0);
}

void TMainWindow::JumpToWarning(bool forward) {
    // The record the count comes from is the run's own until the run is over.
    if (FRunning)
        return;
    QPlainTextEdit* view = ui->protocolView;
    QTextDocument* document = view->document();
    const QTextBlock current = view->textCursor().block();
    const int count = document->blockCount();
    for (int step = 1; step <= count; ++step) {
        const int number = ((current.blockNumber() + (forward ? step : -step)) % count + count) % count;
        const QTextBlock block = document->findBlockByNumber(number);
        if (IsChosenWarning(block.text())) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            view->centerCursor();
            // Which one of how many: the warnings of the chosen kind up to this one.
            int at = 0;
            for (QTextBlock b = document->begin(); b.isValid() && b.blockNumber() <= number; b = b.next())
                at += IsChosenWarning(b.text());
            CountWarnings(at);
            return;
        }
    }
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
    ClearProtocol();
    FProtocolOfRun = false;
    try {
        CreateFolderSkeleton(root, [this](const QString& line) { Log(line); });
    } catch (const EMergeError& e) {
        ShowError(e.Message());
    }
}

void TMainWindow::SavePlan() {
    if (FRunning || !FRun.Record())
        return;
    // A plan made of a run that stopped on the way would answer what was never asked as if it had
    // been: the person learns which answers it lacks first.
    if (const QStringList missing = MissingAnswers(*FRun.Record()); !missing.isEmpty()) {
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
        SavePlanFile(PlanFromRecord(*FRun.Record()), file);
    } catch (const EMergeError& e) {
        ShowError(e.Message());
    }
}

void TMainWindow::Log(const QString& text) {
    // A line from another thread is a run's, working on its own thread.
    const bool fromWork = QThread::currentThread() != thread();
    OnWindowThread(this, [&] {
        QTextCursor cursor(ui->protocolView->document());
        cursor.movePosition(QTextCursor::End);
        // After a clear the document already has its one empty block: the first line goes there,
        // so that a protocol may begin with an empty line.
        if (FProtocolEmpty)
            FProtocolEmpty = false;
        else
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(text, LineFormat(text));
        ui->protocolView->moveCursor(QTextCursor::End);
        if (fromWork)
            StepLine(text);
        else
            QCoreApplication::processEvents();  // a line from this thread lets the window repaint
    });
}

// While the person reads or answers, nothing is "working".
struct TMainWindow::TStepPause {
    explicit TStepPause(TMainWindow& window) : Window(window) { Window.PauseStep(true); }
    ~TStepPause() { Window.PauseStep(false); }
    TMainWindow& Window;
};

std::optional<QString> TMainWindow::Replayed(const QString& key) const {
    if (FReplaying)
        for (const auto& [asked, answer] : FAnswers.Questions)
            if (asked == key)
                return answer;
    return std::nullopt;
}

void TMainWindow::Answered(const QString& key, const QString& answer) {
    for (auto& [asked, given] : FAnswers.Questions)
        if (asked == key) {
            given = answer;
            return;
        }
    FAnswers.Questions.append({key, answer});
}

bool TMainWindow::Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) {
    return OnWindowThread(this, [&] {
        const QString key = QString::number(int(kind)) + u'|' + subject;
        if (const std::optional<QString> again = Replayed(key))
            return *again == u"yes";
        const bool yes = [&] {
        const TStepPause pause(*this);
        QMessageBox box(BoxIcon(icon), ApplicationTitle(), MessageBoxText(text), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        FitTitle(box);
        return box.exec() == QMessageBox::Yes;
        }();
        Answered(key, yes ? QStringLiteral("yes") : QStringLiteral("no"));
        return yes;
    });
}

QString TMainWindow::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    return OnWindowThread(this, [&] {
        const QString key = QStringLiteral("input|") + caption;
        if (const std::optional<QString> again = Replayed(key))
            return *again;
        const QString answer = [&] {
        const TStepPause pause(*this);
        QInputDialog dialog(this);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(MessageBoxText(prompt));
        dialog.setTextValue(defaultText);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Отмена"));
        // The box's own texts stay as the run gives them; a line above says what the answer is for.
        if (const QString purpose = InputPurpose(caption); !purpose.isEmpty()) {
            if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) {
                auto* note = new QLabel(purpose, &dialog);
                note->setObjectName(QStringLiteral("inputPurposeLabel"));
                note->setWordWrap(true);
                layout->insertWidget(0, note);
            }
        }
        dialog.resize(qMax(dialog.sizeHint().width(), 420), dialog.sizeHint().height());
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
        }();
        Answered(key, answer);
        return answer;
    });
}

void TMainWindow::ShowError(const QString& text) {
    OnWindowThread(this, [&] {
        const TStepPause pause(*this);
        ShowErrorBox(this, text);
    });
}

bool TMainWindow::SelectOpcServers(QList<TOpcServerRow>& rows) {
    if (!FServerDialog)
        throw EMergeError(QStringLiteral("Окно выбора ОРС-серверов не создано"));
    return OnWindowThread(this, [&] {
        if (FReplaying && FAnswers.Servers && FReplayTo != OpcDialog) {
            // Answered before the dialog gone back to: the same ticks, not shown again.
            for (TOpcServerRow& row : rows)
                for (const TOpcServerRow& given : std::as_const(*FAnswers.Servers))
                    if (given.Host == row.Host)
                        row.Transfer = given.Transfer;
            FPassedServers = true;
            return true;
        }
        FReplaying = false;
        const TStepPause pause(*this);
        bool applied = FRemembered && remembered::ApplyToServers(*FRemembered, rows);
        if (FAnswers.Servers && FAnswers.Servers->size() == rows.size()) {
            rows = *FAnswers.Servers;
            applied = false;
        }
        FServerDialog->SetNote(applied ? RememberedNote() : QString());
        const bool ok = FServerDialog->Execute(rows);
        FAnswers.Servers = rows;
        FPassedServers = ok;
        return ok;
    });
}

bool TMainWindow::EditControllerSelection(TControllerChoice& choice) {
    if (!FControllerDialog)
        throw EMergeError(QStringLiteral("Окно выбора контроллеров не создано"));
    return OnWindowThread(this, [&] {
        const TStepPause pause(*this);
        FReplaying = false;
        // Only the first showing of a run starts from memory; a refused one shows what was left.
        if (!FControllersRemembered) {
            FControllersRemembered = FRemembered && remembered::ApplyToControllers(*FRemembered, choice);
            // After "Назад" the rows as they were left, when they are the same rows.
            if (FAnswers.Controllers && FAnswers.Controllers->Source.size() == choice.Source.size()) {
                for (int i = 0; i < choice.Source.size(); ++i)
                    if (FAnswers.Controllers->Source[i].Name == choice.Source[i].Name) {
                        choice.Source[i].NewName = FAnswers.Controllers->Source[i].NewName;
                        choice.Source[i].Transfer = FAnswers.Controllers->Source[i].Transfer;
                    }
                FControllersRemembered = false;
            }
        }
        FControllerDialog->SetNote(*FControllersRemembered ? RememberedNote() : QString());
        const TDialog previous = FPassedServers ? OpcDialog : NoDialog;
        // Back from here only to a dialog the person answered, and never in a merge into an
        // empty SCADA, whose first attempt already rewrote "Куда".
        FControllerDialog->SetBackEnabled(previous != NoDialog && !FEmptyDestinationRun);
        const bool ok = FControllerDialog->Execute(choice);
        FAnswers.Controllers = choice;
        FPassedControllers = ok;
        if (!ok && FControllerDialog->WentBack()) {
            FBackTo = previous;
            throw EMergeError(QStringLiteral("Назад"));
        }
        return ok;
    });
}

bool TMainWindow::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                                const std::function<QString(const TMapViewChoice&)>& glue,
                                const std::function<TViewDrawing(int)>& preview) {
    if (!FMapDialog)
        throw EMergeError(QStringLiteral("Окно склейки карт не создано"));
    return OnWindowThread(this, [&] {
        FReplaying = false;
        const TStepPause pause(*this);
        bool applied = FRemembered && remembered::ApplyToMap(*FRemembered, entries, choice);
        if (FAnswers.Map && FAnswers.Map->Index < entries.size()) {
            choice = *FAnswers.Map;
            applied = false;
        }
        if (applied || FAnswers.Map)
            FMapDialog->SetSubView(choice.AddSubView);
        FMapDialog->SetNote(applied ? RememberedNote() : QString());
        const TDialog previous = FPassedControllers ? ControllerDialog : FPassedServers ? OpcDialog : NoDialog;
        FMapDialog->SetBackEnabled(previous != NoDialog && !FEmptyDestinationRun);
        const bool ok = FMapDialog->Execute(entries, choice, glue, preview);
        if (!ok && FMapDialog->WentBack()) {
            FAnswers.Map = choice;
            FBackTo = previous;
            throw EMergeError(QStringLiteral("Назад"));
        }
        return ok;
    });
}

QString TMainWindow::RememberedNote() {
    return QStringLiteral("Ответы взяты из прошлого запуска на этой папке настроек; проверьте их.");
}

void TMainWindow::SetStepDelay(int milliseconds) {
    FStepDelay = milliseconds;
}

void TMainWindow::StepLine(const QString& text) {
    if (!text.isEmpty() && text != u"Ok")
        FStep = text;
    ShowStep(false);
    FStepTimer.start(FStepDelay);
}

void TMainWindow::PauseStep(bool paused) {
    ShowStep(false);
    if (paused)
        FStepTimer.stop();
    else if (FRunning)
        FStepTimer.start(FStepDelay);
}

void TMainWindow::ShowStep(bool shown) {
    if (shown) {
        // A long line (a path) is shortened in the middle, so that the window keeps its width;
        // the whole of it is the tooltip.
        const QString text = QStringLiteral("Выполняется: ") + FStep;
        ui->stepLabel->setToolTip(text);
        ui->stepLabel->setText(ui->stepLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, kStepWidth));
    }
    ui->stepLabel->setVisible(shown);
    ui->busyBar->setVisible(shown);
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
        ShowError(QStringLiteral("Протокол не сохранён: ") + e.Message());
    }
}

QStringList TMainWindow::SavedProtocol() const {
    const QStringList protocol = ui->protocolView->toPlainText().split(u'\n');
    const std::optional<TRunRecord>& record = FRun.Record();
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
    lines << ui->resultPathLabel->text().split(u'\n');
    if (record->Outcome == u"success")
        lines << ui->summaryLabel->text().split(u'\n');
    lines << QStringLiteral("Предупреждений «Внимание»: %1").arg(record->WarningLines.size());
    return lines;
}

void TMainWindow::ShowProtocolMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), ui->protocolView, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(ui->protocolView->textCursor().hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), ui->protocolView, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    menu.addAction(FSaveProtocol);
    menu.exec(ui->protocolView->viewport()->mapToGlobal(pos));
}
