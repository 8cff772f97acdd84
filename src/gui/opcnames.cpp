/*
 * Shows the destination's devices and the offered source devices side by side in one grid, where
 * new names can be typed and transfers ticked. Execute fills the cells, using the two ag1 helpers
 * for what may be changed and how it is coloured, then runs the dialog and writes names and ticks
 * back only when it is accepted. The lists are paired by index alone: sharing a row does not mean
 * that two devices match. The helpers and the click handler count the header as row 0, while the
 * grid's own rows start at 0.
 */
#include "gui/opcnames.h"

#include "gui/iceberg_style.h"
#include "ui_opcnames.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

using TCol = TfrmOPCNames::TColumn;
// Starting widths, one for each column; Execute replaces them through FitColumns once there is
// content to measure.
constexpr int kDesignWidths[TfrmOPCNames::kColumnCount] = {120, 96, 45, 120, 97, 48, 63, 117, 64};
constexpr int kFitMargin = 4;

// The texts of a row's cells: the destination's device on the left, the offer on the right.
QStringList RowTexts(const TControllerChoice& choice, int index) {
    // Starts as one empty string for each column, so the side whose list is shorter stays blank.
    // With 3 destination devices and 5 offers, rows 3 and 4 have text only on the right.
    QStringList texts(TfrmOPCNames::kColumnCount);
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

}  // namespace

QStringList TfrmOPCNames::Headers() {
    return {QStringLiteral("Имя [КУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("Имя [ОТКУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("NewA_ID"), QStringLiteral("Новое имя"), QStringLiteral("Перенос")};
}

TfrmOPCNames::TfrmOPCNames(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmOPCNames>()) {
    ui->setupUi(this);
    UseFormFont(this);

    QTableWidget* grid = ui->ag1;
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

    // Header clicks are passed on as row 0 and cell clicks as row + 1, so that one handler can
    // tell the header from the first data row.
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

// Relies on the column order: the new name and the transfer column come after the new number, and
// everything up to that number is for reading only.
bool TfrmOPCNames::ag1CanEditCell(int, int ACol) {
    return ACol > TCol::colNewID;
}

// Two bands of colour part the destination's columns from the offer's; the columns that can be
// changed get an invalid colour, which the caller takes as no background.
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
    // Flipped before it is applied: starting from true, the first click on the header clears all
    // boxes and the second ticks them. The state is not read from the boxes, so ticks set by hand
    // do not affect it.
    FState = !FState;
    QTableWidget* grid = ui->ag1;
    for (int i = 0; i < grid->rowCount(); ++i) {
        QTableWidgetItem* item = grid->item(i, TCol::colTransfer);
        // Rows without an offer have no checkable item and are passed over.
        if (item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(FState ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmOPCNames::btnStopClick() {
    done(QDialog::Rejected);
}

// Measures the present contents, so it has to run after the cells are filled.
void TfrmOPCNames::FitColumns() {
    QTableWidget* grid = ui->ag1;
    for (int col = 0; col < kColumnCount; ++col) {
        grid->resizeColumnToContents(col);
        grid->setColumnWidth(col, grid->columnWidth(col) + kFitMargin);
    }
}

bool TfrmOPCNames::Execute(TControllerChoice& choice) {
    QTableWidget* grid = ui->ag1;
    // The longer list sets the number of rows, so every device of both lists gets one.
    const int rows = int(std::max(choice.Dest.size(), choice.Source.size()));
    grid->clearContents();
    grid->setRowCount(rows);
    for (int index = 0; index < rows; ++index) {
        const int row = index + 1;
        const QStringList texts = RowTexts(choice, index);
        for (int col = 0; col < kColumnCount; ++col) {
            auto* item = new QTableWidgetItem(texts[col]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Setting a check state is what makes a box appear, so it is done only where an offer
            // exists to take the answer.
            const bool hasBox = col == TCol::colTransfer && index < choice.Source.size();
            if (hasBox)
                item->setCheckState(choice.Source[index].Transfer ? Qt::Checked : Qt::Unchecked);
            // In a row without an offer the transfer cell gets neither flag: it has no box to
            // tick, and text typed there would mean nothing.
            if (ag1CanEditCell(row, col)) {
                if (hasBox)
                    flags |= Qt::ItemIsUserCheckable;
                else if (col != TCol::colTransfer)
                    flags |= Qt::ItemIsEditable;
            }
            item->setFlags(flags);
            if (const QColor color = ag1GetCellColor(row, col); color.isValid())
                item->setBackground(color);
            grid->setItem(index, col, item);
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
    // Only the offers take what the person changed; a row without one has nothing to take it.
    for (int index = 0; index < choice.Source.size(); ++index) {
        TOfferedController& offer = choice.Source[index];
        // The items exist for each offer, since the grid has at least as many rows as there are
        // offers and every cell was filled.
        offer.NewName = grid->item(index, TCol::colNewName)->text();
        offer.Transfer = grid->item(index, TCol::colTransfer)->checkState() == Qt::Checked;
    }
    return true;
}
