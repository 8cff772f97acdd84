#pragma once

#include "common/run_ui.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the plan file says for one source device of the controller dialog.
struct TDevicePlan {
    std::optional<bool> Transfer;
    std::optional<QString> Name;
};

// The answers of a batch run. Every key is optional; an absent key answers as the table of
// the README says.
struct TPlan {
    bool ContinueWithoutConcentrators = false;
    QStringList OwnServerHosts;
    // "host{CLSID}" -> tick for one server; a host alone ticks every server of that host.
    QList<QPair<QString, bool>> OpcServers;
    // present name -> choice; a name given n times (a list in the file) answers the n rows of
    // that name one by one, a name given once answers every row of that name.
    QList<QPair<QString, TDevicePlan>> Devices;
    std::optional<QString> ControllerAddress;
    std::optional<QString> MapViewTitle;            // titles joined by " : "
    std::optional<QString> MapViewID;
    bool AddSubView = true;
    // The run's options and the id of the empty map, as a run recorded them; the command line's
    // options add to these.
    bool EmptyDestination = false;
    bool OptimizeMap = true;
    std::optional<QString> EmptyMapID;
};

// Whether a key of "opcServers" answers a row: "host{CLSID}" names that server, a host alone
// every server of that host.
bool PlanKeyNamesServer(const QString& key, const TOpcServerRow& row);

// Reads and validates a plan file. Throws EMergeError with the reason
// for an unreadable file, JSON that does not parse, an unknown key or a value of a wrong type.
TPlan LoadPlanFile(const QString& fileName);
// The same for plan text already read (used by the loader and the tests).
TPlan ParsePlan(const QByteArray& json);

// The plan as JSON text (UTF-8, indented), keys in the order of the README's table; ParsePlan
// reads it back to the same answers.
QByteArray PlanJson(const TPlan& plan);
// Writes PlanJson atomically. Throws EMergeError when the file cannot be written.
void SavePlanFile(const TPlan& plan, const QString& fileName);
