#pragma once

#include "controller_selection.h"
#include "inventory.h"
#include "working_copies.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text with which the source map's tags of the OPC server on the source machine begin; the
// device name follows it.
inline const QString LocalServerTagPrefix = QStringLiteral("DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}].");

// One source device carried over under a new name.
struct TDeviceRename : TChange {  // sFrom: present name, sTo: new name, aID: LUVERTBaseID as found
    bool InHwLayer = false;        // the device is an Item of "hwlayer.conf" (its entry has a GUID)
};
using TDeviceRenames = QList<TDeviceRename>;

// A name as the document layer writes it into an attribute value (& < > " and control characters
// as references) and into an element's text (& < > and control characters but tab and line break).
QString XmlAttrEscaped(const QString& Name);
QString XmlTextEscaped(const QString& Name);

// The renames and tag prefixes of the accepted selection: one rename per ticked source row whose
// new name differs from the present one, one prefix per ticked row, both in row order. LeftOut
// tells whether some source row was not ticked.
struct TSelectionOutcome {
    TDeviceRenames Renames;
    QStringList ControllerTagPrefixes;
    bool LeftOut = false;
};
TSelectionOutcome BuildRenames(const TInventory& Source, const TControllerSelection& Selection);

// The substitutions per working copy. Each matches the whole value, so that a rename of K1
// never touches K10: the map's "].old." (tags in element text), hwlayer's Tag="old" (every
// device of "hwlayer.conf"), virm2m's >old< (controllers, number 0 or more) and iprslayer's
// Name="old" (concentrator devices only).
TChanges MapChanges(const TDeviceRenames& Renames);
TChanges HwLayerChanges(const TDeviceRenames& Renames);
TChanges Virm2mChanges(const TDeviceRenames& Renames);
TChanges IprsLayerChanges(const TDeviceRenames& Renames);
