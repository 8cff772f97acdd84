/*
 * Records a merge run while it happens and turns the record back into a plan. TRunRecorder sits
 * between the run and the real user interface: it forwards each call and notes what was asked and
 * what came back. TRecordedRun clears that record, runs the merge, then adds the options, outcome
 * and findings and keeps the whole as the last record. ResultFiles hashes the result folder
 * separately, on request, and PlanFromRecord derives the answers that a batch run needs.
 */
#include "record/run_record.h"

#include "common/workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// These texts are compared literally by PlanFromRecord and written to the report, so changing one
// here without the other loses the answer from saved plans.
QString QuestionKind(TQuestion kind) {
    switch (kind) {
    case TQuestion::MissingConcentrators: return QStringLiteral("continueWithoutConcentrators");
    case TQuestion::OwnServerHost: return QStringLiteral("ownServerHost");
    }
    return QString();
}

}  // namespace

void TRunRecorder::Log(const QString& text) {
    if (text.startsWith(QStringLiteral("Внимание: ")))
        Record.WarningLines << text;
    FUi.Log(text);
}

// The question is recorded after it has been answered; if the dialog throws, no entry with a
// made-up answer is left behind.
bool TRunRecorder::Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) {
    const bool yes = FUi.Confirm(kind, subject, text, icon);
    TAnsweredQuestion q;
    q.Kind = QuestionKind(kind);
    q.Subject = subject;
    q.Text = text;
    q.Yes = yes;
    Record.Questions << q;
    return yes;
}

QString TRunRecorder::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    const QString answer = FUi.InputText(caption, prompt, defaultText);
    TAnsweredQuestion q;
    q.Kind = QStringLiteral("input");
    q.Text = caption;
    q.Prompt = prompt;
    q.Default = defaultText;
    q.Answer = answer;
    Record.Questions << q;
    return answer;
}

void TRunRecorder::ShowError(const QString& text) {
    Record.ErrorBoxes << text;
    FUi.ShowError(text);
}

bool TRunRecorder::SelectOpcServers(QList<TOpcServerRow>& rows) {
    Record.OpcDialogShown = true;
    // The dialog edits rows in place, so the list is copied before and after the call. The second
    // copy is kept even when the dialog returns false.
    Record.OpcOffered = rows;
    const bool ok = FUi.SelectOpcServers(rows);
    Record.OpcChosen = rows;
    return ok;
}

bool TRunRecorder::EditControllerSelection(TControllerChoice& choice) {
    // A refused selection brings the dialog up again with an edited choice. The first offer is
    // kept and the accepted one overwritten, so after three showings the record holds the first
    // input, the last output and a count of 3.
    if (!Record.ControllersOffered)
        Record.ControllersOffered = choice;
    ++Record.ControllerDialogShown;
    const bool ok = FUi.EditControllerSelection(choice);
    Record.ControllersAccepted = choice;
    return ok;
}

bool TRunRecorder::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                                 const std::function<QString(const TMapViewChoice&)>& glue,
                                 const std::function<TViewDrawing(int)>& preview) {
    Record.MapDialogShown = true;
    Record.MapViews = entries;
    // Wraps the glue so that each try is noted, failed ones too, before the dialog sees the
    // result. The lambda refers to the caller's glue and to this recorder, so it may be called
    // only while ChooseMapView is running.
    const auto recordingGlue = [this, &glue](const TMapViewChoice& tried) {
        const QString error = glue(tried);
        Record.MapAttempts << TMapAttempt{tried, error};
        if (error.isEmpty())
            Record.MapChosen = tried;
        return error;
    };
    return FUi.ChooseMapView(entries, choice, recordingGlue, preview);
}

bool TRecordedRun::Run(const QString& root, const TMergeOptions& options) {
    // The recorder outlives a run, so it is emptied first; otherwise questions of an earlier run
    // would mix with the new ones. FRecord is replaced only at the end, so an exception from the
    // run leaves the previous record in place.
    FRecorder.Record = {};
    const bool ok = FRun.Run(root, options);
    TRunRecord record = std::move(FRecorder.Record);
    FRecorder.Record = {};
    record.Root = root;
    record.EmptyDestination = options.EmptyDestination;
    record.OptimizeMap = options.OptimizeMap;
    record.Outcome = ok ? QStringLiteral("success") : QStringLiteral("error");
    record.Error = FRun.Findings.Error;
    record.Findings = FRun.Findings;
    record.ResultFolder = FRun.Files().ResultFolder();
    FRecord = std::move(record);
    return ok;
}

QList<TResultFile> ResultFiles(const QString& resultFolder, const TWrittenFiles& written) {
    QSet<QString> merged;
    // Both sides of the later comparison are made absolute, so a file written through a relative
    // path still matches the one found in the folder.
    for (const TWrittenFile& file : written)
        merged.insert(QFileInfo(file.FileName).absoluteFilePath());
    QList<TResultFile> files;
    if (!QFileInfo(resultFolder).isDir())
        return files;
    // Absolute, so that a relative root still gives paths relative to the result folder.
    const QString folder = QFileInfo(resultFolder).absoluteFilePath();
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        TResultFile file;
        file.Path = base.relativeFilePath(path);
        file.Merged = merged.contains(QFileInfo(path).absoluteFilePath());
        QFile f(path);
        // A file that cannot be opened stays in the list with size 0 and an empty hash instead of
        // ending the listing.
        if (f.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&f);
            file.Sha256 = hash.result().toHex();
            file.Size = f.size();
        }
        files << file;
    }
    // QDirIterator promises no order, so sorting makes the lists of two runs comparable.
    std::sort(files.begin(), files.end(),
              [](const TResultFile& a, const TResultFile& b) { return a.Path < b.Path; });
    return files;
}

TPlan PlanFromRecord(const TRunRecord& record) {
    TPlan plan;
    plan.EmptyDestination = record.EmptyDestination;
    plan.OptimizeMap = record.OptimizeMap;
    if (!record.Findings.EmptyMapID.isEmpty())
        plan.EmptyMapID = record.Findings.EmptyMapID;
    // A host is listed once and only for a yes; a no is expressed by its absence. With several
    // input boxes the last answer wins.
    for (const TAnsweredQuestion& q : record.Questions) {
        if (q.Kind == u"continueWithoutConcentrators")
            plan.ContinueWithoutConcentrators = q.Yes;
        else if (q.Kind == u"ownServerHost" && q.Yes && !plan.OwnServerHosts.contains(q.Subject))
            plan.OwnServerHosts << q.Subject;
        else if (q.Kind == u"input")
            plan.ControllerAddress = q.Answer;
    }
    for (const TOpcServerRow& row : record.OpcChosen)
        plan.OpcServers.append({row.Server(), row.Transfer});
    if (record.ControllersAccepted) {
        // The plan names a device by its present name: one answer for all rows of a name when they
        // were answered alike, else one per row, in order.
        const QList<TOfferedController>& offers = record.ControllersAccepted->Source;
        QSet<QString> named;
        // Rows named A, B, A with differing answers for A give the entries A, A, B: the first A
        // collects both rows and the second is skipped through named. If both A rows were answered
        // alike, one entry remains.
        for (const TOfferedController& offer : offers) {
            if (named.contains(offer.Name))
                continue;
            named.insert(offer.Name);
            QList<TDevicePlan> answers;
            bool alike = true;
            for (const TOfferedController& row : offers) {
                if (row.Name != offer.Name)
                    continue;
                alike = alike && row.Transfer == offer.Transfer && row.NewName == offer.NewName;
                answers << TDevicePlan{row.Transfer, row.NewName};
            }
            if (alike)
                answers = {answers.first()};
            for (const TDevicePlan& answer : std::as_const(answers))
                plan.Devices.append({offer.Name, answer});
        }
    }
    const auto& views = record.MapViews;
    // Without a successful glue the last view tried is used, so a run that failed at the map still
    // yields a plan with its final choice.
    const std::optional<TMapViewChoice> chosen =
        record.MapChosen ? record.MapChosen
                         : (record.MapAttempts.isEmpty() ? std::nullopt
                                                         : std::optional(record.MapAttempts.constLast().Choice));
    if (chosen) {
        plan.AddSubView = chosen->AddSubView;
        const int index = chosen->Index;
        if (index >= 0 && index < views.size()) {
            // The plan finds the first entry that matches: the title when it is the first of its
            // text, else the id when that is the first of its id.
            const QString& title = views[index].Path;
            int firstTitle = -1;
            int firstId = -1;
            // With titles X, Y, X and ids 1, 2, 3, index 2 gives firstTitle 0 and firstId 2, so
            // the id 3 is stored; index 0 is stored by its title.
            for (int i = 0; i < views.size(); ++i) {
                if (firstTitle < 0 && views[i].Path == title)
                    firstTitle = i;
                if (firstId < 0 && views[i].ID == views[index].ID)
                    firstId = i;
            }
            if (firstTitle == index || firstId != index)
                plan.MapViewTitle = title;
            else
                plan.MapViewID = views[index].ID;
        }
    }
    return plan;
}
