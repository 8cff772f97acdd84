#include "gui/main_window.h"

#include "common/settings_root.h"
#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"
#include "gui/wait_cursor.h"
#include "record/plan_file.h"
#include "ui_main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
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
#include <QStandardPaths>
#include <QStyle>
#include <QTextCursor>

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
    SetBusy(true);
    {
        const TRunCursor cursor;  // the wait cursor while a step works
        const QString root = FixedRoot();
        ClearProtocol();
        TMergeOptions options;
        options.EmptyDestination = ui->emptyDestinationCheck->isChecked();
        options.OptimizeMap = ui->optimizeMapCheck->isChecked();
        try {
            FRun.Run(root, options);
        } catch (const std::exception& e) {
            // The driver ends every failure in the protocol itself; this only guards the window
            // against one that the protocol's own output raises.
            Log(QStringLiteral("Ошибка: ") + QString::fromUtf8(e.what()));
            Log(QStringLiteral("Завершено с ошибкой"));
        }
    }
    SetBusy(false);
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
        cursor.insertBlock();
    cursor.insertText(text);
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
