#pragma once

#include "common/controller_choice.h"

#include <QDialog>
#include <QSet>

#include <memory>

class QLineEdit;

class QLabel;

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
    // returns true. "Прервать", Escape and the close box return false once confirmed.
    bool Execute(TControllerChoice& choice);

    // Table coordinates: row 0 is the header row, data rows count from 1.
    static bool CanEditCell(int row, int col);

    // Why offer index's new name would be refused if it were name: empty, taken by a destination
    // device or by another offer; empty when it is free or the offer is not carried over.
    QString NameProblem(int index, const QString& name) const;
    // The colour a refused or clashing name is marked with.
    static QColor ClashColor();
    // Marks a name as typed into the editor of offer index.
    void MarkEditor(QLineEdit* editor, int index) const;

    // A line about where the rows' values come from (answers remembered from an earlier run);
    // empty hides it.
    void SetNote(const QString& text);
    // "Назад" for the next showing: it ends the dialog without a question, keeping what was
    // edited (Execute returns false and WentBack() true).
    void SetBackEnabled(bool enabled);
    bool WentBack() const { return FWentBack; }

public Q_SLOTS:
    // Asks "Прервать объединение?" first; only "Да" ends the dialog.
    void reject() override;

private Q_SLOTS:
    void CellClicked(int row, int col);
    void Abort();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ResetTransferHeader();
    // Shows the rows that hold the filter's text in any name or address.
    void Filter(const QString& text);
    // Marks every carried-over name that would be refused and counts the ticked rows.
    void Recheck();
    // Over the grid after a refusal: the two rows that clash, or the row with its fault.
    QString RefusalText(const TControllerChoice& choice) const;
    static QColor CellColor(int row, int col);
    void FitColumns();

    std::unique_ptr<Ui::TControllerDialog> ui;
    QLabel* FNote = nullptr;
    bool FWentBack = false;
    bool FTickOnHeaderClick = true;  // what the next click on the header "Перенос" gives every box
    QSet<QString> FDestNames;
    int FOffers = 0;
    bool FRechecking = false;
};
