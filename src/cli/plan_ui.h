#pragma once

#include "record/plan_file.h"
#include "common/run_ui.h"

#include <QTextStream>

// Answers a run from a plan file: the protocol goes to one stream, the text of every message
// box to the other. An answer the plan cannot give ends the run with an error.
class TPlanUi : public IRunUi {
public:
    TPlanUi(const TPlan& plan, QTextStream& protocol, QTextStream& messages)
        : FPlan(plan), FProtocol(protocol), FMessages(messages) {}

    void Log(const QString& text) override;
    bool Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) override;
    QString InputText(const QString& caption, const QString& prompt, const QString& defaultText) override;
    void ShowError(const QString& text) override;
    bool SelectOpcServers(QList<TOpcServerRow>& rows) override;
    bool EditControllerSelection(TControllerChoice& choice) override;
    bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                       const std::function<QString(const TMapViewChoice&)>& glue,
                       const std::function<TViewDrawing(int)>& preview) override;

private:
    void Message(const QString& text);

    TPlan FPlan;
    QTextStream& FProtocol;
    QTextStream& FMessages;
    bool FControllerDialogShown = false;
    QString FLastError;
};
