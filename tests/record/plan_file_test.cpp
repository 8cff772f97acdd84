/*
 * Checks ParsePlan, which turns JSON text into a TPlan or throws EMergeError, on literals alone
 * and without any file. On the accepting side, an answer that the text does not give stays an
 * empty optional or a default, and devices become a flat list of name and answer pairs. On the
 * refusing side, the message must name the key at fault, nested ones by their dotted path, as in
 * devices.K1.name. The two tests share no state.
 */
#include "record/plan_file.h"
#include "documents/merge_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(PlanFile, ReadsEveryKey) {
    // continueWithoutConcentrators and addSubView are given the opposite of their defaults, so a
    // key that was ignored would show.
    const TPlan plan = ParsePlan(R"({
        "continueWithoutConcentrators": true,
        "ownServerHosts": ["10.0.0.5", "scada-1"],
        "opcServers": {"10.0.0.1": true, "10.0.0.12": false},
        "devices": {"K1": {"transfer": false}, "Насос": {"name": "Насос - 2"}},
        "controllerAddress": "192.168.5.7",
        "mapView": "Безымянный : Цех 1",
        "addSubView": false
    })");
    EXPECT_TRUE(plan.ContinueWithoutConcentrators);
    EXPECT_EQ(plan.OwnServerHosts, (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("scada-1")}));
    ASSERT_EQ(plan.OpcServers.size(), 2);
    EXPECT_EQ(plan.OpcServers[1], qMakePair(QStringLiteral("10.0.0.12"), false));
    ASSERT_EQ(plan.Devices.size(), 2);
    EXPECT_EQ(plan.Devices[0].first, QStringLiteral("K1"));
    // Transfer was given as false and Name was not given: the optionals keep a refusal apart from
    // no answer.
    EXPECT_EQ(plan.Devices[0].second.Transfer, std::optional<bool>(false));
    EXPECT_FALSE(plan.Devices[0].second.Name.has_value());
    EXPECT_EQ(plan.Devices[1].second.Name, std::optional<QString>(QStringLiteral("Насос - 2")));
    EXPECT_EQ(plan.ControllerAddress, std::optional<QString>(QStringLiteral("192.168.5.7")));
    EXPECT_EQ(plan.MapViewTitle, std::optional<QString>(QStringLiteral("Безымянный : Цех 1")));
    EXPECT_FALSE(plan.AddSubView);

    // A list answers the rows of one name one by one.
    const TPlan rows = ParsePlan(R"({"devices": {"K1": [{"transfer": false}, {"name": "K1 - 2"}]}})");
    // One K1 key with an array of two gives two pairs of the same name, in array order.
    ASSERT_EQ(rows.Devices.size(), 2);
    EXPECT_EQ(rows.Devices[1].first, QStringLiteral("K1"));
    EXPECT_EQ(rows.Devices[0].second.Transfer, std::optional<bool>(false));
    EXPECT_EQ(rows.Devices[1].second.Name, std::optional<QString>(QStringLiteral("K1 - 2")));

    const TPlan byId = ParsePlan(R"({"mapView": {"id": "ABC"}})");
    // The object form selects by id and must leave the title unset.
    EXPECT_EQ(byId.MapViewID, std::optional<QString>(QStringLiteral("ABC")));
    EXPECT_FALSE(byId.MapViewTitle.has_value());

    const TPlan empty = ParsePlan("{}");
    EXPECT_FALSE(empty.ContinueWithoutConcentrators);
    EXPECT_TRUE(empty.AddSubView);
}

TEST(PlanFile, RefusesWhatItDoesNotUnderstand) {
    // Keys are case-sensitive, and a wrong type is refused, not converted: 0 is no bool, and null
    // does not count as a missing key. One bad item refuses a whole device list, and so does an
    // empty list. An address needs four parts in ASCII digits, with no blanks around it.
    const struct {
        const char* json;
        const char16_t* reason;  // a part of the message
    } cases[] = {
        {"{", u"JSON"},
        {"[]", u"объектом"},
        {R"({"mapview": "x"})", u"mapview"},
        {R"({"addSubView": "yes"})", u"addSubView"},
        {R"({"ownServerHosts": "10.0.0.5"})", u"ownServerHosts"},
        {R"({"ownServerHosts": [5]})", u"ownServerHosts"},
        {R"({"opcServers": {"10.0.0.1": 1}})", u"opcServers.10.0.0.1"},
        {R"({"devices": {"K1": true}})", u"devices.K1"},
        {R"({"devices": {"K1": {"rename": "K2"}}})", u"devices.K1.rename"},
        {R"({"devices": {"K1": {"name": 7}}})", u"devices.K1.name"},
        {R"({"devices": {"K1": []}})", u"devices.K1"},
        {R"({"devices": {"K1": [{"transfer": true}, false]}})", u"devices.K1"},
        {R"({"controllerAddress": null})", u"controllerAddress"},
        {R"({"controllerAddress": "10.0.3.999"})", u"«controllerAddress» плана: «10.0.3.999» не IP-адрес"},
        {R"({"controllerAddress": "10.0.3"})", u"controllerAddress"},
        {R"({"controllerAddress": " 10.0.3.9"})", u"controllerAddress"},
        {R"({"controllerAddress": "10.0.3.9; rm"})", u"controllerAddress"},
        {R"({"controllerAddress": "１0.0.3.9"})", u"controllerAddress"},
        {R"({"mapView": {"title": "x"}})", u"mapView"},
        {R"({"mapView": {"id": "V1", "title": "x"}})", u"mapView"},
        {R"({"continueWithoutConcentrators": 0})", u"continueWithoutConcentrators"},
        {R"({"emptyMapId": "\"/><x"})", u"emptyMapId"},
        {R"({"emptyMapId": "{0F1E2D3C-0000-4000-8000-00000000ABCD}"})", u"emptyMapId"},
        {R"({"optimizeMap": "no"})", u"optimizeMap"},
        {R"({"emptyDestination": 1})", u"emptyDestination"},
    };
    for (const auto& c : cases) {
        try {
            ParsePlan(c.json);
            // Reached only when nothing was thrown, that is, when ParsePlan accepted the text.
            ADD_FAILURE() << c.json;
        } catch (const EMergeError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.reason))) << c.json << " -> " << e.Message().toStdString();
        }
    }
}

}  // namespace
