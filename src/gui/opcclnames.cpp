/*
 * Lists servers in a two-column grid, host and transfer tick, and lets the person change only the
 * ticks. Execute rebuilds the grid from the rows, runs the dialog modally and copies the ticks
 * back by position, so grid row i must stay the caller's row i. Leaving the dialog without
 * accepting it changes nothing in the caller's list.
 */
#include "gui/opcclnames.h"

#include "gui/iceberg_style.h"
#include "ui_opcclnames.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {
constexpr int kColHost = 0;
constexpr int kColTransfer = 1;
}  // namespace

TfrmOPCClients::TfrmOPCClients(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmOPCClients>()) {
    ui->setupUi(this);
    UseFormFont(this);
    ui->ag1->setColumnWidth(kColHost, 403);
    ui->ag1->setColumnWidth(kColTransfer, 98);
    ui->ag1->verticalHeader()->setDefaultSectionSize(ui->ag1->fontMetrics().height() + 8);
    connect(ui->btn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnStop, &QPushButton::clicked, this, &TfrmOPCClients::btnStopClick);
}

TfrmOPCClients::~TfrmOPCClients() = default;

// The row counts the header as 0, so data row i is passed as i + 1; the answer here depends on the
// column alone.
bool TfrmOPCClients::ag1CanEditCell(int, int ACol) {
    return ACol != kColHost;
}

QColor TfrmOPCClients::ag1GetCellColor(int, int ACol) {
    return ACol == kColHost ? InactiveCaptionColor() : QColor();
}

void TfrmOPCClients::btnStopClick() {
    done(QDialog::Rejected);
}

bool TfrmOPCClients::Execute(QList<TOpcServerRow>& rows) {
    QTableWidget* grid = ui->ag1;
    // Deletes the items of an earlier call; those set below become the grid's own.
    grid->clearContents();
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const int row = i + 1;
        auto* host = new QTableWidgetItem(rows[i].Host);
        host->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* transfer = new QTableWidgetItem;
        transfer->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                           (ag1CanEditCell(row, kColTransfer) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        transfer->setCheckState(rows[i].Transfer ? Qt::Checked : Qt::Unchecked);
        for (auto [col, item] : {std::pair{kColHost, host}, std::pair{kColTransfer, transfer}}) {
            // An invalid colour means the cell keeps the grid's default background.
            if (const QColor color = ag1GetCellColor(row, col); color.isValid())
                item->setBackground(color);
            grid->setItem(i, col, item);
        }
    }
    if (!rows.isEmpty())
        grid->setCurrentCell(0, kColTransfer);
    grid->setFocus();
    adjustPosition(parentWidget());

    if (exec() != QDialog::Accepted)
        return false;
    // Each of these items exists, because the loop above filled both cells of every row.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].Transfer = grid->item(i, kColTransfer)->checkState() == Qt::Checked;
    return true;
}
