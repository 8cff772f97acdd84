#include "gui/controller_dialog.h"

#include "gui/iceberg_style.h"
#include "ui_controller_dialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTimer>

#include <algorithm>

namespace {

using TCol = TControllerDialog::TColumn;
constexpr int kDesignWidths[TControllerDialog::kColumnCount] = {120, 96, 45, 120, 97, 48, 63, 117, 64};
constexpr int kFitMargin = 4;

// The texts of a row's cells: the destination's device on the left, the offer on the right.
QStringList RowTexts(const TControllerChoice& choice, int index) {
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

    connect(header, &QHeaderView::sectionClicked, this, [this](int col) { CellClicked(0, col); });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int col) { CellClicked(row + 1, col); });
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->abortButton, &QPushButton::clicked, this, &TControllerDialog::Abort);
    ResetTransferHeader();
}

TControllerDialog::~TControllerDialog() = default;

void TControllerDialog::ResetTransferHeader() {
    FTickOnHeaderClick = true;
}

bool TControllerDialog::CanEditCell(int, int col) {
    return col > TCol::colNewID;
}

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
    FTickOnHeaderClick = !FTickOnHeaderClick;
    QTableWidget* grid = ui->controllerTable;
    for (int i = 0; i < grid->rowCount(); ++i) {
        QTableWidgetItem* item = grid->item(i, TCol::colTransfer);
        if (item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(FTickOnHeaderClick ? Qt::Checked : Qt::Unchecked);
    }
}

void TControllerDialog::Abort() {
    done(QDialog::Rejected);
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
        QTimer::singleShot(0, grid, [grid, refused] { grid->editItem(refused); });
    }

    if (exec() != QDialog::Accepted)
        return false;
    // Only the offers take what the person changed; a row without one has nothing to take it.
    for (int index = 0; index < choice.Source.size(); ++index) {
        TOfferedController& offer = choice.Source[index];
        offer.NewName = grid->item(index, TCol::colNewName)->text();
        offer.Transfer = grid->item(index, TCol::colTransfer)->checkState() == Qt::Checked;
    }
    return true;
}
