#pragma once

// What a successful merge left in "КудаНовые", read with plain pugixml reads, and the checks that
// hold for every successful result: each gives the faults it finds as text, none when it holds.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace testing_support {

// One settings tree ("Куда" or "КудаНовые") as the checks see it.
struct TSettingsTree {
    struct TServer {
        QString Host, Clsid;
    };
    struct TView {
        QString Id, Title;
        QStringList Objects;     // its own Object children, as markup
        QStringList Views;       // the ids of its nested views
    };
    struct TDevice {
        QString Id, Name;
        QString BaseId, IP;  // virm2m Controllers
        QString Class;       // hwlayer Items
        QString Markup;
    };
    QList<TServer> Servers;      // opcclient.conf
    QList<TView> Views;          // map.conf, depth first
    QStringList Tags;            // every Tag text of map.conf
    QStringList Links;           // every AttachedView text of map.conf
    QList<TDevice> Items;        // hwlayer.conf
    QList<TDevice> Controllers;  // virm2m.conf
    QList<TDevice> Devices;      // top-level Devices of iprslayer.conf (empty without the file)
    QStringList NestedDevices;   // the names of the Devices nested in those

    // Reads root + side ("Куда", "КудаНовые"); throws EMergeError when a file does not load.
    static TSettingsTree Read(const QString& root, const QString& side);
    const TView* View(const QString& id) const;
};

// Every map tag "DA.[host{clsid}]." names a server of the list, except the servers in Exempt
// ("host{clsid}": source servers the person left out).
QStringList TagsWithoutServer(const TSettingsTree& result, const QSet<QString>& exempt = {});
// No two views share an id.
QStringList RepeatedViewIds(const TSettingsTree& result);
// Every link leads to a view of the map.
QStringList LinksLeadingNowhere(const TSettingsTree& result);
// In each server file no two devices share a name.
QStringList RepeatedDeviceNames(const TSettingsTree& result);
// The destination's servers, views (with their objects and nested views, the glued ones first)
// and devices are in the result as they were; a host "127.0.0.1" reads as "localhost".
QStringList DestinationChanges(const TSettingsTree& dest, const TSettingsTree& result);
// What the report's changes, map and warnings say against the files of the result.
QStringList ReportDisagreements(const QJsonObject& report, const TSettingsTree& dest, const TSettingsTree& result);

}  // namespace testing_support
