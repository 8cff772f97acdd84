#include "cli/plan_ui.h"

#include "documents/merge_error.h"

namespace {
QString WithoutLeadingBlanks(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}
}  // namespace

void TPlanUi::Log(const QString& text) {
    FProtocol << text << '\n';
    FProtocol.flush();
}

void TPlanUi::Message(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FMessages << shown << '\n';
    FMessages.flush();
}

bool TPlanUi::Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon) {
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
    const QString answer = FPlan.ControllerAddress.value_or(defaultText);
    Message(caption + QStringLiteral(": ") + prompt + answer);
    return answer;
}

void TPlanUi::ShowError(const QString& text) {
    FLastError = text;
    Message(text);
}

bool TPlanUi::SelectOpcServers(QList<TOpcServerRow>& rows) {
    for (const auto& [host, tick] : std::as_const(FPlan.OpcServers)) {
        bool found = false;
        for (TOpcServerRow& row : rows) {
            if (row.Host == host) {
                row.Transfer = tick;
                found = true;
            }
        }
        if (!found)
            throw EMergeError(QStringLiteral("В плане указан OPC-сервер, которого нет в списке: ") + host);
    }
    return true;
}

bool TPlanUi::EditControllerSelection(TControllerChoice& choice) {
    // Nobody can answer a refused selection a second time.
    if (FControllerDialogShown)
        throw EMergeError(FLastError);
    FControllerDialogShown = true;
    for (const auto& [name, device] : std::as_const(FPlan.Devices)) {
        bool found = false;
        for (TOfferedController& offer : choice.Source) {
            if (offer.Name != name)
                continue;
            found = true;
            if (device.Transfer)
                offer.Transfer = *device.Transfer;
            if (device.Name)
                offer.NewName = *device.Name;
        }
        if (!found)
            throw EMergeError(QStringLiteral("В плане указан контроллер, которого нет в списке: ") + name);
    }
    return true;
}

bool TPlanUi::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                            const std::function<QString(const TMapViewChoice&)>& glue) {
    choice.AddSubView = FPlan.AddSubView;
    if (FPlan.MapViewTitle || FPlan.MapViewID) {
        choice.Index = -1;
        for (int i = 0; i < entries.size() && choice.Index < 0; ++i) {
            if (FPlan.MapViewID ? entries[i].ID == *FPlan.MapViewID
                                : WithoutLeadingBlanks(entries[i].Text) == *FPlan.MapViewTitle)
                choice.Index = i;
        }
        if (choice.Index < 0)
            throw EMergeError(QStringLiteral("В плане указан вид карты, которого нет в списке: ") +
                              (FPlan.MapViewID ? QStringLiteral("id ") + *FPlan.MapViewID : *FPlan.MapViewTitle));
    }
    const QString error = glue(choice);
    if (!error.isEmpty()) {
        ShowError(error);
        throw EMergeError(error);
    }
    return true;
}
