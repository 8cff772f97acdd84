/*
 * Shows destination devices and offered source devices side by side in one table, lets the person
 * edit new names and ticks, and writes those edits back into the offers. Execute fills the grid,
 * runs the dialog modally and copies the result out, so the table items hold the working state in
 * between. Every edit leads to Recheck, which marks refused names from the items, FDestNames and
 * FOffers; NameProblem words the reason for one name, both for those marks and for the editor
 * while it is open. An unconfirmed abort keeps the dialog running, a confirmed one discards the
 * edits, and going back keeps them.
 */
#include "gui/controller_dialog.h"

#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "ui_controller_dialog.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>
#include <QTimer>

#include <algorithm>

namespace {

using TCol = TControllerDialog::TColumn;
// Starting widths in TColumn order; Execute replaces them through FitColumns once there are texts
// to measure.
constexpr int kDesignWidths[TControllerDialog::kColumnCount] = {120, 96, 45, 120, 97, 48, 63, 117, 64};
constexpr int kFitMargin = 4;

// The texts of a row's cells: the destination's device on the left, the offer on the right.
QStringList RowTexts(const TControllerChoice& choice, int index) {
    // Starts as nine empty strings, so a side with no device at this index stays blank. With 3
    // destinations and 5 offers, rows 4 and 5 have empty left cells. The transfer column is never
    // given a text, since its cell shows a box alone.
    QStringList texts(TControllerDialog::kColumnCount);
    if (index < choice.Dest.size()) {
        const TPresentController& dest = choice.Dest[index];
        texts[TCol::colDestName] = dest.Name;
        texts[TCol::colDestIP] = dest.IP;
        texts[TCol::colDestID] = QString::number(dest.ID);
    }
    if (index < choice.Source.size()) {
        const TOfferedController& offer = choice.Source[index];
        texts[TCol::colSourceName] = offer.Name;
        texts[TCol::colSourceIP] = offer.IP;
        texts[TCol::colSourceID] = QString::number(offer.ID);
        texts[TCol::colNewID] = QString::number(offer.NewID);
        texts[TCol::colNewName] = offer.NewName;
    }
    return texts;
}

// The editor of a new name tells while it is typed whether the name would be refused.
class TNameDelegate : public QStyledItemDelegate {
public:
    // The dialog is also the QObject parent, so it owns the delegate and FDialog stays valid for
    // the delegate's whole life.
    explicit TNameDelegate(TControllerDialog* dialog) : QStyledItemDelegate(dialog), FDialog(dialog) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == TCol::colNewName) {
            const int row = index.row();
            // Connected before the view loads the cell's text into the editor, so a name that is
            // already taken is marked as soon as the editor opens. The editor is the connection's
            // context, which ends the connection when the editor is destroyed.
            QObject::connect(line, &QLineEdit::textChanged, line, [this, line, row] { FDialog->MarkEditor(line, row); });
        }
        return editor;
    }

private:
    TControllerDialog* FDialog;
};

}  // namespace

QStringList TControllerDialog::Headers() {
    return {QStringLiteral("Имя [КУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("Имя [ОТКУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("NewA_ID"), QStringLiteral("Новое имя"), QStringLiteral("Перенос")};
}

TControllerDialog::TControllerDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TControllerDialog>()) {
    ui->setupUi(this);
    UseFormFont(this);

    QTableWidget* grid = ui->controllerTable;
    grid->setColumnCount(kColumnCount);
    grid->setHorizontalHeaderLabels(Headers());
    QHeaderView* header = grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int col = 0; col < kColumnCount; ++col)
        grid->setColumnWidth(col, kDesignWidths[col]);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    // Tab leaves the grid for the buttons; the arrows move between the cells.
    grid->setTabKeyNavigation(false);

    // The header counts as row 0 for CellClicked, so the grid's own rows are shifted by one in the
    // next connection.
    connect(header, &QHeaderView::sectionClicked, this, [this](int col) { CellClicked(0, col); });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int col) { CellClicked(row + 1, col); });
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    grid->setItemDelegateForColumn(TCol::colNewName, new TNameDelegate(this));
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Recheck itself changes backgrounds and tooltips, which also raises itemChanged; without
        // the FRechecking test it would call itself again.
        if (!FRechecking && (item->column() == TCol::colNewName || item->column() == TCol::colTransfer))
            Recheck();
    });
    connect(ui->filterEdit, &QLineEdit::textChanged, this, &TControllerDialog::Filter);
    ui->filterEdit->installEventFilter(this);
    QPalette clash = ui->clashLabel->palette();
    clash.setColor(QPalette::WindowText, QColor(0xA0, 0x10, 0x10));
    ui->clashLabel->setPalette(clash);
    connect(ui->abortButton, &QPushButton::clicked, this, &TControllerDialog::Abort);
    // The dialog's own section of the guide: its heading is the dialog's title.
    AddGuideButton(this, ui->helpButton, windowTitle());
    FNote = AddNoteLine(this);
    connect(ui->backButton, &QPushButton::clicked, this, [this] {
        // Set before the dialog ends, because Execute reads it right after exec() to tell going
        // back from an abort. The base class's reject is called by name to pass over this class's
        // override and its question.
        FWentBack = true;
        QDialog::reject();
    });
    ResetTransferHeader();
}

TControllerDialog::~TControllerDialog() = default;

void TControllerDialog::ResetTransferHeader() {
    FTickOnHeaderClick = true;
}

// The row does not matter: only the last two columns, the new name and the transfer box, take
// changes.
bool TControllerDialog::CanEditCell(int, int col) {
    return col > TCol::colNewID;
}

// Columns 0 to 2 get one colour and 3 to 6 the other. The two editable columns get an invalid
// colour, which Execute takes as leaving the default background.
QColor TControllerDialog::CellColor(int, int col) {
    if (col <= TCol::colDestID)
        return InactiveCaptionColor();
    if (col <= TCol::colNewID)
        return ActiveCaptionColor();
    return QColor();
}

void TControllerDialog::CellClicked(int row, int col) {
    if (row != 0 || col != TCol::colTransfer)
        return;
    // Flipped before it is used. It starts as true, so the first click on the header clears every
    // box and the second ticks them all again. Rows hidden by the filter are changed as well.
    FTickOnHeaderClick = !FTickOnHeaderClick;
    QTableWidget* grid = ui->controllerTable;
    FRechecking = true;  // one check after every box, not one per box
    for (int i = 0; i < grid->rowCount(); ++i) {
        QTableWidgetItem* item = grid->item(i, TCol::colTransfer);
        if (item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(FTickOnHeaderClick ? Qt::Checked : Qt::Unchecked);
    }
    FRechecking = false;
    Recheck();
}

QColor TControllerDialog::ClashColor() {
    return QColor(0xF6, 0xC9, 0xC4);
}

QString TControllerDialog::NameProblem(int index, const QString& name) const {
    QTableWidget* grid = ui->controllerTable;
    const QTableWidgetItem* tick = grid->item(index, TCol::colTransfer);
    // An offer that is not ticked has no problem whatever its name is. The index test also covers
    // rows that show only a destination device.
    if (index >= FOffers || !tick || tick->checkState() != Qt::Checked)
        return QString();
    if (name.trimmed().isEmpty())
        return QStringLiteral("Пустое имя");
    if (FDestNames.contains(name))
        return QStringLiteral("Такое имя уже есть в [КУДА]");
    // Every other offer counts here, ticked or not, and the comparison is exact, including case
    // and outer spaces. The offer's own row is left out, because its item still holds the old name
    // while a new one is being typed.
    for (int other = 0; other < FOffers; ++other)
        if (other != index && grid->item(other, TCol::colNewName)->text() == name)
            return QStringLiteral("Такое имя уже у строки %1 (%2)")
                .arg(other + 1)
                .arg(grid->item(other, TCol::colSourceName)->text());
    return QString();
}

void TControllerDialog::MarkEditor(QLineEdit* editor, int index) const {
    const QString problem = NameProblem(index, editor->text());
    QPalette palette = editor->palette();
    // A free name gets the dialog's own base colour back, so the mark disappears as soon as the
    // typed text stops clashing.
    palette.setColor(QPalette::Base, problem.isEmpty() ? QWidget::palette().color(QPalette::Base) : ClashColor());
    editor->setPalette(palette);
    editor->setToolTip(problem);
}

// Relies on every row below FOffers having its name and transfer items in place, since it reads
// them without a null test.
void TControllerDialog::Recheck() {
    QTableWidget* grid = ui->controllerTable;
    FRechecking = true;
    QHash<QString, int> used;
    // Unticked offers are counted too, to agree with NameProblem. For the names A, A, B the counts
    // are 2, 2 and 1, so each ticked A row is marked and B is not.
    for (int i = 0; i < FOffers; ++i)
        ++used[grid->item(i, TCol::colNewName)->text()];
    int ticked = 0;
    for (int i = 0; i < FOffers; ++i) {
        QTableWidgetItem* name = grid->item(i, TCol::colNewName);
        const bool carried = grid->item(i, TCol::colTransfer)->checkState() == Qt::Checked;
        ticked += carried;
        const QString text = name->text();
        // Counted, so that two thousand rows are checked at one pass.
        const bool refused = carried && (text.trimmed().isEmpty() || FDestNames.contains(text) || used.value(text) > 1);
        name->setBackground(refused ? QBrush(ClashColor()) : QBrush());
        // NameProblem walks all the offers again, so it is asked only for the rows already known
        // to be refused.
        name->setToolTip(refused ? NameProblem(i, text) : QString());
    }
    FRechecking = false;
    ui->countLabel->setText(QStringLiteral("Отмечено для переноса: %1 из %2").arg(ticked).arg(FOffers));
}

void TControllerDialog::Filter(const QString& text) {
    QTableWidget* grid = ui->controllerTable;
    // The typed text and the cell texts go through the same FilterKey before they are compared. An
    // empty key shows every row. Hiding a row changes only what is seen: its name and tick still
    // count in Recheck and are still written back.
    const QString key = FilterKey(text.trimmed());
    for (int row = 0; row < grid->rowCount(); ++row) {
        bool match = key.isEmpty();
        for (int col = 0; !match && col < kColumnCount; ++col)
            if (col != TCol::colTransfer && grid->item(row, col))
                match = FilterKey(grid->item(row, col)->text()).contains(key);
        grid->setRowHidden(row, !match);
    }
}

bool TControllerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->filterEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape clears the filter, Enter and Down go to the rows found; neither ends the dialog.
        if (key == Qt::Key_Escape && !ui->filterEdit->text().isEmpty()) {
            ui->filterEdit->clear();
            // Returning true stops the key here. With an empty filter, Escape is passed on instead
            // and reaches reject(), which asks before ending the run.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            ui->controllerTable->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TControllerDialog::RefusalText(const TControllerChoice& choice) const {
    const int k = choice.RefusedOffer;
    // An index outside the offers means nothing was refused; the empty text makes Execute hide the
    // label.
    if (k < 0 || k >= choice.Source.size())
        return QString();
    const QString row = QStringLiteral("строка %1 (%2)").arg(k + 1).arg(choice.Source[k].Name);
    const QString name = choice.Source[k].NewName;
    // The clash with another offer is tried first, then the one with a destination, then the empty
    // name, and last a general message. Indices count from 0 and shown rows from 1: RefusedOffer 2
    // with ClashingOffer 4 names rows 3 and 5.
    if (choice.ClashingOffer >= 0 && choice.ClashingOffer < choice.Source.size())
        return QStringLiteral("Имя «%1» повторяется: %2 и строка %3 (%4). Измените одно из них.")
            .arg(name, row)
            .arg(choice.ClashingOffer + 1)
            .arg(choice.Source[choice.ClashingOffer].Name);
    if (choice.ClashingDest >= 0 && choice.ClashingDest < choice.Dest.size())
        return QStringLiteral("Имя «%1» (%2) уже есть в [КУДА], строка %3.").arg(name, row).arg(choice.ClashingDest + 1);
    if (name.trimmed().isEmpty())
        return QStringLiteral("Пустое имя: %1.").arg(row);
    return QStringLiteral("Имя не подходит: %1.").arg(row);
}

void TControllerDialog::SetBackEnabled(bool enabled) {
    ui->backButton->setVisible(enabled);
}

void TControllerDialog::SetNote(const QString& text) {
    FNote->setText(text);
    FNote->setVisible(!text.isEmpty());
}

void TControllerDialog::Abort() {
    reject();
}

// Declining the question leaves the dialog open, with exec() still running and the edits
// untouched.
void TControllerDialog::reject() {
    // "Прервать", Escape and the close box end the whole run: only when the person says so.
    if (ConfirmAbortRun(this))
        QDialog::reject();
}

void TControllerDialog::FitColumns() {
    QTableWidget* grid = ui->controllerTable;
    for (int col = 0; col < kColumnCount; ++col) {
        grid->resizeColumnToContents(col);
        grid->setColumnWidth(col, grid->columnWidth(col) + kFitMargin);
    }
}

bool TControllerDialog::Execute(TControllerChoice& choice) {
    QTableWidget* grid = ui->controllerTable;
    const int rows = int(std::max(choice.Dest.size(), choice.Source.size()));
    // Zero while the grid is being filled, so that a Recheck set off by a cell being placed looks
    // at no offer whose items do not exist yet.
    FOffers = 0;
    grid->clearContents();
    grid->setRowCount(rows);
    for (int index = 0; index < rows; ++index) {
        const int row = index + 1;
        const QStringList texts = RowTexts(choice, index);
        for (int col = 0; col < kColumnCount; ++col) {
            auto* item = new QTableWidgetItem(texts[col]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            const bool hasBox = col == TCol::colTransfer && index < choice.Source.size();
            if (hasBox)
                item->setCheckState(choice.Source[index].Transfer ? Qt::Checked : Qt::Unchecked);
            // A transfer cell without an offer gets neither flag, so it shows no box and cannot be
            // typed into.
            if (CanEditCell(row, col)) {
                if (hasBox)
                    flags |= Qt::ItemIsUserCheckable;
                else if (col != TCol::colTransfer)
                    flags |= Qt::ItemIsEditable;
            }
            item->setFlags(flags);
            if (const QColor color = CellColor(row, col); color.isValid())
                item->setBackground(color);
            grid->setItem(index, col, item);
        }
    }
    FDestNames.clear();
    for (const TPresentController& dest : std::as_const(choice.Dest))
        FDestNames.insert(dest.Name);
    // Set only after all items and FDestNames are in place, because the Recheck below depends on
    // them.
    FOffers = int(choice.Source.size());
    ui->filterEdit->clear();
    Recheck();
    const QString refusal = RefusalText(choice);
    ui->clashLabel->setText(refusal);
    ui->clashLabel->setVisible(!refusal.isEmpty());
    FitColumns();
    if (rows > 0)
        grid->setCurrentCell(0, TCol::colNewName);
    grid->scrollToTop();
    grid->setFocus();
    adjustPosition(parentWidget());
    // After a refused name the person lands on it, ready to type the new one.
    if (choice.RefusedOffer >= 0 && choice.RefusedOffer < choice.Source.size()) {
        QTableWidgetItem* refused = grid->item(choice.RefusedOffer, TCol::colNewName);
        grid->setCurrentItem(refused);
        grid->scrollToItem(refused);
        // Queued so that the editor opens from the event loop that exec() starts, once the dialog
        // is being shown.
        QTimer::singleShot(0, grid, [grid, refused] { grid->editItem(refused); });
    }

    // Cleared for each showing, or an earlier return by the back button would make a later abort
    // look like one.
    FWentBack = false;
    const bool accepted = exec() == QDialog::Accepted;
    if (!accepted && !FWentBack)
        return false;
    // Only the offers take what the person changed; a row without one has nothing to take it.
    // "Назад" keeps the edits too, for the dialog's next showing.
    for (int index = 0; index < choice.Source.size(); ++index) {
        TOfferedController& offer = choice.Source[index];
        offer.NewName = grid->item(index, TCol::colNewName)->text();
        offer.Transfer = grid->item(index, TCol::colTransfer)->checkState() == Qt::Checked;
    }
    // False after going back as well, although the edits were stored; the caller tells the two
    // apart by WentBack().
    return accepted;
}
