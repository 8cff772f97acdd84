#include "record/run_record.h"
#include "cli/plan_ui.h"
#include "record/plan_file.h"
#include "documents/merge_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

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
                        // Answered no: a replay must not make this remote server localhost.
                        {QStringLiteral("ownServerHost"), QStringLiteral("10.0.0.7"), {}, {}, {}, false, {}},
                        {QStringLiteral("input"), {}, QStringLiteral("IP"), {}, QStringLiteral("192.168.1.100"), false,
                         QStringLiteral("10.1.1.1")}};
    // Two servers on one host, answered apart, and a server of another host.
    record.OpcOffered = {{QStringLiteral("10.0.0.5"), true, QStringLiteral("A")},
                         {QStringLiteral("10.0.0.5"), true, QStringLiteral("B")},
                         {QStringLiteral("10.0.0.6"), true, QStringLiteral("A")}};
    record.OpcChosen = {{QStringLiteral("10.0.0.5"), true, QStringLiteral("A")},
                        {QStringLiteral("10.0.0.5"), false, QStringLiteral("B")},
                        {QStringLiteral("10.0.0.6"), false, QStringLiteral("A")}};
    TControllerChoice offered;
    offered.Source = {{QStringLiteral("K\"1\\"), QString(), 1, 4, QStringLiteral("K\"1\\ - 1")},
                      {QStringLiteral("Насос"), QString(), 2, 5, QStringLiteral("Насос")},
                      {QStringLiteral("Насос"), QString(), 3, 6, QStringLiteral("Насос - 1")},
                      {QStringLiteral("РС"), QString(), -1, -1, QStringLiteral("РС")},
                      {QStringLiteral("РС"), QString(), -1, -1, QStringLiteral("РС")}};
    TControllerChoice accepted = offered;
    accepted.Source[0].NewName = QStringLiteral("K <новый>");
    accepted.Source[1].Transfer = false;  // two rows of one name, answered apart
    accepted.Source[2].NewName = QStringLiteral("Насос-2");
    accepted.Source[3].Transfer = accepted.Source[4].Transfer = false;  // answered alike
    record.ControllersOffered = offered;
    record.ControllersAccepted = accepted;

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
    EXPECT_EQ(rows, record.OpcChosen);
    TControllerChoice shown = offered;
    ui.EditControllerSelection(shown);
    EXPECT_EQ(shown, accepted);

    const QList<TMapViewEntry> views{{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("R")},
                                     {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V1")},
                                     {QStringLiteral("Главный : Цех"), QStringLiteral("Цех"), 1, QStringLiteral("V2")},
                                     {QStringLiteral("Главный : Цех : Печь"), QStringLiteral("Печь"), 2, QStringLiteral("V2")}};
    for (int index = 0; index < views.size(); ++index) {
        SCOPED_TRACE(index);
        TRunRecord mapRecord;
        mapRecord.MapViews = views;
        mapRecord.MapChosen = TMapViewChoice{index, index % 2 == 0};
        TPlanUi mapUi(ParsePlan(PlanJson(PlanFromRecord(mapRecord))), protocol, messages);
        TMapViewChoice chosen;
        mapUi.ChooseMapView(views, chosen, [](const TMapViewChoice&) { return QString(); }, {});
        EXPECT_EQ(chosen.Index, index);
        EXPECT_EQ(chosen.AddSubView, index % 2 == 0);
    }
}

}  // namespace
