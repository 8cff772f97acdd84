/*
 * Keeps a grid's texts and check boxes, with cell access going through the two Cell overloads,
 * which give null outside the grid. Reads there therefore yield an empty text, 0 or false, and
 * writes do nothing. SetRowCount has to make room before a new row is filled.
 */
#include "common/run_ui.h"

QStringList TSelectionTable::Headers() {
    return {QStringLiteral("Имя [КУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("Имя [ОТКУДА]"), QStringLiteral("IP-адрес"), QStringLiteral("A_ID"),
            QStringLiteral("NewA_ID"), QStringLiteral("Новое имя"), QStringLiteral("Перенос")};
}

void TSelectionTable::Clear() {
    FRows.resize(1);
    // The remaining row is reset too, since resize keeps the old contents of row 0.
    FRows[0] = TRow{};
}

void TSelectionTable::SetRowCount(int rows) {
    // A count of 0 or less still leaves one row; rows that remain keep their contents.
    FRows.resize(qMax(rows, 1));
}

const TSelectionTable::TCell* TSelectionTable::Cell(int col, int row) const {
    if (col < 0 || col >= kColumnCount || row < 0 || row >= FRows.size())
        return nullptr;
    return &FRows[row][col];
}

TSelectionTable::TCell* TSelectionTable::Cell(int col, int row) {
    if (col < 0 || col >= kColumnCount || row < 0 || row >= FRows.size())
        return nullptr;
    return &FRows[row][col];
}

QString TSelectionTable::Cells(int col, int row) const {
    const TCell* cell = Cell(col, row);
    return cell ? cell->Text : QString();
}

void TSelectionTable::SetCells(int col, int row, const QString& text) {
    if (TCell* cell = Cell(col, row))
        cell->Text = text;
}

int TSelectionTable::Ints(int col, int row) const {
    // Empty or non-numeric text gives 0, the same as a cell holding "0".
    return Cells(col, row).trimmed().toInt();
}

void TSelectionTable::SetInts(int col, int row, int value) {
    SetCells(col, row, QString::number(value));
}

void TSelectionTable::AddCheckBox(int col, int row, bool state) {
    if (TCell* cell = Cell(col, row)) {
        cell->HasBox = true;
        cell->Checked = state;
    }
}

bool TSelectionTable::HasCheckBox(int col, int row) const {
    const TCell* cell = Cell(col, row);
    return cell && cell->HasBox;
}

bool TSelectionTable::GetCheckBoxState(int col, int row) const {
    const TCell* cell = Cell(col, row);
    return cell && cell->HasBox && cell->Checked;
}

void TSelectionTable::SetCheckBoxState(int col, int row, bool state) {
    TCell* cell = Cell(col, row);
    // Only a cell that AddCheckBox has given a box takes the state.
    if (cell && cell->HasBox)
        cell->Checked = state;
}
