#pragma once

#include "common/working_copies.h"
#include "common/controller_choice.h"
#include "documents/iprslayer.h"
#include "documents/settings_text.h"
#include "documents/virm2m.h"
#include "server_merge/inventory.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text with which the source map's tags of the OPC server on the source machine begin; the
// device name follows it.
inline const QString LocalServerTagPrefix = QStringLiteral("DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}].");

// One source device carried over under a new name.
// The files that name it follow from where the device was found, not from its number or GUID.
struct TDeviceRename : TChange {  // From: present name, To: new name, Tag: the device's BaseID as found
    bool InHwLayer = false;        // an Item of "hwlayer.conf"
    bool InVirm2m = false;         // a Controller of "virm2m.conf", or the local controller that becomes one
    bool InIprsLayer = false;      // a Device of "iprslayer.conf"
};
using TDeviceRenames = QList<TDeviceRename>;

// The renames and tag prefixes of the accepted selection: one rename per carried-over offer whose
// new name differs from the present one, one prefix per carried-over offer, both in inventory
// order. LeftOut tells whether some offer was not carried over.
struct TSelectionOutcome {
    TDeviceRenames Renames;
    QStringList ControllerTagPrefixes;
    bool LeftOut = false;
};
TSelectionOutcome BuildRenames(const TInventory& Source, const TControllerChoice& Choice);

// The renames per working copy as the protocol shows them. Each names the whole value, so that a
// rename of K1 never touches K10: the map's "].old." (tags in element text), hwlayer's Tag="old"
// (the Items of "hwlayer.conf"), virm2m's >old< (the controllers) and iprslayer's Name="old" (the
// concentrator devices).
TChanges MapChanges(const TDeviceRenames& Renames);
TChanges HwLayerChanges(const TDeviceRenames& Renames);
TChanges Virm2mChanges(const TDeviceRenames& Renames);
TChanges IprsLayerChanges(const TDeviceRenames& Renames);

// The map's renames, applied at once to the map's working copy (RewriteSettingsFile) and logged as
// MapChanges: the protocol shows "].old." alone. Only the own server's tags change
// (LocalServerTagPrefix before "old."): a remote server's device of the same name is another
// device. A tag is matched as XML reads it, so that it keeps up with its device however the map
// writes it. Map is the file's text, which the run holds; it becomes the text written.
void ApplyMapChanges(const QString& FileName, const TDeviceRenames& Renames, const TLogProc& Log, TSettingsText& Map);

// The Items' renames in "hwlayer.conf": every Tag attribute whose value reads exactly as an old
// name gets the new one, logged as HwLayerChanges.
void ApplyHwLayerChanges(const QString& FileName, const TDeviceRenames& Renames, const TLogProc& Log);

// The controllers' renames in "virm2m.conf": a Controller whose Name element holds exactly an old
// name (as text, however the file escapes it) gets the new one; nothing else of the file changes,
// so that a rename of "0" never reaches <VIRM4_8>0</VIRM4_8> or a LuvertBaseID. At once, not as
// a chain; the first rename of equal old names wins.
void RenameControllers(const virm2m::TXMLConfigurationType& Virm2mRoot, const TDeviceRenames& Renames);

// The concentrators' renames in "iprslayer.conf": a top-level Device whose Name is exactly an old
// name gets the new one. A Device nested in a concentrator is another concentrator's device, even
// with the same name. At once, not as a chain; the first rename of equal old names wins.
void RenameConcentrators(const iprslayer::TXMLConfigurationType& IprsLayerRoot, const TDeviceRenames& Renames);
