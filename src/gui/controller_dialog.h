#pragma once

#include "common/controller_choice.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TControllerDialog;
}

// The controller dialog: both inventories side by side, the proposed numbers and names, a tick
// for every offered source device. Row K shows destination device K and offer K; it returns what
// the person changed: the offers' new names and ticks.
class TControllerDialog : public QDialog {
    Q_OBJECT

public:
    explicit TControllerDialog(QWidget* parent = nullptr);
    ~TControllerDialog() override;

    static constexpr int kColumnCount = 9;
    enum TColumn {
        colDestName = 0, colDestIP = 1, colDestID = 2,
        colSourceName = 3, colSourceIP = 4, colSourceID = 5,
        colNewID = 6, colNewName = 7, colTransfer = 8
    };
    static QStringList Headers();

    // Shows the choice modally; on "Ok" writes the new names and ticks back into the offers and
    // returns true. "Прервать", Escape and the close box return false.
    bool Execute(TControllerChoice& choice);

    // Table coordinates: row 0 is the header row, data rows count from 1.
    static bool CanEditCell(int row, int col);

private Q_SLOTS:
    void CellClicked(int row, int col);
    void Abort();

private:
    void ResetTransferHeader();
    static QColor CellColor(int row, int col);
    void FitColumns();

    std::unique_ptr<Ui::TControllerDialog> ui;
    bool FTickOnHeaderClick = true;  // what the next click on the header "Перенос" gives every box
};
