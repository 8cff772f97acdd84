/*
 * Turns the JSON text of a plan into a TPlan and refuses whatever it does not recognise. ParsePlan
 * walks the keys of the root object, and the Read helpers check each value's type before
 * converting it. Failures leave through Fail as an EMergeError, so a caller gets either a complete
 * plan or an exception, never a partly filled one.
 */
#include "cli/plan_file.h"

#include "documents/merge_error.h"
#include "documents/text_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw EMergeError(reason);
}

// key is the dotted path to the value, so the message points at the exact place: {"opcServers":
// {"plc1": 1}} is reported as "opcServers.plc1".
QString TypeError(const QString& key, const char* expected) {
    return QStringLiteral("Ключ «%1» плана: ожидается %2").arg(key, QString::fromUtf8(expected));
}

// The type is tested first because toBool() would quietly turn a number or a string into false.
bool ReadBool(const QJsonValue& v, const QString& key) {
    if (!v.isBool())
        Fail(TypeError(key, "true или false"));
    return v.toBool();
}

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
    if (!doc.isObject())
        Fail(QStringLiteral("План должен быть объектом JSON"));

    TPlan plan;
    const QJsonObject root = doc.object();
    // Walking the keys that are present, rather than asking for the known ones, is what exposes a
    // misspelt key. A key that is absent leaves the TPlan default untouched.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == u"continueWithoutConcentrators") {
            plan.ContinueWithoutConcentrators = ReadBool(value, key);
        } else if (key == u"ownServerHosts") {
            if (!value.isArray())
                Fail(TypeError(key, "список строк"));
            // One element that is not a string refuses the whole plan.
            for (const QJsonValue& host : value.toArray())
                plan.OwnServerHosts.append(ReadString(host, key));
        } else if (key == u"opcServers") {
            const QJsonObject servers = ReadObject(value, key);
            for (auto s = servers.begin(); s != servers.end(); ++s)
                plan.OpcServers.append({s.key(), ReadBool(s.value(), key + u'.' + s.key())});
        } else if (key == u"devices") {
            const QJsonObject devices = ReadObject(value, key);
            for (auto d = devices.begin(); d != devices.end(); ++d) {
                const QString deviceKey = key + u'.' + d.key();
                const QJsonObject fields = ReadObject(d.value(), deviceKey);
                // Both fields start unset and stay so unless named. An empty object {} is
                // therefore valid and changes neither the tick nor the name of the offer.
                TDevicePlan device;
                for (auto f = fields.begin(); f != fields.end(); ++f) {
                    if (f.key() == u"transfer")
                        device.Transfer = ReadBool(f.value(), deviceKey + QStringLiteral(".transfer"));
                    else if (f.key() == u"name")
                        device.Name = ReadString(f.value(), deviceKey + QStringLiteral(".name"));
                    else
                        Fail(QStringLiteral("Неизвестный ключ плана: %1.%2").arg(deviceKey, f.key()));
                }
                plan.Devices.append({d.key(), device});
            }
        } else if (key == u"controllerAddress") {
            plan.ControllerAddress = ReadString(value, key);
        } else if (key == u"mapView") {
            // The form of the value decides how the view is found: "A : B" is kept as a title,
            // {"id": "7"} as an ID. One key gives one value, so the two are never both set here.
            if (value.isString()) {
                plan.MapViewTitle = value.toString();
            } else if (value.isObject()) {
                const QJsonObject view = value.toObject();
                // The size test refuses extra fields: {"id": "7", "x": 1} has two and fails, even
                // though "id" is there.
                if (view.size() != 1 || !view.contains(QStringLiteral("id")))
                    Fail(TypeError(key, "строка или объект {\"id\": \"...\"}"));
                plan.MapViewID = ReadString(view.value(QStringLiteral("id")), key + QStringLiteral(".id"));
            } else {
                Fail(TypeError(key, "строка или объект {\"id\": \"...\"}"));
            }
        } else if (key == u"addSubView") {
            plan.AddSubView = ReadBool(value, key);
        } else {
            Fail(QStringLiteral("Неизвестный ключ плана: %1").arg(key));
        }
    }
    return plan;
}

TPlan LoadPlanFile(const QString& fileName) {
    return ParsePlan(ReadFileBytes(fileName));
}
