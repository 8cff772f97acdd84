/*
 * Checks how TPlanUi answers a run's dialogs from a plan read by ParsePlan. The dialogs are called
 * directly on small hand-made offers: the OPC servers, the devices and the map view. Answers
 * change the offers in place, and an answer that fits nothing on offer must end in EMergeError.
 * Servers are told apart by host and CLSID, which has its own set of plans and expected ticks.
 */
#include "cli/plan_ui.h"
#include "record/plan_file.h"
#include "documents/merge_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The plan's answers reach the offers and the lists; a name that nothing on offer carries ends the run.
TEST(PlanUi, AnswersDialogsAndRefusesUnknownEntries) {
    QString out, err;
    QTextStream protocol(&out), messages(&err);
    TPlan plan = ParsePlan(R"({"opcServers": {"B": false}, "devices": {"K1": {"transfer": false, "name": "K9"}},
                              "mapView": "Главный : Цех", "addSubView": false})");
    TPlanUi ui(plan, protocol, messages);

    // These rows have no CLSID, so the plan's key B is compared with the host alone.
    QList<TOpcServerRow> rows{{QStringLiteral("A"), true}, {QStringLiteral("B"), true}};
    EXPECT_TRUE(ui.SelectOpcServers(rows));
    EXPECT_TRUE(rows[0].Transfer);
    EXPECT_FALSE(rows[1].Transfer);

    TControllerChoice table;
    table.Dest = {{QStringLiteral("K1"), QString(), 1}};  // a destination name is not on offer
    // The source offers K3 before K1, so the plan's answer must find its row by name.
    table.Source = {{QStringLiteral("K3"), QString(), 3, 3, QStringLiteral("K3")},
                    {QStringLiteral("K1"), QString(), 2, 2, QStringLiteral("K1")}};
    EXPECT_TRUE(ui.EditControllerSelection(table));
    EXPECT_FALSE(table.Source[1].Transfer);
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("K9"));
    EXPECT_TRUE(table.Source[0].Transfer) << "an offer the plan does not name keeps its proposal";
    // Tells the object that its selection was refused. Asked again, it throws with this text,
    // because a plan has just the one answer and repeating it would never end.
    ui.ShowError(QStringLiteral("Обнаружен повтор имени: K9"));
    try {
        ui.EditControllerSelection(table);
        ADD_FAILURE() << "a refused selection cannot be answered again";
    } catch (const EMergeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Обнаружен повтор имени: K9"));
    }

    const QList<TMapViewEntry> entries{{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("R")},
                                       {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V1")}};
    TMapViewChoice chosen;
    // The callback returns the reason against a choice; an empty string lets it through. The
    // refusal further down must throw, since there is no other view to offer instead.
    EXPECT_TRUE(ui.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QString(); }, {}));
    EXPECT_EQ(chosen.Index, 1);
    EXPECT_FALSE(chosen.AddSubView);
    EXPECT_THROW(ui.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QStringLiteral("сбой"); }, {}),
                 EMergeError);

    // A server is its host and CLSID; a key with the host alone, as older plans have, answers
    // every server of that host.
    const QList<TOpcServerRow> servers{{QStringLiteral("10.0.0.5"), true, QStringLiteral("A")},
                                       {QStringLiteral("10.0.0.5"), true, QStringLiteral("B")},
                                       {QStringLiteral("10.0.0.6"), true, QStringLiteral("A")}};
    const struct {
        const char* json;
        QList<bool> ticks;
    } byServer[] = {
        {R"({"opcServers": {"10.0.0.5{A}": true, "10.0.0.5{B}": false}})", {true, false, true}},
        {R"({"opcServers": {"10.0.0.5": false}})", {false, false, true}},
        {R"({"opcServers": {"10.0.0.5": false, "10.0.0.5{B}": true}})", {false, true, true}},
    };
    for (const auto& c : byServer) {
        SCOPED_TRACE(c.json);
        // A fresh copy for each plan, as SelectOpcServers changes the rows it is given.
        QList<TOpcServerRow> offered = servers;
        TPlanUi(ParsePlan(c.json), protocol, messages).SelectOpcServers(offered);
        QList<bool> ticks;
        for (const TOpcServerRow& row : offered)
            ticks << row.Transfer;
        EXPECT_EQ(ticks, c.ticks);
    }
    try {
        QList<TOpcServerRow> offered = servers;
        // The host is on offer but not with the CLSID C, so a matching host must not be enough.
        TPlanUi(ParsePlan(R"({"opcServers": {"10.0.0.5{C}": false}})"), protocol, messages).SelectOpcServers(offered);
        ADD_FAILURE() << "a server that is not on offer is refused";
    } catch (const EMergeError& e) {
        // The whole message is compared: it repeats the key and lists the offers in their order,
        // written the way a plan has to name them.
        EXPECT_EQ(e.Message(), QStringLiteral("В плане указан OPC-сервер, которого нет в списке: 10.0.0.5{C} "
                                              "(в списке: «10.0.0.5{A}», «10.0.0.5{B}», «10.0.0.6{A}»)"));
    }

    const struct {
        const char* json;
    } unknown[] = {{R"({"opcServers": {"Z": true}})"}, {R"({"mapView": "Нет"})"}, {R"({"mapView": {"id": "Q"}})"},
                   {R"({"devices": {"Z": {"transfer": true}}})"},
                   {R"({"devices": {"K1": [{"transfer": true}, {"transfer": false}]}})"}};  // one row of K1
    for (const auto& c : unknown) {
        // Each plan gets its own object, free of the refusal that ShowError left in the first one.
        TPlanUi other(ParsePlan(c.json), protocol, messages);
        EXPECT_THROW({
            other.SelectOpcServers(rows);
            other.EditControllerSelection(table);
            other.ChooseMapView(entries, chosen, [](const TMapViewChoice&) { return QString(); }, {});
        }, EMergeError) << c.json;
    }
}

}  // namespace
