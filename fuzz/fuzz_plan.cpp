// The plan file: any bytes either give a plan or are refused with EMergeError, and a plan answers
// every question and dialog of a run by returning or by EMergeError, nothing else; written out as a
// saved plan, it reads back the same.

#include "record/plan_file.h"
#include "cli/plan_ui.h"
#include "documents/merge_error.h"
#include "fuzz_support.h"

#include <QTextStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    TPlan plan;
    try {
        plan = ParsePlan(json);
    } catch (const EMergeError& e) {
        FUZZ_CHECK(!e.Message().isEmpty(), QStringLiteral("a refusal gives its reason"));
        return 0;
    }

    // A plan written out (as --save-plan does) reads back to the same plan.
    const QByteArray written = PlanJson(plan);
    try {
        FUZZ_CHECK(PlanJson(ParsePlan(written)) == written, QString::fromUtf8(written));
    } catch (const EMergeError& e) {
        FUZZ_CHECK(false, QStringLiteral("a written plan is refused: ") + e.Message());
    }

    QString protocol;
    QString messages;
    QTextStream protocolStream(&protocol);
    QTextStream messageStream(&messages);
    TPlanUi ui(plan, protocolStream, messageStream);
    ui.Log(QStringLiteral("Проверка настроек..."));
    FUZZ_CHECK(ui.Confirm(TQuestion::MissingConcentrators, QStringLiteral("[КУДА]"), QStringLiteral("?"),
                          TDialogIcon::Error) == plan.ContinueWithoutConcentrators,
               QString());
    for (const QString& host : plan.OwnServerHosts)
        FUZZ_CHECK(ui.Confirm(TQuestion::OwnServerHost, host, QStringLiteral("?"), TDialogIcon::Question), host);
    ui.InputText(QStringLiteral("IP"), QStringLiteral("?"), QStringLiteral("192.168.1.100"));

    // Dialogs offered with what the plan names and a little more.
    QList<TOpcServerRow> rows{{QStringLiteral("10.0.0.1"), true}};
    for (const auto& [host, tick] : plan.OpcServers)
        rows.append({host, !tick});
    try {
        ui.SelectOpcServers(rows);
    } catch (const EMergeError&) {
    }

    TControllerChoice controllers;
    for (qsizetype K = 0; K <= plan.Devices.size(); ++K) {
        TOfferedController offer;
        offer.Name = K < plan.Devices.size() ? plan.Devices[K].first : QStringLiteral("ЦТП-1");
        offer.NewName = offer.Name;
        controllers.Source << offer;
    }
    try {
        ui.EditControllerSelection(controllers);
    } catch (const EMergeError&) {
    }

    const QString root = QStringLiteral("Безымянный");
    QList<TMapViewEntry> entries{{root, root, 1, QStringLiteral("A")}};
    if (plan.MapViewTitle)
        entries.append({*plan.MapViewTitle, *plan.MapViewTitle, 2, QStringLiteral("B")});
    if (plan.MapViewID)
        entries.append({root + QStringLiteral(" : Вид"), QStringLiteral("Вид"), 2, *plan.MapViewID});
    // A plan names a view by its path of titles or by its id, both as the list holds them: the
    // view it names is always on offer here.
    const bool offered = true;
    TMapViewChoice choice;
    try {
        const bool glued = ui.ChooseMapView(entries, choice, [&entries](const TMapViewChoice& c) {
            return c.Index >= 0 && c.Index < entries.size() ? QString() : QStringLiteral("Следует выбрать Вид карты!");
        }, {});
        FUZZ_CHECK(glued && choice.Index >= 0 && choice.Index < entries.size(), QString::number(choice.Index));
        FUZZ_CHECK(choice.AddSubView == plan.AddSubView, QString());
    } catch (const EMergeError& e) {
        FUZZ_CHECK(!offered, QStringLiteral("a plan's own view is found: ") + e.Message());
    }
    return 0;
}
