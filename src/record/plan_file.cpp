/*
 * Converts a run's plan between JSON and TPlan in both directions. Reading takes the root's keys
 * one at a time, checks the type of each value and throws at the first unknown key or unsuitable
 * value, so no partly read plan is returned. Writing builds the members by hand in a fixed order
 * and leaves out optional answers that are unset. A device name that occurs several times is
 * several entries in TPlan but one array in JSON, and the order of its answers survives both ways.
 */
#include "record/plan_file.h"

#include "documents/file_io.h"
#include "documents/merge_error.h"
#include "server_merge/controller_selection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw EMergeError(reason);
}

QString TypeError(const QString& key, const char* expected) {
    return QStringLiteral("Ключ «%1» плана: ожидается %2").arg(key, QString::fromUtf8(expected));
}

// The type is checked first because QJsonValue::toBool quietly gives false for a value of another
// type: 1 or "true" must fail here, not read as a refusal.
bool ReadBool(const QJsonValue& v, const QString& key) {
    if (!v.isBool())
        Fail(TypeError(key, "true или false"));
    return v.toBool();
}

// As with ReadBool, toString would turn a number or null into an empty string without complaint.
QString ReadString(const QJsonValue& v, const QString& key) {
    if (!v.isString())
        Fail(TypeError(key, "строка"));
    return v.toString();
}

QJsonObject ReadObject(const QJsonValue& v, const QString& key) {
    if (!v.isObject())
        Fail(TypeError(key, "объект"));
    return v.toObject();
}

}  // namespace

TPlan ParsePlan(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("План не является JSON: %1 (смещение %2)").arg(error.errorString()).arg(error.offset));
    // Well-formed JSON can still be an array, which parses without error and is refused here.
    if (!doc.isObject())
        Fail(QStringLiteral("План должен быть объектом JSON"));

    TPlan plan;
    const QJsonObject root = doc.object();
    // QJsonObject iterates in key order, not in the order of the file. With several mistakes in a
    // plan, the one reported is the first in key order. Keys that are absent leave the plan's
    // defaults.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == u"continueWithoutConcentrators") {
            plan.ContinueWithoutConcentrators = ReadBool(value, key);
        } else if (key == u"ownServerHosts") {
            // A single string is refused even for one host; an empty list is accepted.
            if (!value.isArray())
                Fail(TypeError(key, "список строк"));
            for (const QJsonValue& host : value.toArray())
                plan.OwnServerHosts.append(ReadString(host, key));
        } else if (key == u"opcServers") {
            const QJsonObject servers = ReadObject(value, key);
            // The error key is built with a dot, as in "opcServers.name", to show which entry is
            // wrong.
            for (auto s = servers.begin(); s != servers.end(); ++s)
                plan.OpcServers.append({s.key(), ReadBool(s.value(), key + u'.' + s.key())});
        } else if (key == u"devices") {
            const QJsonObject devices = ReadObject(value, key);
            for (auto d = devices.begin(); d != devices.end(); ++d) {
                const QString deviceKey = key + u'.' + d.key();
                // One answer for every row of the name, or a list: one per row, in order.
                QJsonArray answers;
                if (d.value().isArray()) {
                    answers = d.value().toArray();
                    // An empty list would add no entry at all and the device name would vanish
                    // from the plan without notice.
                    if (answers.isEmpty())
                        Fail(TypeError(deviceKey, "объект или непустой список объектов"));
                } else {
                    answers.append(d.value());
                }
                // Without std::as_const the loop would use the non-const iterators of QJsonArray,
                // which may detach its data.
                for (const QJsonValue& answer : std::as_const(answers)) {
                    const QJsonObject fields = ReadObject(answer, deviceKey);
                    TDevicePlan device;
                    // Fields not given stay unset, which differs from false or an empty name. An
                    // empty object is therefore valid.
                    for (auto f = fields.begin(); f != fields.end(); ++f) {
                        if (f.key() == u"transfer")
                            device.Transfer = ReadBool(f.value(), deviceKey + QStringLiteral(".transfer"));
                        else if (f.key() == u"name")
                            device.Name = ReadString(f.value(), deviceKey + QStringLiteral(".name"));
                        else
                            Fail(QStringLiteral("Неизвестный ключ плана: %1.%2").arg(deviceKey, f.key()));
                    }
                    // Added even when no field is set, since the answer's position tells which row
                    // of that name it is for. A list of two answers gives two entries with the
                    // same name.
                    plan.Devices.append({d.key(), device});
                }
            }
        } else if (key == u"controllerAddress") {
            plan.ControllerAddress = ReadString(value, key);
            // The address is stored before the check, but a failed check throws and the plan is
            // never returned.
            if (!IsIPv4Address(*plan.ControllerAddress))
                Fail(QStringLiteral("Ключ «%1» плана: ").arg(key) + NotIPv4Message(*plan.ControllerAddress));
        } else if (key == u"mapView") {
            // A string selects the view by title and an object by id, so reading sets one of the
            // two and never both.
            if (value.isString()) {
                plan.MapViewTitle = value.toString();
            } else if (value.isObject()) {
                const QJsonObject view = value.toObject();
                // Exactly one member is allowed, so an extra key beside "id" is refused as well.
                if (view.size() != 1 || !view.contains(QStringLiteral("id")))
                    Fail(TypeError(key, "строка или объект {\"id\": \"...\"}"));
                plan.MapViewID = ReadString(view.value(QStringLiteral("id")), key + QStringLiteral(".id"));
            } else {
                Fail(TypeError(key, "строка или объект {\"id\": \"...\"}"));
            }
        } else if (key == u"addSubView") {
            plan.AddSubView = ReadBool(value, key);
        } else if (key == u"emptyDestination") {
            plan.EmptyDestination = ReadBool(value, key);
        } else if (key == u"optimizeMap") {
            plan.OptimizeMap = ReadBool(value, key);
        } else if (key == u"emptyMapId") {
            // It goes into the empty map's markup: only a GUID, as a run makes it.
            const QString id = ReadString(value, key);
            // Compiled once and shared by later calls. Hex digits of either case are accepted and
            // kept as written; surrounding braces are not.
            static const QRegularExpression guid(QStringLiteral(
                "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
            if (!guid.match(id).hasMatch())
                Fail(TypeError(key, "GUID вида 0F1E2D3C-0000-4000-8000-00000000ABCD"));
            plan.EmptyMapID = id;
        } else {
            // An unknown key stops the reading, so a misspelt one cannot be ignored while its
            // default quietly applies.
            Fail(QStringLiteral("Неизвестный ключ плана: %1").arg(key));
        }
    }
    return plan;
}

// Either form may be used as the key. A bare host matches every row with that Host, while the
// Server() form is compared with that row's own text. Both comparisons are exact, including case.
bool PlanKeyNamesServer(const QString& key, const TOpcServerRow& row) {
    return key == row.Server() || key == row.Host;
}

TPlan LoadPlanFile(const QString& fileName) {
    return ParsePlan(ReadFileBytes(fileName));
}

QByteArray PlanJson(const TPlan& plan) {
    // QJsonObject sorts its keys; the plan is written by hand so that it reads in the table's order.
    QStringList members;
    const auto member = [&members](const char* key, const QJsonValue& value) {
        // QJsonDocument holds an array or an object at its top, not a bare value, so the value is
        // wrapped in an array for printing.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Indented);
        // The value alone, out of its one-element array, indented one level.
        QByteArray inner = text.mid(text.indexOf('[') + 1);
        // The last "]" is the wrapper's own, so brackets of an array value are kept. For true, the
        // printed array is cut down to the word alone. Later lines of a longer value keep the
        // wrapper's indentation, which suits a member of the root object.
        inner = inner.left(inner.lastIndexOf(']')).trimmed();
        // Empty containers are put on one line, however the serializer lays them out.
        if ((value.isArray() && value.toArray().isEmpty()) || (value.isObject() && value.toObject().isEmpty()))
            inner = value.isArray() ? "[]" : "{}";
        // Both arguments go into a single arg call, so a "%1" inside a value is not taken for a
        // placeholder.
        members << QStringLiteral("    \"%1\": %2").arg(QString::fromLatin1(key), QString::fromUtf8(inner));
    };
    member("emptyDestination", plan.EmptyDestination);
    member("optimizeMap", plan.OptimizeMap);
    if (plan.EmptyMapID)
        member("emptyMapId", *plan.EmptyMapID);
    member("continueWithoutConcentrators", plan.ContinueWithoutConcentrators);
    member("ownServerHosts", QJsonArray::fromStringList(plan.OwnServerHosts));
    // Left out when empty; reading a plan without the key gives the same empty list.
    if (!plan.OpcServers.isEmpty()) {
        QJsonObject servers;
        // If a host occurs twice, the later tick replaces the earlier one.
        for (const auto& [host, tick] : plan.OpcServers)
            servers.insert(host, tick);
        member("opcServers", servers);
    }
    if (!plan.Devices.isEmpty()) {
        QJsonObject devices;
        for (const auto& [name, device] : plan.Devices) {
            QJsonObject fields;
            // Written only when set, so that reading the plan back can tell "no answer" from
            // false.
            if (device.Transfer)
                fields.insert(QStringLiteral("transfer"), *device.Transfer);
            if (device.Name)
                fields.insert(QStringLiteral("name"), *device.Name);
            // A name given again answers the next row of that name: the answers become a list.
            if (!devices.contains(name)) {
                devices.insert(name, fields);
            } else {
                // The first repeat wraps the stored object in a list and later ones extend it.
                // Entries A, B, A become a list of two answers under "A" and a plain object under
                // "B".
                QJsonArray answers = devices.value(name).isArray() ? devices.value(name).toArray()
                                                                     : QJsonArray{devices.value(name)};
                answers.append(fields);
                devices.insert(name, answers);
            }
        }
        member("devices", devices);
    }
    if (plan.ControllerAddress)
        member("controllerAddress", *plan.ControllerAddress);
    // The id takes precedence when both are set, because the key can carry only one form.
    if (plan.MapViewID)
        member("mapView", QJsonObject{{QStringLiteral("id"), *plan.MapViewID}});
    else if (plan.MapViewTitle)
        member("mapView", *plan.MapViewTitle);
    member("addSubView", plan.AddSubView);
    // Several members are written unconditionally, so the joined list is never empty and the
    // braces always enclose something.
    QString text = QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
    return text.toUtf8();
}

// The whole text is built before the file is written.
void SavePlanFile(const TPlan& plan, const QString& fileName) {
    WriteFileBytes(fileName, PlanJson(plan));
}
