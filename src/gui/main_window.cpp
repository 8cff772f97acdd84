#include "gui/main_window.h"

#include "common/settings_root.h"
#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "gui/controller_dialog.h"
#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"
#include "gui/wait_cursor.h"
#include "record/plan_file.h"
#include "record/run_summary.h"
#include "run/settings_check.h"
#include "ui_main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>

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

}  // namespace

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
    ui->resultPanel->hide();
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
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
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
    bool success = false;
    {
        const TRunCursor cursor;  // the wait cursor while a step works
        ClearProtocol();
        try {
            success = FRun.Run(root, options);
        } catch (const std::exception& e) {
            // The driver ends every failure in the protocol itself; this only guards the window
            // against one that the protocol's own output raises.
            Log(QStringLiteral("Ошибка: ") + QString::fromUtf8(e.what()));
            Log(QStringLiteral("Завершено с ошибкой"));
        }
    }
    SetBusy(false);
    ShowRunEnd(success);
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
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("emptyDestinationQuestion"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TMainWindow::ShowRunEnd(bool success) {
    const std::optional<TRunRecord>& record = FRun.Record();
    const int warnings = record ? int(record->WarningLines.size()) : 0;
    ui->warningsLabel->setText(QStringLiteral("Предупреждений «Внимание»: %1").arg(warnings));
    ui->previousWarningButton->setEnabled(warnings > 0);
    ui->nextWarningButton->setEnabled(warnings > 0);
    ui->openResultButton->setVisible(success);
    ui->summaryLabel->setVisible(success);
    if (success && record) {
        const TRunSummary summary = SummarizeRun(*record);
        FResultFolder = TWorkspace(record->Root).ResultFolder();
        ui->resultPathLabel->setText(QStringLiteral("Результат: ") + summary.ResultFolder);
        ui->summaryLabel->setText(summary.Lines().join(u'\n'));
    } else {
        FResultFolder.clear();
        ui->resultPathLabel->setText(
            QStringLiteral("Перенос не завершён: папку %1 переносить на АРМ нельзя.").arg(TWorkspace::ResultFolderName().chopped(1)));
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

void TMainWindow::JumpToWarning(bool forward) {
    QPlainTextEdit* view = ui->protocolView;
    QTextDocument* document = view->document();
    const QTextBlock current = view->textCursor().block();
    const int count = document->blockCount();
    for (int step = 1; step <= count; ++step) {
        const int number = ((current.blockNumber() + (forward ? step : -step)) % count + count) % count;
        const QTextBlock block = document->findBlockByNumber(number);
        if (block.text().startsWith(kWarningStart)) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            view->centerCursor();
            return;
        }
    }
}

void TMainWindow::ShowHelp() {
    if (!FHelp)
        FHelp = new THelpDialog(this);
    FHelp->show();
    FHelp->raise();
    FHelp->activateWindow();
}

void TMainWindow::ChooseRoot() {
    // A root that does not exist yet is picked from its nearest existing parent.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с настройками"),
                                                             NearestExistingFolder(ui->rootEdit->text()),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        ui->rootEdit->setText(QDir::toNativeSeparators(folder));
}

void TMainWindow::CreateFolders() {
    if (FRunning)
        return;
    const QString root = FixedRoot();
    ClearProtocol();
    try {
        CreateFolderSkeleton(root, [this](const QString& line) { Log(line); });
    } catch (const EMergeError& e) {
        ShowError(e.Message());
    }
}

void TMainWindow::SavePlan() {
    if (FRunning || !FRun.Record())
        return;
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
    QCoreApplication::processEvents();
}

bool TMainWindow::Confirm(TQuestion, const QString&, const QString& text, TDialogIcon icon) {
    QMessageBox box(BoxIcon(icon), ApplicationTitle(), MessageBoxText(text), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString TMainWindow::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    QInputDialog dialog(this);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(MessageBoxText(prompt));
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    dialog.resize(qMax(dialog.sizeHint().width(), 360), dialog.sizeHint().height());
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
}

void TMainWindow::ShowError(const QString& text) {
    ShowErrorBox(this, text);
}

bool TMainWindow::SelectOpcServers(QList<TOpcServerRow>& rows) {
    if (!FServerDialog)
        throw EMergeError(QStringLiteral("Окно выбора ОРС-серверов не создано"));
    return FServerDialog->Execute(rows);
}

bool TMainWindow::EditControllerSelection(TControllerChoice& choice) {
    if (!FControllerDialog)
        throw EMergeError(QStringLiteral("Окно выбора контроллеров не создано"));
    return FControllerDialog->Execute(choice);
}

bool TMainWindow::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                                const std::function<QString(const TMapViewChoice&)>& glue,
                                const std::function<TViewDrawing(int)>& preview) {
    if (!FMapDialog)
        throw EMergeError(QStringLiteral("Окно склейки карт не создано"));
    return FMapDialog->Execute(entries, choice, glue, preview);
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
    // Line for line what the box shows; the mark and CR LF let Windows' Notepad show it right.
    const QStringList lines = ui->protocolView->toPlainText().split(u'\n');
    try {
        TTextWriter out(file, TTextFormat{TEncoding::Utf8, true});
        out.Write(JoinLines(lines));
        out.Commit();
    } catch (const EMergeError& e) {
        ShowError(QStringLiteral("Протокол не сохранён: ") + e.Message());
    }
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
