#pragma once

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
    QList<QPair<QString, bool>> OpcServers;         // host -> tick
    QList<QPair<QString, TDevicePlan>> Devices;     // present name -> choice
    std::optional<QString> ControllerAddress;
    std::optional<QString> MapViewTitle;            // titles joined by " : "
    std::optional<QString> MapViewID;
    bool AddSubView = true;
};

// Reads and validates a plan file. Throws EMergeError with the reason
// for an unreadable file, JSON that does not parse, an unknown key or a value of a wrong type.
TPlan LoadPlanFile(const QString& fileName);
// The same for plan text already read (used by the loader and the tests).
TPlan ParsePlan(const QByteArray& json);
