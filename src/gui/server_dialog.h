#pragma once

#include "common/run_ui.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;

namespace Ui {
class TServerDialog;
}

// The OPC server dialog: the source servers whose tags the source map uses, each with a tick
// "Перенос". It only shows the rows and returns the person's ticks.
class TServerDialog : public QDialog {
    Q_OBJECT

public:
    explicit TServerDialog(QWidget* parent = nullptr);
    ~TServerDialog() override;

    // Shows the rows modally; on "Ok" writes the ticks back and returns true. "Прервать",
    // Escape and the close box (once confirmed) return false and leave the rows as they were.
    bool Execute(QList<TOpcServerRow>& rows);

    // Grid rows count from 1; row 0 is the header. Only the tick boxes change.
    static bool CanEditCell(int row, int col);

    // A line about where the rows' values come from (answers remembered from an earlier run);
    // empty hides it.
    void SetNote(const QString& text);

public Q_SLOTS:
    // Asks "Прервать объединение?" first; only "Да" ends the dialog.
    void reject() override;

private Q_SLOTS:
    void Abort();

private:
    static QColor CellColor(int row, int col);

    std::unique_ptr<Ui::TServerDialog> ui;
    QLabel* FNote = nullptr;
};
