/*
 * Shows the servers as a two-column grid and hands back the ticks. Execute rebuilds the grid from
 * the rows, runs the dialog modally and copies the ticks back by row position once it is accepted.
 * Each way of giving up goes through reject, which asks first, so a refused question leaves the
 * dialog open. CanEditCell and CellColor decide how a cell behaves and looks.
 */
#include "gui/server_dialog.h"

#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "ui_server_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidgetItem>

namespace {
constexpr int kColHost = 0;
constexpr int kColTransfer = 1;
}  // namespace

TServerDialog::TServerDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TServerDialog>()) {
    ui->setupUi(this);
    UseFormFont(this);
    ui->serverTable->setColumnWidth(kColHost, 403);
    ui->serverTable->setColumnWidth(kColTransfer, 98);
    // The row height follows the form font, so that has to be set first.
    ui->serverTable->verticalHeader()->setDefaultSectionSize(ui->serverTable->fontMetrics().height() + 8);
    // Tab leaves the grid for the buttons; the arrows move between the cells.
    ui->serverTable->setTabKeyNavigation(false);
    // At its smallest the dialog still shows both columns whole, their headers included.
    QTableWidget* grid = ui->serverTable;
    // Uses the column widths set above: with a 1-pixel frame and a 17-pixel scroll bar, 403 + 98 +
    // 2 + 17 = 520.
    grid->setMinimumWidth(grid->columnWidth(kColHost) + grid->columnWidth(kColTransfer) + 2 * grid->frameWidth() +
                          grid->verticalScrollBar()->sizeHint().width());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->abortButton, &QPushButton::clicked, this, &TServerDialog::Abort);
    // The dialog's own section of the guide: its heading is the dialog's title.
    AddGuideButton(this, ui->helpButton, windowTitle());
    // SetNote uses this label unchecked, so it is made here.
    FNote = AddNoteLine(this);
}

TServerDialog::~TServerDialog() = default;

bool TServerDialog::CanEditCell(int, int col) {
    return col != kColHost;
}

QColor TServerDialog::CellColor(int, int col) {
    return col == kColHost ? InactiveCaptionColor() : QColor();
}

void TServerDialog::SetNote(const QString& text) {
    FNote->setText(text);
    FNote->setVisible(!text.isEmpty());
}

// Goes through the virtual reject, so the button asks the same question as Escape.
void TServerDialog::Abort() {
    reject();
}

void TServerDialog::reject() {
    // "Прервать", Escape and the close box end the whole run: only when the person says so.
    if (ConfirmAbortRun(this))
        QDialog::reject();
}

bool TServerDialog::Execute(QList<TOpcServerRow>& rows) {
    QTableWidget* grid = ui->serverTable;
    // Deletes the items of the last showing; the grid owns what setItem gives it.
    grid->clearContents();
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        // The cell rules count from 1, while the grid's own calls below take i from 0.
        const int row = i + 1;
        auto* host = new QTableWidgetItem(rows[i].Host);
        host->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* transfer = new QTableWidgetItem;
        // Without the checkable flag the box would still be drawn but could not be clicked.
        transfer->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                           (CanEditCell(row, kColTransfer) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        transfer->setCheckState(rows[i].Transfer ? Qt::Checked : Qt::Unchecked);
        for (auto [col, item] : {std::pair{kColHost, host}, std::pair{kColTransfer, transfer}}) {
            // An invalid colour means the grid's normal background.
            if (const QColor color = CellColor(row, col); color.isValid())
                item->setBackground(color);
            grid->setItem(i, col, item);
        }
    }
    // An empty list has no cell to select; the dialog is shown all the same.
    if (!rows.isEmpty())
        grid->setCurrentCell(0, kColTransfer);
    grid->setFocus();
    adjustPosition(parentWidget());

    if (exec() != QDialog::Accepted)
        return false;
    // Relies on the grid still having the order of rows: sorting it would give ticks to the wrong
    // hosts.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].Transfer = grid->item(i, kColTransfer)->checkState() == Qt::Checked;
    return true;
}
