/*
 * Holds the JSON report of a run against three other witnesses: a validator started as a child
 * process, the lines of the protocol, and the bytes in the result folder. ValidReport has
 * ValidateReport judge the file, then parses it; both Expect functions read such a parsed object.
 * Failed checks are recorded without ending the test, so a caller goes on with whatever was
 * parsed. Where lists are compared, order and repeats count as much as content.
 */
#include "report_check.h"

#include "test_support.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace e2e {

bool CanValidateReports() {
    // Wine starts a Linux program but cannot wait for it to end; the Linux build validates the
    // reports of the same code.
    return !testing_support::UnderWine();
}

int ValidateReport(const QString& fileName, QString* faults) {
    if (!CanValidateReports()) {
        // Zero is also the status of a valid report, so a test that expects a rejection has to ask
        // CanValidateReports first.
        faults->clear();
        return 0;
    }
    QProcess validator;
    validator.start(QStringLiteral(LUVERT_PYTHON), {QStringLiteral(LUVERT_VALIDATE_REPORT), fileName});
    // False also when the program could not be started, not only after the 60 seconds run out.
    EXPECT_TRUE(validator.waitForFinished(60000)) << "the validator did not finish";
    EXPECT_EQ(validator.exitStatus(), QProcess::NormalExit);
    *faults = QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError());
    return validator.exitCode();
}

QJsonObject ValidReport(const QString& fileName) {
    QString faults;
    EXPECT_EQ(ValidateReport(fileName, &faults), 0) << faults.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(testing_support::ReadBytes(fileName), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Empty after a failed parse; lookups in it then give empty values instead of crashing.
    return doc.object();
}

namespace {

// With a key, takes that member of each object, otherwise the elements themselves. A missing or
// non-string value stays in the list as an empty string, so the positions still line up.
QStringList Strings(const QJsonArray& array, const char* key = nullptr) {
    QStringList out;
    for (const QJsonValue& v : array)
        out << (key ? v.toObject().value(QLatin1String(key)).toString() : v.toString());
    return out;
}

// Lines that do not match are dropped and the rest keep their order.
QStringList Captures(const QStringList& lines, const QRegularExpression& pattern, int group = 1) {
    QStringList out;
    for (const QString& line : lines)
        if (const QRegularExpressionMatch m = pattern.match(line); m.hasMatch())
            out << m.captured(group);
    return out;
}

}  // namespace

void ExpectReportNamesProtocol(const QJsonObject& report, const QStringList& protocol) {
    // The servers, each line of the protocol's list and what became of it.
    const QStringList hosts = Captures(protocol, QRegularExpression(QStringLiteral("^\\d+\\. ОРC-Сервер IP: (.*)$")));
    const QJsonArray servers = report.value(u"opcServers").toObject().value(u"servers").toArray();
    EXPECT_EQ(Strings(servers, "host"), hosts);
    QStringList noTags, notChosen;
    for (qsizetype i = 0; i + 2 < protocol.size(); ++i)
        if (protocol[i + 2] == u"Теги не найдены, игнорируем данный ОРС-сервер")
            noTags << protocol[i].section(QStringLiteral("IP: "), 1);
    notChosen = Captures(protocol, QRegularExpression(QStringLiteral("^(.*) - не выбран$")));
    QStringList reportedNoTags, reportedNotChosen;
    for (const QJsonValue& s : servers) {
        const QString result = s.toObject().value(u"result").toString();
        if (result == u"noTags")
            reportedNoTags << s.toObject().value(u"host").toString();
        if (result == u"notChosen")
            reportedNotChosen << s.toObject().value(u"host").toString();
    }
    EXPECT_EQ(reportedNoTags, noTags);
    EXPECT_EQ(reportedNotChosen, notChosen);

    // The devices: every rename of the source map is a carried device with that new name.
    const QJsonObject changes = report.value(u"changes").toObject();
    QStringList renames;
    for (const QJsonValue& d : changes.value(u"devicesCarried").toArray())
        if (d.toObject().value(u"renamed").toBool())
            renames << d.toObject().value(u"name").toString() + QStringLiteral(" --> ") +
                           d.toObject().value(u"newName").toString();
    QStringList protocolRenames;
    // "].A. --> ].B." becomes "A --> B", the form built from the report above. Two groups are
    // needed at once, which Captures cannot return.
    const QRegularExpression mapRename(QStringLiteral("^\\]\\.(.*)\\. --> \\]\\.(.*)\\.$"));
    for (const QString& line : protocol)
        if (const QRegularExpressionMatch m = mapRename.match(line); m.hasMatch())
            protocolRenames << m.captured(1) + QStringLiteral(" --> ") + m.captured(2);
    EXPECT_EQ(renames, protocolRenames);
    // Every carried or left-out device is an offered one.
    const QStringList offered = Strings(report.value(u"controllers").toObject().value(u"offered").toArray(), "name");
    // Left-out devices are plain strings, carried ones are objects with a name. The check runs one
    // way: an offered device found in neither list does not fail here.
    for (const QString& name : Strings(changes.value(u"devicesLeftOut").toArray()) +
                                   Strings(changes.value(u"devicesCarried").toArray(), "name"))
        EXPECT_TRUE(offered.contains(name)) << name.toStdString();

    // The controllers the inventory skipped, by their addresses.
    EXPECT_EQ(Strings(report.value(u"ignoredControllers").toArray(), "address"),
              Captures(protocol, QRegularExpression(QStringLiteral("^В hwalyer нет записи о ВИРМ: (.*) \\(игнорируем\\)$"))));

    // The views the optimisation removed, and every warning, in the protocol's order.
    EXPECT_EQ(Strings(changes.value(u"viewsRemoved").toArray(), "title"),
              Captures(protocol, QRegularExpression(QStringLiteral("^Удаление вида: (.*)$"))));
    // The group spans the whole line, so the report's text must keep the "Внимание: " prefix.
    EXPECT_EQ(Strings(report.value(u"warnings").toArray(), "text"),
              Captures(protocol, QRegularExpression(QStringLiteral("^(Внимание: .*)$"))));
    for (const QJsonValue& w : report.value(u"warnings").toArray())
        EXPECT_NE(w.toObject().value(u"kind").toString(), QStringLiteral("other"))
            << "every warning of the samples is described by its step";

    // The outcome, as the protocol ends.
    const QString status = report.value(u"outcome").toObject().value(u"status").toString();
    // Comparing two truth values checks both directions; the protocol must hold the phrase as a
    // whole line. Any other status requires both closing lines to be absent.
    EXPECT_EQ(status == u"success", protocol.contains(QStringLiteral("Успешно завершено")));
    EXPECT_EQ(status == u"error", protocol.contains(QStringLiteral("Завершено с ошибкой")));
}

void ExpectReportFilesMatch(const QJsonObject& report, const QString& resultFolder) {
    const QMap<QString, QByteArray> files = testing_support::Snapshot(resultFolder);
    QStringList reported;
    for (const QJsonValue& v : report.value(u"files").toArray()) {
        const QJsonObject file = v.toObject();
        const QString path = file.value(u"path").toString();
        reported << path;
        // A path not in the folder gives empty bytes; the comparison of paths at the end catches
        // it even if the report says size 0.
        const QByteArray bytes = files.value(path);
        EXPECT_EQ(file.value(u"size").toInteger(), bytes.size()) << path.toStdString();
        EXPECT_EQ(file.value(u"sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
            << path.toStdString();
    }
    // Map keys come sorted and unique, so the report must list its files in that order, each once.
    EXPECT_EQ(reported, files.keys());
}

}  // namespace e2e
