#pragma once

#include "common/working_copies.h"
#include "common/workspace.h"
#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/virm2m.h"

#include <QList>
#include <QString>

// Where a device was found; it decides which server files name it.
enum class TDeviceOrigin {
    Item,          // an Item of "hwlayer.conf" that no Controller claims
    Controller,    // an Item of "hwlayer.conf" claimed by a Controller of "virm2m.conf"
    Concentrator,  // a Device of "iprslayer.conf"
};

// One device of a workstation's OPC server.
struct TDevice {
    QString Name;               // Tag of its hwlayer Item, or Name of its iprslayer Device
    QString IP;                 // "localhost", the controller's IP, the concentrator's DeviceIP, or empty
    qint32 BaseID = -1;         // its LuvertBaseID: 0 local controller, a networked controller's number, -1 otherwise
    QString GUID;               // ID of its hwlayer Item; empty for concentrator devices
    TDeviceOrigin Origin = TDeviceOrigin::Item;
    // The entry of the first Item of class LocalControllerClass: the one that becomes a networked
    // controller (claimed by a Controller or not, wherever the list puts it).
    bool LocalController = false;
};
using TInventory = QList<TDevice>;

// Class of the hwlayer Item of a workstation's own (local) controller.
inline const QString LocalControllerClass = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
// Class that the local controller's Item gets when it becomes a networked controller.
inline const QString VIRM2MControllerClass = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");

// A controller of "virm2m.conf" without its entry in "hwlayer.conf": the inventory skips it.
struct TIgnoredController {
    TSide Side = TSide::Destination;
    QString Name;
    QString IP;
    QString ID;
};

// A side's OPC server as read: its devices and the documents they were read from.
struct TServerInventory {
    // Every device of "hwlayer.conf" (the source's local controller first), networked controllers
    // behind the unclaimed items in "virm2m.conf" order, then the concentrators' devices.
    TInventory Devices;
    bool HasLocalController = false;  // the source's: an Item of LocalControllerClass
    QList<TIgnoredController> IgnoredControllers;
    // The loaded documents; the concentrators' is null when they stay out.
    hwlayer::TXMLConfigurationType HwLayer;
    virm2m::TXMLConfigurationType Virm2m;
    iprslayer::TXMLConfigurationType IprsLayer;
};

// Reads a side's server files, logging as it goes. SkipConcentrators: "iprslayer.conf" is not read.
TServerInventory ReadServerInventory(const TWorkspace& files, TSide side, bool SkipConcentrators, const TLogProc& Log);
