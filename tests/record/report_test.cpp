#include "record/report.h"
#include "record/run_record.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// The report says what the merge did with each offer: a networked controller numbered 0 is a
// controller, only the inventory's local controller is "localController", and a carried
// device's number is the one the result's virm2m.conf holds (not the proposal), or none.
TEST(Report, KindsAndNumbersFollowTheMergeNotTheProposals) {
    TRunRecord record;
    record.Outcome = QStringLiteral("success");
    TControllerChoice choice;
    choice.Source = {{QStringLiteral("Сеть-0"), QStringLiteral("10.0.0.9"), 0, 3, QStringLiteral("Сеть-0"), true},
                     {QStringLiteral("ВИРМ-8(4)"), QStringLiteral("localhost"), 0, 4, QStringLiteral("ВИРМ-8(4) - 1"), true},
                     {QStringLiteral("Счётчик"), QString(), -1, -1, QStringLiteral("Счётчик"), true}};
    record.ControllersOffered = choice;
    TServerFindings server;
    server.Choice = choice;
    server.Origins = {TDeviceOrigin::Controller, TDeviceOrigin::Item, TDeviceOrigin::Item};
    server.LocalController = 1;
    server.ConvertedController = 1;
    server.ConvertedControllerIP = QStringLiteral("10.0.0.2");
    server.Numbers = {0, 4, std::nullopt};  // as the result's virm2m.conf holds them
    server.Finished = true;
    record.Findings.Server = server;

    const QJsonObject report = QJsonDocument::fromJson(ReportJson(record, QStringLiteral("test"))).object();
    QStringList kinds;
    for (const QJsonValue& v : report.value(u"controllers").toObject().value(u"offered").toArray())
        kinds << v.toObject().value(u"kind").toString();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("controller"), QStringLiteral("localController"), QStringLiteral("device")}));
    const QJsonArray carried = report.value(u"changes").toObject().value(u"devicesCarried").toArray();
    ASSERT_EQ(carried.size(), 3);
    EXPECT_EQ(carried[0].toObject().value(u"number"), QJsonValue(0));
    EXPECT_EQ(carried[0].toObject().value(u"proposedNumber"), QJsonValue(3));
    EXPECT_EQ(carried[1].toObject().value(u"number"), QJsonValue(4));
    EXPECT_EQ(carried[2].toObject().value(u"number"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(report.value(u"changes").toObject().value(u"localController").toObject().value(u"name").toString(),
              QStringLiteral("ВИРМ-8(4)"));

    // Without a local controller in the inventory nothing is reported as one.
    record.Findings.Server->LocalController = -1;
    record.Findings.Server->ConvertedController = -1;
    const QJsonObject plain = QJsonDocument::fromJson(ReportJson(record, QStringLiteral("test"))).object();
    EXPECT_EQ(plain.value(u"controllers").toObject().value(u"offered").toArray()[0].toObject().value(u"kind").toString(),
              QStringLiteral("controller"));
    EXPECT_TRUE(plain.value(u"changes").toObject().value(u"localController").isNull());
}
