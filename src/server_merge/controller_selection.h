#pragma once

#include "common/run_ui.h"
#include "server_merge/inventory.h"

#include <QString>

// The next numbered variant of a name: "Насос" -> "Насос - 1", "Насос - 1" -> "Насос - 2",
// "ВИРМ-8(4)" -> "ВИРМ-8(4) - 1", "A - B - 2" -> "A - 1".
QString NextNumberedName(const QString& S);

// The controller selection: both inventories side by side in the table, proposals of names and
// numbers that collide with nothing, and the acceptance of the person's choice. Source entry K is
// source row K + 1 of the table throughout.
class TControllerSelection {
public:
    TControllerSelection(const TInventory& Dest, const TInventory& Source, TSelectionTable& Table)
        : FDest(Dest), FSource(Source), FTable(Table) {}

    // Empties and fills the table, then proposes a free name (column 7) and number (column 6)
    // for every source row; every source row gets a ticked box.
    void Fill();

    // Shows the table until the person accepts a choice in which every ticked row has a name
    // that is neither blank nor taken. Throws "Прервано пользователем" on abort.
    void Accept(IRunUi& Ui);

    // Name is taken by no destination device and by the new name of no source row other than Row + 1.
    bool IsNameFree(const QString& Name, int Row) const;
    // ID is held by no destination device and proposed for no source row other than Row + 1.
    bool IsBaseIDFree(int ID, int Row) const;

    // The person's choice for source entry K.
    bool Transfer(int K) const;
    QString NewName(int K) const;
    int NewID(int K) const;

private:
    const TInventory& FDest;
    const TInventory& FSource;
    TSelectionTable& FTable;
};
