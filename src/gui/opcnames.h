#pragma once

#include "common/run_ui.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmOPCNames;
}

// The controller dialog: both inventories side by side, the proposed numbers and names, a tick
// for every source device. It shows the selection table as it is and returns what the person
// changed: the new names (column 7) and the ticks (column 8).
class TfrmOPCNames : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOPCNames(QWidget* parent = nullptr);
    ~TfrmOPCNames() override;

    // Loads the table into the grid and shows it modally; on "Ok" writes column 7 and the
    // ticks of column 8 back and returns true. "Прервать", Escape and the close box return false.
    bool Execute(TSelectionTable& table);

    // Table coordinates: row 0 is the header row, data rows count from 1.
    static bool ag1CanEditCell(int ARow, int ACol);

private Q_SLOTS:
    void ag1ClickCell(int ARow, int ACol);
    void btnStopClick();

private:
    void FormCreate();
    static QColor ag1GetCellColor(int ARow, int ACol);
    void FitColumns();

    std::unique_ptr<Ui::TfrmOPCNames> ui;
    bool FState = true;  // what the next click on the header "Перенос" gives every box
};
