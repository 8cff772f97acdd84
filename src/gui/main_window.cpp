#include "gui/main_window.h"

#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "gui/iceberg_style.h"
#include "gui/mergemap.h"
#include "gui/opcclnames.h"
#include "gui/opcnames.h"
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

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), FRun(*this) {
    ui->setupUi(this);
    UseFormFont(this);
    connect(ui->btnCheck, &QPushButton::clicked, this, &TForm1::btnCheckClick);
    connect(ui->btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
    connect(ui->btn2, &QPushButton::clicked, this, &TForm1::btn2Click);
    // Enter in the root box starts the run, as the default button would in a dialog.
    connect(ui->edt1, &QLineEdit::returnPressed, ui->btnCheck, &QPushButton::click);
    FSaveProtocol = new QAction(QStringLiteral("Сохранить протокол..."), this);
    FSaveProtocol->setShortcut(QKeySequence::Save);
    addAction(FSaveProtocol);
    connect(FSaveProtocol, &QAction::triggered, this, &TForm1::SaveProtocol);
    connect(ui->btnSaveProtocol, &QPushButton::clicked, FSaveProtocol, &QAction::trigger);
    ui->mmo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->mmo1, &QWidget::customContextMenuRequested, this, &TForm1::ShowProtocolMenu);
    connect(ui->btnSavePlan, &QPushButton::clicked, this, &TForm1::btnSavePlanClick);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::SetDialogs(TfrmOPCNames* names, TfrmOPCClients* clients, TfrmMap* map) {
    FfrmOPCNames = names;
    FfrmOPCClients = clients;
    FfrmMap = map;
}

QString InitialSettingsRoot(const QString& programFolder, const QString& documentsFolder) {
    const QString beside = programFolder + QStringLiteral("/Настройки");
    const QString root = QFileInfo(beside).isDir() || documentsFolder.isEmpty()
                             ? beside
                             : documentsFolder + QStringLiteral("/Настройки");
    return QDir::toNativeSeparators(QDir::cleanPath(root) + u'/');
}

void TForm1::FormCreate() {
    ui->edt1->setText(InitialSettingsRoot(QCoreApplication::applicationDirPath(),
                                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

void TForm1::FormShow() {
    ui->edt1->setFocus();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A run writes into the result folder step by step; it is not cut off in the middle.
    if (FRunning)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

QString TForm1::FixedRoot() {
    const QString root = FixRoot(ui->edt1->text());
    if (const QString shown = ShownPath(root); shown != ui->edt1->text())
        ui->edt1->setText(shown);
    return root;
}

void TForm1::ClearProtocol() {
    ui->mmo1->clear();
    FProtocolEmpty = true;
}

void TForm1::SetBusy(bool busy) {
    FRunning = busy;
    ui->btnCheck->setEnabled(!busy);
    ui->btn2->setEnabled(!busy);
    ui->btnSaveProtocol->setEnabled(!busy);
    FSaveProtocol->setEnabled(!busy);
    ui->btnSavePlan->setEnabled(!busy && FRun.Record());
}

void TForm1::btnCheckClick() {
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
        FRun.chkEmptyLocal = ui->chkEmptyLocal->isChecked();
        FRun.chkOptimizeRemoteMap = ui->chkOptimizeRemoteMap->isChecked();
        try {
            FRun.btnCheckClick(root);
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

void TForm1::btn1Click() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с настройками"),
                                                             ui->edt1->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        ui->edt1->setText(QDir::toNativeSeparators(folder));
}

void TForm1::btn2Click() {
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

void TForm1::btnSavePlanClick() {
    if (FRunning || !FRun.Record())
        return;
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить ответы как план"),
                                                      FRun.Record()->Root, QStringLiteral("План (*.json)"));
    if (file.isEmpty())
        return;
    try {
        SavePlanFile(PlanFromRecord(*FRun.Record()), file);
    } catch (const EMergeError& e) {
        ShowError(e.Message());
    }
}

void TForm1::Log(const QString& text) {
    QTextCursor cursor(ui->mmo1->document());
    cursor.movePosition(QTextCursor::End);
    // After a clear the document already has its one empty block: the first line goes there,
    // so that a protocol may begin with an empty line.
    if (FProtocolEmpty)
        FProtocolEmpty = false;
    else
        cursor.insertBlock();
    cursor.insertText(text);
    ui->mmo1->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
}

bool TForm1::Confirm(TQuestion, const QString&, const QString& text, TDialogIcon icon) {
    QMessageBox box(BoxIcon(icon), ApplicationTitle(), MessageBoxText(text), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString TForm1::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    QInputDialog dialog(this);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(MessageBoxText(prompt));
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    dialog.resize(qMax(dialog.sizeHint().width(), 360), dialog.sizeHint().height());
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
}

void TForm1::ShowError(const QString& text) {
    ShowErrorBox(this, text);
}

bool TForm1::SelectOpcServers(QList<TOpcServerRow>& rows) {
    if (!FfrmOPCClients)
        throw EMergeError(QStringLiteral("Окно выбора ОРС-серверов не создано"));
    return FfrmOPCClients->Execute(rows);
}

bool TForm1::EditControllerSelection(TControllerChoice& choice) {
    if (!FfrmOPCNames)
        throw EMergeError(QStringLiteral("Окно выбора контроллеров не создано"));
    return FfrmOPCNames->Execute(choice);
}

bool TForm1::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                           const std::function<QString(const TMapViewChoice&)>& glue,
                           const std::function<TViewDrawing(int)>& preview) {
    if (!FfrmMap)
        throw EMergeError(QStringLiteral("Окно склейки карт не создано"));
    return FfrmMap->Execute(entries, choice, glue, preview);
}

void TForm1::SaveProtocol() {
    if (FRunning)
        return;
    const QString root = QDir::fromNativeSeparators(ui->edt1->text().trimmed());
    const QString name = QStringLiteral("Протокол %1.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    const QString proposal = root.isEmpty() ? name : QDir(root).filePath(name);
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить протокол"), proposal,
                                                      QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    // Line for line what the box shows; the mark and CR LF let Windows' Notepad show it right.
    const QStringList lines = ui->mmo1->toPlainText().split(u'\n');
    try {
        TTextWriter out(file, TTextFormat{TEncoding::Utf8, true});
        out.Write(JoinLines(lines));
        out.Commit();
    } catch (const EMergeError& e) {
        ShowError(QStringLiteral("Протокол не сохранён: ") + e.Message());
    }
}

void TForm1::ShowProtocolMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), ui->mmo1, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(ui->mmo1->textCursor().hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), ui->mmo1, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    menu.addAction(FSaveProtocol);
    menu.exec(ui->mmo1->viewport()->mapToGlobal(pos));
}
