#pragma once

#include "common/controller_choice.h"
#include "common/run_ui.h"
#include "server_merge/inventory.h"

#include <QString>

// The next numbered variant of a name: "Насос" -> "Насос - 1", "Насос - 1" -> "Насос - 2",
// "ВИРМ-8(4)" -> "ВИРМ-8(4) - 1", "A - B - 2" -> "A - 1".
QString NextNumberedName(const QString& S);

// An IPv4 address as the local controller's address must be: four decimal numbers from 0 to 255
// joined by dots, nothing around them.
bool IsIPv4Address(const QString& Text);
// Why Text is refused as that address, for the message that asks again.
QString NotIPv4Message(const QString& Text);

// The controller selection: the destination's devices and the source's offers side by side,
// proposals of names and numbers that collide with nothing, and the acceptance of the person's
// choice.
class TControllerSelection {
public:
    TControllerSelection(const TInventory& Dest, const TInventory& Source, TControllerChoice& Choice)
        : FDest(Dest), FSource(Source), FChoice(Choice) {}

    // Fills the choice anew: every source device is offered, ticked, with a free name and number.
    void Fill();

    // Shows the choice until the person accepts one in which every carried-over offer has a name
    // that is neither blank nor taken and that the settings files can hold. Throws "Прервано
    // пользователем" on abort. A refused name is reported in the choice: the row shown again for
    // editing is the one the person changed, with the row or destination device it clashes with.
    void Accept(IRunUi& Ui);

    // Name is taken by no destination device and by the new name of no offer other than offer K.
    bool IsNameFree(const QString& Name, int K) const;
    // ID is held by no destination device and proposed for no offer other than offer K.
    bool IsBaseIDFree(int ID, int K) const;

private:
    // After a clash of offer RefusedOffer's name: the row to edit (the one whose name the person
    // changed, among the rows that share it) and what it clashes with. shown: the names as shown.
    void NameClash(const QStringList& shown);

    const TInventory& FDest;
    const TInventory& FSource;
    TControllerChoice& FChoice;
};
