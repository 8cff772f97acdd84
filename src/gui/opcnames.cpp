#include "gui/opcnames.h"

#include "gui/iceberg_style.h"
#include "ui_opcnames.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {

using TCol = TSelectionTable::TColumn;
constexpr int kDesignWidths[TSelectionTable::kColumnCount] = {120, 96, 45, 120, 97, 48, 63, 117, 64};
constexpr int kFitMargin = 4;

}  // namespace

TfrmOPCNames::TfrmOPCNames(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmOPCNames>()) {
    ui->setupUi(this);
    UseFormFont(this);

    QTableWidget* grid = ui->ag1;
    grid->setColumnCount(TSelectionTable::kColumnCount);
    grid->setHorizontalHeaderLabels(TSelectionTable::Headers());
    QHeaderView* header = grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int col = 0; col < TSelectionTable::kColumnCount; ++col)
        grid->setColumnWidth(col, kDesignWidths[col]);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);

    connect(header, &QHeaderView::sectionClicked, this, [this](int col) { ag1ClickCell(0, col); });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int col) { ag1ClickCell(row + 1, col); });
    connect(ui->btn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnStop, &QPushButton::clicked, this, &TfrmOPCNames::btnStopClick);
    FormCreate();
}

TfrmOPCNames::~TfrmOPCNames() = default;

void TfrmOPCNames::FormCreate() {
    FState = true;
}

bool TfrmOPCNames::ag1CanEditCell(int, int ACol) {
    return ACol > TCol::colNewID;
}

QColor TfrmOPCNames::ag1GetCellColor(int, int ACol) {
    if (ACol <= TCol::colDestID)
        return InactiveCaptionColor();
    if (ACol <= TCol::colNewID)
        return ActiveCaptionColor();
    return QColor();
}

void TfrmOPCNames::ag1ClickCell(int ARow, int ACol) {
    if (ARow != 0 || ACol != TCol::colTransfer)
        return;
    FState = !FState;
    QTableWidget* grid = ui->ag1;
    for (int i = 0; i < grid->rowCount(); ++i) {
        QTableWidgetItem* item = grid->item(i, TCol::colTransfer);
        if (item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(FState ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmOPCNames::btnStopClick() {
    done(QDialog::Rejected);
}

void TfrmOPCNames::FitColumns() {
    QTableWidget* grid = ui->ag1;
    for (int col = 0; col < TSelectionTable::kColumnCount; ++col) {
        grid->resizeColumnToContents(col);
        grid->setColumnWidth(col, grid->columnWidth(col) + kFitMargin);
    }
}

bool TfrmOPCNames::Execute(TSelectionTable& table) {
    QTableWidget* grid = ui->ag1;
    const int rows = table.RowCount() - 1;
    grid->clearContents();
    grid->setRowCount(rows);
    for (int row = 1; row <= rows; ++row) {
        for (int col = 0; col < TSelectionTable::kColumnCount; ++col) {
            auto* item = new QTableWidgetItem(table.Cells(col, row));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            const bool hasBox = table.HasCheckBox(col, row);
            if (hasBox)
                item->setCheckState(table.GetCheckBoxState(col, row) ? Qt::Checked : Qt::Unchecked);
            if (ag1CanEditCell(row, col)) {
                if (hasBox)
                    flags |= Qt::ItemIsUserCheckable;
                else if (col != TCol::colTransfer)
                    flags |= Qt::ItemIsEditable;
            }
            item->setFlags(flags);
            if (const QColor color = ag1GetCellColor(row, col); color.isValid())
                item->setBackground(color);
            grid->setItem(row - 1, col, item);
        }
    }
    FitColumns();
    if (rows > 0)
        grid->setCurrentCell(0, TCol::colNewName);
    grid->scrollToTop();
    grid->setFocus();
    adjustPosition(parentWidget());

    if (exec() != QDialog::Accepted)
        return false;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 0; col < TSelectionTable::kColumnCount; ++col) {
            if (!ag1CanEditCell(row, col))
                continue;
            const QTableWidgetItem* item = grid->item(row - 1, col);
            if (table.HasCheckBox(col, row))
                table.SetCheckBoxState(col, row, item->checkState() == Qt::Checked);
            else if (item->flags() & Qt::ItemIsEditable)
                table.SetCells(col, row, item->text());
        }
    }
    return true;
}
