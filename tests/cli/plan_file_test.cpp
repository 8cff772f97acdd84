/*
 * Checks the plan, the JSON file that answers a run's questions in place of a person, and the
 * report written about a run. ParsePlan turns the text into a TPlan or throws EMergeError, and
 * TPlanUi applies that plan to the offers it is shown. In the other direction PlanFromRecord and
 * PlanJson turn a finished run's record into a plan, which must lead to the same answers when it
 * is read again. The last test feeds a hand-made record to ReportJson and looks at the kinds and
 * numbers that come out.
 */
#include "record/plan_file.h"
#include "cli/plan_ui.h"
#include "record/report.h"
#include "record/run_record.h"
#include "documents/merge_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Reads one plan that holds many keys, then small plans for the alternative forms of devices and
// mapView and for the defaults. The keys emptyDestination, optimizeMap and emptyMapId are read
// back in the SavedPlan test.
TEST(PlanFile, ReadsEveryKey) {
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
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(plan.OpcServers.size(), 2);
    EXPECT_EQ(plan.OpcServers[1], qMakePair(QStringLiteral("10.0.0.12"), false));
    ASSERT_EQ(plan.Devices.size(), 2);
    EXPECT_EQ(plan.Devices[0].first, QStringLiteral("K1"));
    EXPECT_EQ(plan.Devices[0].second.Transfer, std::optional<bool>(false));
    // An answer that the plan leaves out stays without a value, which is different from an answer
    // of false or an empty name: the offer then keeps its proposal.
    EXPECT_FALSE(plan.Devices[0].second.Name.has_value());
    EXPECT_EQ(plan.Devices[1].second.Name, std::optional<QString>(QStringLiteral("Насос - 2")));
    EXPECT_EQ(plan.ControllerAddress, std::optional<QString>(QStringLiteral("192.168.5.7")));
    EXPECT_EQ(plan.MapViewTitle, std::optional<QString>(QStringLiteral("Безымянный : Цех 1")));
    EXPECT_FALSE(plan.AddSubView);

    // A list answers the rows of one name one by one.
    const TPlan rows = ParsePlan(R"({"devices": {"K1": [{"transfer": false}, {"name": "K1 - 2"}]}})");
    // The list is flattened into two entries with the same key K1, in the order of the list. The
    // first entry answers the first row of that name, the second the next one.
    ASSERT_EQ(rows.Devices.size(), 2);
    EXPECT_EQ(rows.Devices[1].first, QStringLiteral("K1"));
    EXPECT_EQ(rows.Devices[0].second.Transfer, std::optional<bool>(false));
    EXPECT_EQ(rows.Devices[1].second.Name, std::optional<QString>(QStringLiteral("K1 - 2")));

    // A plain string in mapView is a title and an object with id is an identifier. The form that
    // was not used must stay without a value.
    const TPlan byId = ParsePlan(R"({"mapView": {"id": "ABC"}})");
    EXPECT_EQ(byId.MapViewID, std::optional<QString>(QStringLiteral("ABC")));
    EXPECT_FALSE(byId.MapViewTitle.has_value());

    // The defaults differ: going on without concentrators has to be asked for, while the sub-view
    // is added unless the plan says no.
    const TPlan empty = ParsePlan("{}");
    EXPECT_FALSE(empty.ContinueWithoutConcentrators);
    EXPECT_TRUE(empty.AddSubView);
}

TEST(PlanFile, RefusesWhatItDoesNotUnderstand) {
    // For a nested value the reason is the path of keys down to it, such as devices.K1.rename.
    // Keys are case-sensitive, so mapview is unknown. An empty list of answers is refused, as is a
    // mapView that has a title beside its id. The emptyMapId in braces is refused, though the same
    // identifier without braces is accepted in the SavedPlan test.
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
            // Reached when the plan was accepted. The loop goes on, so one run shows all the
            // wrongly accepted plans.
            ADD_FAILURE() << c.json;
        } catch (const EMergeError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.reason))) << c.json << " -> " << e.Message().toStdString();
        }
    }
}

// The plan's answers reach the offers and the lists; a name that nothing on offer carries ends the run.
TEST(PlanUi, AnswersDialogsAndRefusesUnknownEntries) {
    QString out, err;
    QTextStream protocol(&out), messages(&err);
    TPlan plan = ParsePlan(R"({"opcServers": {"B": false}, "devices": {"K1": {"transfer": false, "name": "K9"}},
                              "mapView": "Главный : Цех", "addSubView": false})");
    TPlanUi ui(plan, protocol, messages);

    // Both rows start ticked. The plan names B alone, so B loses its tick and A keeps what was
    // proposed.
    QList<TOpcServerRow> rows{{QStringLiteral("A"), true}, {QStringLiteral("B"), true}};
    EXPECT_TRUE(ui.SelectOpcServers(rows));
    EXPECT_TRUE(rows[0].Transfer);
    EXPECT_FALSE(rows[1].Transfer);

    TControllerChoice table;
    table.Dest = {{QStringLiteral("K1"), QString(), 1}};  // a destination name is not on offer
    // K1 stands second here while it is the first and only device in the plan, so the answer has
    // to be matched by name and not by position.
    table.Source = {{QStringLiteral("K3"), QString(), 3, 3, QStringLiteral("K3")},
                    {QStringLiteral("K1"), QString(), 2, 2, QStringLiteral("K1")}};
    // The table is changed in place: K1 loses its tick and still receives the new name K9, as the
    // two answers are applied independently.
    EXPECT_TRUE(ui.EditControllerSelection(table));
    EXPECT_FALSE(table.Source[1].Transfer);
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("K9"));
    EXPECT_TRUE(table.Source[0].Transfer) << "an offer the plan does not name keeps its proposal";
    // An error shown after the selection means that the caller refused it. The plan would give the
    // same answers again without end, so the next request throws and carries the text of that
    // error.
    ui.ShowError(QStringLiteral("Обнаружен повтор имени: K9"));
    try {
        ui.EditControllerSelection(table);
        ADD_FAILURE() << "a refused selection cannot be answered again";
    } catch (const EMergeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Обнаружен повтор имени: K9"));
    }

    // The second entry is matched by its full title with the parent in front, not by its short
    // name.
    const QList<TMapViewEntry> entries{{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("R")},
                                       {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V1")}};
    TMapViewChoice chosen;
    // The callback judges the choice: an empty string accepts it, and any other text is a reason
    // for refusal. As a plan has no second answer, a refusal ends in an exception, as the check
    // with a failing callback below shows.
    EXPECT_TRUE(ui.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QString(); }, {}));
    EXPECT_EQ(chosen.Index, 1);
    EXPECT_FALSE(chosen.AddSubView);
    EXPECT_THROW(ui.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QStringLiteral("сбой"); }, {}),
                 EMergeError);

    // The plans fail at different dialogs: the OPC server Z at the first, the device Z and the
    // surplus answer for K1 at the second, and both map views at the third. That is why the loop
    // calls all three in the order of a run.
    const struct {
        const char* json;
    } unknown[] = {{R"({"opcServers": {"Z": true}})"}, {R"({"mapView": "Нет"})"}, {R"({"mapView": {"id": "Q"}})"},
                   {R"({"devices": {"Z": {"transfer": true}}})"},
                   {R"({"devices": {"K1": [{"transfer": true}, {"transfer": false}]}})"}};  // one row of K1
    for (const auto& c : unknown) {
        // A new object for each plan, because the one above still holds the refusal from ShowError
        // and would throw for that reason alone.
        TPlanUi other(ParsePlan(c.json), protocol, messages);
        EXPECT_THROW({
            other.SelectOpcServers(rows);
            other.EditControllerSelection(table);
            other.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QString(); }, {});
        }, EMergeError) << c.json;
    }
}

// A plan saved from a run's record, written and read back, answers the same offers the way the
// run was answered: ticks, names with characters JSON must escape, the address, the options and
// the chosen view, by its titles or, when another entry has the same titles, by its id.
TEST(SavedPlan, ReplaysTheRecordedAnswers) {
    TRunRecord record;
    record.EmptyDestination = true;
    record.OptimizeMap = false;
    record.Findings.EmptyMapID = QStringLiteral("0F1E2D3C-0000-4000-8000-00000000ABCD");
    record.Questions = {{QStringLiteral("continueWithoutConcentrators"), QStringLiteral("[ОТКУДА]"), {}, {}, {}, true, {}},
                        {QStringLiteral("ownServerHost"), QStringLiteral("10.0.0.5"), {}, {}, {}, true, {}},
                        {QStringLiteral("input"), {}, QStringLiteral("IP"), {}, QStringLiteral("192.168.1.100"), false,
                         QStringLiteral("10.1.1.1")}};
    record.OpcOffered = {{QStringLiteral("A"), true}, {QStringLiteral("B"), true}};
    record.OpcChosen = {{QStringLiteral("A"), true}, {QStringLiteral("B"), false}};
    TControllerChoice offered;
    // The first name holds a quote and a backslash, which JSON must escape. Two further names
    // occur twice, so that a plan keyed by name has to tell rows of one name apart.
    offered.Source = {{QStringLiteral("K\"1\\"), QString(), 1, 4, QStringLiteral("K\"1\\ - 1")},
                      {QStringLiteral("Насос"), QString(), 2, 5, QStringLiteral("Насос")},
                      {QStringLiteral("Насос"), QString(), 3, 6, QStringLiteral("Насос - 1")},
                      {QStringLiteral("РС"), QString(), -1, -1, QStringLiteral("РС")},
                      {QStringLiteral("РС"), QString(), -1, -1, QStringLiteral("РС")}};
    // Starts as a copy of the offers, so a row that is not touched below was accepted as proposed.
    TControllerChoice accepted = offered;
    accepted.Source[0].NewName = QStringLiteral("K <новый>");
    accepted.Source[1].Transfer = false;  // two rows of one name, answered apart
    accepted.Source[2].NewName = QStringLiteral("Насос-2");
    accepted.Source[3].Transfer = accepted.Source[4].Transfer = false;  // answered alike
    record.ControllersOffered = offered;
    record.ControllersAccepted = accepted;

    // The full way round: record to plan, plan to text, text back to plan. The later checks use
    // this result, so a loss at any of the three steps shows up.
    const TPlan plan = ParsePlan(PlanJson(PlanFromRecord(record)));
    EXPECT_TRUE(plan.EmptyDestination);
    EXPECT_FALSE(plan.OptimizeMap);
    EXPECT_EQ(plan.EmptyMapID, record.Findings.EmptyMapID);
    EXPECT_TRUE(plan.ContinueWithoutConcentrators);
    EXPECT_EQ(plan.OwnServerHosts, QStringList{QStringLiteral("10.0.0.5")});
    QString out, err;
    QTextStream protocol(&out), messages(&err);
    TPlanUi ui(plan, protocol, messages);
    EXPECT_EQ(ui.InputText(QStringLiteral("IP"), QString(), QStringLiteral("192.168.1.100")), QStringLiteral("10.1.1.1"));
    QList<TOpcServerRow> rows = record.OpcOffered;
    ui.SelectOpcServers(rows);
    EXPECT_EQ(rows[1].Transfer, false);
    // The plan is applied to the untouched offers. Comparing the whole choice also covers the rows
    // that must stay as they were.
    TControllerChoice shown = offered;
    ui.EditControllerSelection(shown);
    EXPECT_EQ(shown, accepted);

    // Entries 1 and 2 share their titles, so those must be told apart by the identifiers V1 and
    // V2. Entry 3 has the identifier V2 as well but a title of its own. Neither the title nor the
    // identifier alone would find all four.
    const QList<TMapViewEntry> views{{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("R")},
                                     {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V1")},
                                     {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V2")},
                                     {QStringLiteral("Главный : Цех : Печь"), QStringLiteral("Печь"), 2, QStringLiteral("V2")}};
    for (int index = 0; index < views.size(); ++index) {
        SCOPED_TRACE(index);
        TRunRecord mapRecord;
        mapRecord.MapViews = views;
        // Even positions add the sub-view and odd ones do not, so both values make the round trip.
        mapRecord.MapChosen = TMapViewChoice{index, index % 2 == 0};
        TPlanUi mapUi(ParsePlan(PlanJson(PlanFromRecord(mapRecord))), protocol, messages);
        TMapViewChoice chosen;
        mapUi.ChooseMapView(views, chosen, [](const TMapViewChoice&) { return QString(); }, {});
        EXPECT_EQ(chosen.Index, index);
        EXPECT_EQ(chosen.AddSubView, index % 2 == 0);
    }
}

}  // namespace

// The report says what the merge did with each offer: a networked controller numbered 0 is a
// controller, only the inventory's local controller is "localController", and a carried
// controller's number is the one the files keep, the converted local controller's the proposed one.
TEST(Report, KindsAndNumbersFollowTheMergeNotTheProposals) {
    TRunRecord record;
    record.Outcome = QStringLiteral("success");
    TControllerChoice choice;
    // The third value of a row is the source's number and the fourth the proposed one. The first
    // two rows both have number 0, so a zero cannot be what marks the local controller. The device
    // has -1 for both, which stands for no number.
    choice.Source = {{QStringLiteral("Сеть-0"), QStringLiteral("10.0.0.9"), 0, 3, QStringLiteral("Сеть-0"), true},
                     {QStringLiteral("ВИРМ-8(4)"), QStringLiteral("localhost"), 0, 4, QStringLiteral("ВИРМ-8(4) - 1"), true},
                     {QStringLiteral("Счётчик"), QString(), -1, -1, QStringLiteral("Счётчик"), true}};
    record.ControllersOffered = choice;
    TServerFindings server;
    server.Choice = choice;
    // The second offer has the origin Item, like the plain device after it. What makes it the
    // local controller is its position in LocalController, set below.
    server.Origins = {TDeviceOrigin::Controller, TDeviceOrigin::Item, TDeviceOrigin::Item};
    server.LocalController = 1;
    server.ConvertedController = 1;
    server.ConvertedControllerIP = QStringLiteral("10.0.0.2");
    server.Finished = true;
    record.Findings.Server = server;

    const QJsonObject report = QJsonDocument::fromJson(ReportJson(record, QStringLiteral("test"))).object();
    QStringList kinds;
    for (const QJsonValue& v : report.value(u"controllers").toObject().value(u"offered").toArray())
        kinds << v.toObject().value(u"kind").toString();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("controller"), QStringLiteral("localController"), QStringLiteral("device")}));
    const QJsonArray carried = report.value(u"changes").toObject().value(u"devicesCarried").toArray();
    ASSERT_EQ(carried.size(), 3);
    // The networked controller keeps its own number 0, although 3 was proposed.
    EXPECT_EQ(carried[0].toObject().value(u"number"), QJsonValue(0));
    EXPECT_EQ(carried[0].toObject().value(u"proposedNumber"), QJsonValue(3));
    // The converted local controller had 0 and takes the proposed 4.
    EXPECT_EQ(carried[1].toObject().value(u"number"), QJsonValue(4));
    // The key must be present and hold null. A key left out would read as undefined, which does
    // not equal null.
    EXPECT_EQ(carried[2].toObject().value(u"number"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(report.value(u"changes").toObject().value(u"localController").toObject().value(u"name").toString(),
              QStringLiteral("ВИРМ-8(4)"));

    // Without a local controller in the inventory nothing is reported as one.
    record.Findings.Server->LocalController = -1;
    // Both positions go back to -1, as they are for an inventory without a local controller, while
    // the offers stay the same.
    record.Findings.Server->ConvertedController = -1;
    const QJsonObject plain = QJsonDocument::fromJson(ReportJson(record, QStringLiteral("test"))).object();
    EXPECT_EQ(plain.value(u"controllers").toObject().value(u"offered").toArray()[0].toObject().value(u"kind").toString(),
              QStringLiteral("controller"));
    // isNull is false for an absent key, so the report has to write localController with a null
    // value.
    EXPECT_TRUE(plain.value(u"changes").toObject().value(u"localController").isNull());
}
