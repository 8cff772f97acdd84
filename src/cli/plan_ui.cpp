/*
 * Plays the person's part in a run, taking each answer from the plan. Log writes to the protocol,
 * while questions and errors go through Message to the other stream, where a question appears with
 * its answer. The selection methods change the caller's rows or choice in place, and throw
 * EMergeError when the plan names something that is not on offer. ShowError also keeps its text,
 * which EditControllerSelection throws if it is called again.
 */
#include "cli/plan_ui.h"

#include "documents/merge_error.h"

namespace {

// What is on offer, for an error about a plan entry that names something else.
QString OnOffer(const QStringList& names) {
    // An empty list gets its own wording, as the join below would leave a bare pair of quotes.
    if (names.isEmpty())
        return QStringLiteral(" (в списке ничего нет)");
    return QStringLiteral(" (в списке: «") + names.join(QStringLiteral("», «")) + QStringLiteral("»)");
}
}  // namespace

void TPlanUi::Log(const QString& text) {
    FProtocol << text << '\n';
    // Flushed per line, so that the protocol can be followed while the run goes on.
    FProtocol.flush();
}

void TPlanUi::Message(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FMessages << shown << '\n';
    FMessages.flush();
}

bool TPlanUi::Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon) {
    // No is the answer unless the plan says yes, which also covers a kind the switch does not
    // list.
    bool answer = false;
    switch (kind) {
    case TQuestion::MissingConcentrators:
        answer = FPlan.ContinueWithoutConcentrators;
        break;
    case TQuestion::OwnServerHost:
        answer = FPlan.OwnServerHosts.contains(subject);
        break;
    }
    Message(text + (answer ? QStringLiteral(" — да") : QStringLiteral(" — нет")));
    return answer;
}

QString TPlanUi::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    // Without an address in the plan the proposed text is accepted, even if it is empty.
    const QString answer = FPlan.ControllerAddress.value_or(defaultText);
    Message(caption + QStringLiteral(": ") + prompt + answer);
    return answer;
}

void TPlanUi::ShowError(const QString& text) {
    FLastError = text;
    Message(text);
}

bool TPlanUi::SelectOpcServers(QList<TOpcServerRow>& rows) {
    // A key names one server ("host{CLSID}") or, as older plans do, every server of a host.
    for (const auto& [key, tick] : std::as_const(FPlan.OpcServers)) {
        // The search does not stop at the first match, since a host key may tick several rows.
        // Entries apply in plan order, so a later one overrides an earlier one on the same row;
        // rows no entry names keep the tick they came with.
        bool found = false;
        for (TOpcServerRow& row : rows) {
            if (PlanKeyNamesServer(key, row)) {
                row.Transfer = tick;
                found = true;
            }
        }
        if (!found) {
            // The list takes the form of the key: full server names if it contains "{", bare hosts
            // otherwise.
            QStringList servers;
            for (const TOpcServerRow& row : std::as_const(rows))
                servers << (key.contains(u'{') ? row.Server() : row.Host);
            throw EMergeError(QStringLiteral("В плане указан OPC-сервер, которого нет в списке: ") + key + OnOffer(servers));
        }
    }
    return true;
}

bool TPlanUi::EditControllerSelection(TControllerChoice& choice) {
    // Nobody can answer a refused selection a second time.
    if (FControllerDialogShown)
        throw EMergeError(FLastError);
    // Set before the plan is applied, so that a second call, which follows a refusal, throws
    // instead of offering the same answers again.
    FControllerDialogShown = true;
    // A name may stand in the plan several times. Its entries are handled together at the first
    // one, and the later ones are skipped.
    QStringList done;
    for (const auto& [name, first] : std::as_const(FPlan.Devices)) {
        if (done.contains(name))
            continue;
        done << name;
        QList<TDevicePlan> answers;
        for (const auto& [other, device] : std::as_const(FPlan.Devices))
            if (other == name)
                answers << device;
        // Pointers into choice.Source, so the changes below reach the caller. They stay valid
        // because the list is not resized here.
        QList<TOfferedController*> rows;
        for (TOfferedController& offer : choice.Source)
            if (offer.Name == name)
                rows << &offer;
        // One answer serves every row of that name; several must match the rows one to one. With
        // three rows, one answer sets all three and two answers are an error. Several answers with
        // no row at all pass on to the "not in the list" error below.
        if (answers.size() > 1 && !rows.isEmpty() && rows.size() != answers.size())
            throw EMergeError(QStringLiteral("В плане для контроллера %1 ответов %2, а строк с этим именем в списке %3")
                                  .arg(name)
                                  .arg(answers.size())
                                  .arg(rows.size()));
        for (qsizetype k = 0; k < rows.size(); ++k) {
            const TDevicePlan& device = answers.size() > 1 ? answers[k] : answers[0];
            // A field the plan leaves out keeps the value already proposed in the row.
            if (device.Transfer)
                rows[k]->Transfer = *device.Transfer;
            if (device.Name)
                rows[k]->NewName = *device.Name;
        }
        if (rows.isEmpty()) {
            QStringList names;
            for (const TOfferedController& offer : std::as_const(choice.Source))
                if (!names.contains(offer.Name))
                    names << offer.Name;
            throw EMergeError(QStringLiteral("В плане указан контроллер, которого нет в списке: ") + name + OnOffer(names));
        }
    }
    return true;
}

bool TPlanUi::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                            const std::function<QString(const TMapViewChoice&)>& glue,
                            const std::function<TViewDrawing(int)>&) {
    choice.AddSubView = FPlan.AddSubView;
    // With no view in the plan, the index the caller set is kept as the choice.
    if (FPlan.MapViewTitle || FPlan.MapViewID) {
        choice.Index = -1;
        // The first match wins, and an ID takes precedence over a title. Both are compared
        // exactly, including case.
        for (int i = 0; i < entries.size() && choice.Index < 0; ++i) {
            if (FPlan.MapViewID ? entries[i].ID == *FPlan.MapViewID
                                : entries[i].Path == *FPlan.MapViewTitle)
                choice.Index = i;
        }
        if (choice.Index < 0) {
            QStringList views;
            for (const TMapViewEntry& entry : entries)
                views << (FPlan.MapViewID ? QStringLiteral("id %1: %2").arg(entry.ID, entry.Path)
                                          : entry.Path);
            throw EMergeError(QStringLiteral("В плане указан вид карты, которого нет в списке: ") +
                              (FPlan.MapViewID ? QStringLiteral("id ") + *FPlan.MapViewID : *FPlan.MapViewTitle) +
                              OnOffer(views));
        }
    }
    // glue returns the reason for a refusal, or an empty string on success. Asking again would
    // give the same answer, so a refusal is shown and then ends the run.
    const QString error = glue(choice);
    if (!error.isEmpty()) {
        ShowError(error);
        throw EMergeError(error);
    }
    return true;
}
