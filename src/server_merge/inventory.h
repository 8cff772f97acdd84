#pragma once

#include <QList>
#include <QString>

// Where a device was found; it decides which server files name it.
enum class TDeviceOrigin {
    Item,          // an Item of "hwlayer.conf" that no Controller claims
    Controller,    // an Item of "hwlayer.conf" claimed by a Controller of "virm2m.conf"
    Concentrator,  // a Device of "iprslayer.conf"
};

// One device of a workstation's OPC server.
struct VIRMInfo {
    QString Name;               // Tag of its hwlayer Item, or Name of its iprslayer Device
    QString IP;                 // "localhost", the controller's IP, the concentrator's DeviceIP, or empty
    qint32 LUVERTBaseID = -1;   // 0 local controller, a networked controller's number, -1 otherwise
    QString GUID;               // ID of its hwlayer Item; empty for concentrator devices
    TDeviceOrigin Origin = TDeviceOrigin::Item;
    // The entry of the first Item of class LocalControllerClass: the one that becomes a networked
    // controller (claimed by a Controller or not, wherever the list puts it).
    bool LocalController = false;
};
using TInventory = QList<VIRMInfo>;

// Class of the hwlayer Item of a workstation's own (local) controller.
inline const QString LocalControllerClass = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
// Class that the local controller's Item gets when it becomes a networked controller.
inline const QString VIRM2MControllerClass = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");
