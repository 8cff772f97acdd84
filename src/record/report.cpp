/*
 * Turns the record of a run into a JSON document and writes it to a file. SaveReport fills in the
 * hashed file list when the record has none, then hands the text of ReportJson to WriteFileBytes.
 * ReportJson builds the document from one helper per larger section; the helpers read the record
 * without changing it, so their order does not matter. OpcServers, Controllers, Map and References
 * give null when there is nothing to tell, while the plain list sections give an empty array.
 * WarningKindTitle stands apart from the JSON and gives headings for people.
 */
#include "record/report.h"

#include "documents/file_io.h"
#include "documents/shown_path.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const int kReportVersion = 1;

// The index is written even when it lies outside the list, for example -1, or 5 with five views;
// title and id are then absent rather than empty. Map passes in indexes taken from recorded
// choices, so the range check has to stay ahead of the indexing.
QJsonObject ViewOf(const QList<TMapViewEntry>& views, int index) {
    QJsonObject view{{QStringLiteral("index"), index}};
    if (index >= 0 && index < views.size()) {
        view.insert(QStringLiteral("title"), views[index].Path);
        view.insert(QStringLiteral("id"), views[index].ID);
    }
    return view;
}

// Input boxes and yes/no questions share one list but not one shape: "answer" is a string for kind
// "input" and a boolean otherwise, so a reader has to look at "kind" first. The recorder keeps an
// input box's caption in Text, which is why Text goes out as "caption" there.
QJsonArray Questions(const TRunRecord& r) {
    QJsonArray questions;
    for (const TAnsweredQuestion& q : r.Questions) {
        if (q.Kind == u"input")
            questions.append(QJsonObject{{QStringLiteral("kind"), q.Kind},
                                         {QStringLiteral("caption"), q.Text},
                                         {QStringLiteral("prompt"), q.Prompt},
                                         {QStringLiteral("default"), q.Default},
                                         {QStringLiteral("answer"), q.Answer}});
        else
            questions.append(QJsonObject{{QStringLiteral("kind"), q.Kind},
                                         {QStringLiteral("subject"), q.Subject},
                                         {QStringLiteral("text"), q.Text},
                                         {QStringLiteral("answer"), q.Yes}});
    }
    return questions;
}

// Null means that the dialog was not shown and the findings hold no server. Once either is there,
// the object comes with its four keys, even if some of the lists are empty.
QJsonValue OpcServers(const TRunRecord& r) {
    if (r.Findings.Scada.Servers.isEmpty() && !r.OpcDialogShown)
        return QJsonValue();
    QJsonArray servers;
    for (const TOpcServerOutcome& s : r.Findings.Scada.Servers) {
        // The first test that applies gives the result, so the order matters. A server without
        // tags on the map is "noTags" whatever its other flags say; one with tags that was decided
        // and ticked but not added ends as "alreadyPresent".
        const QString result = !s.TagsOnMap ? QStringLiteral("noTags")
                               : !s.Decided ? QStringLiteral("undecided")
                               : !s.Ticked  ? QStringLiteral("notChosen")
                               : s.Added    ? QStringLiteral("added")
                                            : QStringLiteral("alreadyPresent");
        servers.append(QJsonObject{{QStringLiteral("host"), s.Host},
                                   {QStringLiteral("tagsOnMap"), s.TagsOnMap},
                                   {QStringLiteral("ticked"), s.Ticked},
                                   {QStringLiteral("result"), result}});
    }
    QJsonArray offered;
    for (const TOpcServerRow& row : r.OpcOffered)
        offered.append(row.Host);
    // Offered rows are listed by host alone; these carry the CLSID and the tick as well, and
    // unticked rows are kept, so a refusal can be read from the report too.
    QJsonArray chosen;
    for (const TOpcServerRow& row : r.OpcChosen)
        chosen.append(QJsonObject{{QStringLiteral("host"), row.Host},
                                  {QStringLiteral("clsid"), row.Clsid},
                                  {QStringLiteral("ticked"), row.Transfer}});
    return QJsonObject{{QStringLiteral("dialogShown"), r.OpcDialogShown},
                       {QStringLiteral("offered"), offered},
                       {QStringLiteral("chosen"), chosen},
                       {QStringLiteral("servers"), servers}};
}

// Decides by position: k is the index in the offered source list, and LocalController and Origins
// are compared and read by that same index. The local controller is tested first, so that an entry
// for it in Origins does not decide its kind.
QString DeviceKind(const TRunRecord& r, int k, const TOfferedController& offer) {
    if (r.Findings.Server && k == r.Findings.Server->LocalController)
        return QStringLiteral("localController");
    if (r.Findings.Server && k < r.Findings.Server->Origins.size()) {
        switch (r.Findings.Server->Origins[k]) {
        case TDeviceOrigin::Item: return QStringLiteral("device");
        case TDeviceOrigin::Controller: return QStringLiteral("controller");
        case TDeviceOrigin::Concentrator: return QStringLiteral("concentrator");
        }
    }
    // Reached when there are no server findings or Origins has no entry for k. The number decides
    // then: an offer with ID 3 is a "controller", one with ID 0 a "device".
    return offer.ID > 0 ? QStringLiteral("controller") : QStringLiteral("device");
}

QJsonValue Controllers(const TRunRecord& r) {
    if (!r.ControllersOffered)
        return QJsonValue();
    const TControllerChoice& offered = *r.ControllersOffered;
    // The recorder stores the offer before it opens the dialog and the accepted choice after it
    // returns, so an exception in between leaves the second one empty. The offer then stands in
    // for it.
    const TControllerChoice& accepted = r.ControllersAccepted ? *r.ControllersAccepted : offered;
    QJsonArray destination;
    for (const TPresentController& d : offered.Dest)
        destination.append(QJsonObject{{QStringLiteral("name"), d.Name},
                                       {QStringLiteral("address"), d.IP},
                                       {QStringLiteral("number"), d.ID}});
    QJsonArray source;
    for (int k = 0; k < offered.Source.size(); ++k) {
        const TOfferedController& offer = offered.Source[k];
        // Pairs the first showing with the last one by row index. If the offer proposed the name
        // "A_2" and the dialog came back with "B", proposedName is "A_2" and newName is "B". A row
        // beyond the accepted list repeats the offer.
        const TOfferedController& taken = k < accepted.Source.size() ? accepted.Source[k] : offer;
        source.append(QJsonObject{{QStringLiteral("name"), offer.Name},
                                  {QStringLiteral("kind"), DeviceKind(r, k, offer)},
                                  {QStringLiteral("address"), offer.IP},
                                  {QStringLiteral("number"), offer.ID},
                                  {QStringLiteral("proposedName"), offer.NewName},
                                  {QStringLiteral("proposedNumber"), offer.NewID},
                                  {QStringLiteral("newName"), taken.NewName},
                                  {QStringLiteral("carried"), taken.Transfer}});
    }
    return QJsonObject{{QStringLiteral("dialogShown"), r.ControllerDialogShown},
                       {QStringLiteral("destination"), destination},
                       {QStringLiteral("offered"), source}};
}

QJsonValue Map(const TRunRecord& r) {
    if (!r.MapDialogShown)
        return QJsonValue();
    QJsonArray views;
    for (int i = 0; i < r.MapViews.size(); ++i) {
        QJsonObject view = ViewOf(r.MapViews, i);
        view.insert(QStringLiteral("level"), r.MapViews[i].Level);
        views.append(view);
    }
    QJsonArray attempts;
    for (const TMapAttempt& a : r.MapAttempts) {
        QJsonObject attempt = ViewOf(r.MapViews, a.Choice.Index);
        attempt.insert(QStringLiteral("addSubView"), a.Choice.AddSubView);
        // The glue reports success with an empty text, which is written as null so that a reader
        // tests for null instead of comparing strings.
        attempt.insert(QStringLiteral("error"), a.Error.isEmpty() ? QJsonValue() : QJsonValue(a.Error));
        attempts.append(attempt);
    }
    // Stays null unless an attempt succeeded, as the recorder sets MapChosen only after a glue
    // without an error. A run can therefore list attempts and still have no chosen view.
    QJsonValue chosen;
    if (r.MapChosen) {
        QJsonObject view = ViewOf(r.MapViews, r.MapChosen->Index);
        view.insert(QStringLiteral("addSubView"), r.MapChosen->AddSubView);
        chosen = view;
    }
    return QJsonObject{{QStringLiteral("views"), views},
                       {QStringLiteral("attempts"), attempts},
                       {QStringLiteral("chosen"), chosen}};
}

// Tells what the steps did, taken from the findings, whereas Controllers tells what the dialog
// offered and returned. Unless the server step finished, both device lists stay empty and the
// local controller stays null, so a step that broke off is not reported as a partial result.
QJsonObject Changes(const TRunRecord& r) {
    const TRunFindings& f = r.Findings;
    QJsonArray serversAdded;
    for (const TOpcServerOutcome& s : f.Scada.Servers)
        if (s.Added)
            serversAdded.append(s.Host);
    QJsonArray carried;
    QJsonArray leftOut;
    QJsonValue local;
    if (f.Server && f.Server->Finished) {
        // The choice as the merge applied it: the files' names and numbers, not the proposals.
        const QList<TOfferedController>& offers = f.Server->Choice.Source;
        for (int i = 0; i < offers.size(); ++i) {
            const TOfferedController& offer = offers[i];
            if (!offer.Transfer) {
                leftOut.append(offer.Name);
                continue;
            }
            // The number the result's virm2m.conf holds for it: a carried controller keeps its
            // LuvertBaseID, the converted local controller takes the proposed one.
            QJsonValue number;
            // Numbers runs parallel to the offers and holds optional values, so both its length
            // and the entry are checked. Without a value the key is written as null, which cannot
            // be mistaken for the number 0.
            if (i < f.Server->Numbers.size() && f.Server->Numbers[i])
                number = *f.Server->Numbers[i];
            carried.append(QJsonObject{{QStringLiteral("name"), offer.Name},
                                       {QStringLiteral("newName"), offer.NewName},
                                       {QStringLiteral("number"), number},
                                       {QStringLiteral("proposedNumber"), offer.NewID},
                                       {QStringLiteral("renamed"), offer.NewName != offer.Name}});
        }
        const int k = f.Server->ConvertedController;
        // An index outside the offers leaves "localController" null. The entry is taken whether or
        // not the device is also listed as carried, so the same controller can appear in both
        // places.
        if (k >= 0 && k < offers.size())
            local = QJsonObject{{QStringLiteral("name"), offers[k].Name},
                                {QStringLiteral("newName"), offers[k].NewName},
                                {QStringLiteral("number"), offers[k].NewID},
                                {QStringLiteral("address"), f.Server->ConvertedControllerIP}};
    }
    QJsonArray viewsRemoved;
    for (const TMapViewEntry& view : f.Map.RemovedViews)
        viewsRemoved.append(QJsonObject{{QStringLiteral("title"), view.Path}, {QStringLiteral("id"), view.ID}});
    return QJsonObject{{QStringLiteral("serversAdded"), serversAdded},
                       {QStringLiteral("devicesCarried"), carried},
                       {QStringLiteral("devicesLeftOut"), leftOut},
                       {QStringLiteral("localController"), local},
                       {QStringLiteral("viewsRemoved"), viewsRemoved},
                       {QStringLiteral("emptyMapId"), f.EmptyMapID.isEmpty() ? QJsonValue() : QJsonValue(f.EmptyMapID)}};
}

QJsonArray Warnings(const TRunRecord& r) {
    QJsonArray warnings;
    for (const TWarning& w : r.Findings.Warnings()) {
        // Kind "other" is written with its text alone; the remaining kinds also have a subject, a
        // value and a file.
        if (w.Kind == u"other") {
            warnings.append(QJsonObject{{QStringLiteral("kind"), w.Kind}, {QStringLiteral("text"), w.Text}});
            continue;
        }
        QJsonObject warning{{QStringLiteral("kind"), w.Kind},
                            {QStringLiteral("text"), w.Text},
                            {QStringLiteral("subject"), w.Subject},
                            {QStringLiteral("value"), w.Value},
                            {QStringLiteral("file"), w.File}};
        // Unlike "value", this key is left out when empty, so its presence shows that something
        // was replaced by a new value.
        if (!w.NewValue.isEmpty())
            warning.insert(QStringLiteral("newValue"), w.NewValue);
        warnings.append(warning);
    }
    return warnings;
}

// The result's cross-references: null when the run did not get so far.
QJsonValue References(const TRunRecord& r) {
    // Null keeps a check that was not done apart from one that found nothing, which gives zeros.
    // Introduced is a list and is reported by its length; the other three are written as they
    // stand.
    const TReferenceCheck& check = r.Findings.References;
    if (!check.Done)
        return QJsonValue();
    return QJsonObject{{QStringLiteral("introduced"), int(check.Introduced.size())},
                       {QStringLiteral("inDestination"), check.InDestination},
                       {QStringLiteral("inSource"), check.InSource},
                       {QStringLiteral("announced"), check.Announced}};
}

// The array is empty both when no controller was ignored and when there are no server findings at
// all.
QJsonArray IgnoredControllers(const TRunRecord& r) {
    QJsonArray ignored;
    if (r.Findings.Server)
        for (const TIgnoredController& c : r.Findings.Server->IgnoredControllers)
            ignored.append(QJsonObject{{QStringLiteral("side"), c.Side == TSide::Destination ? QStringLiteral("destination") : QStringLiteral("source")},
                                       {QStringLiteral("name"), c.Name},
                                       {QStringLiteral("address"), c.IP},
                                       {QStringLiteral("id"), c.ID}});
    return ignored;
}

// Sha256 already holds hex digits as bytes, so a Latin-1 conversion is enough. A file that
// ResultFiles could not open appears here with size 0 and an empty hash.
QJsonArray Files(const TRunRecord& r) {
    QJsonArray files;
    for (const TResultFile& file : r.Files)
        files.append(QJsonObject{{QStringLiteral("path"), file.Path},
                                 {QStringLiteral("size"), file.Size},
                                 {QStringLiteral("sha256"), QString::fromLatin1(file.Sha256)},
                                 {QStringLiteral("merged"), file.Merged}});
    return files;
}

}  // namespace

QString WarningKindTitle(const QString& kind) {
    static const QHash<QString, QString> titles{
        {QStringLiteral("deviceIdTaken"), QStringLiteral("ID устройства уже есть в [КУДА]")},
        {QStringLiteral("baseIdTaken"), QStringLiteral("номер контроллера уже есть в [КУДА]")},
        {QStringLiteral("mapRelaid"), QStringLiteral("карта записана заново")},
        {QStringLiteral("viewIdTaken"), QStringLiteral("вид под новым id")},
        {QStringLiteral("linkTargetTaken"), QStringLiteral("ссылка на удалённый вид под новым id")},
    };
    if (const auto it = titles.constFind(kind); it != titles.constEnd())
        return *it;
    if (kind == u"other")
        return QStringLiteral("прочие");
    // A kind not found above is passed on as a kind of the reference check. A new warning kind
    // from another step therefore needs its own entry in the table.
    return ReferenceKindHeading(kind);
}

QByteArray ReportJson(const TRunRecord& r, const QString& program) {
    QJsonObject outcome{{QStringLiteral("status"), r.Outcome}};
    // The "error" key exists for every status other than "success", even if its text is empty.
    if (r.Outcome != u"success")
        outcome.insert(QStringLiteral("error"), r.Error);
    QJsonArray errorBoxes;
    for (const QString& text : r.ErrorBoxes)
        errorBoxes.append(text);
    // QJsonObject keeps its keys sorted, so the order of the entries here does not show in the
    // text.
    const QJsonObject report{
        {QStringLiteral("format"), QStringLiteral("luvert-merge report")},
        {QStringLiteral("version"), kReportVersion},
        {QStringLiteral("program"), program},
        {QStringLiteral("root"), ShownPath(r.Root)},
        {QStringLiteral("options"), QJsonObject{{QStringLiteral("emptyDestination"), r.EmptyDestination},
                                                {QStringLiteral("optimizeMap"), r.OptimizeMap}}},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("questions"), Questions(r)},
        {QStringLiteral("errorBoxes"), errorBoxes},
        {QStringLiteral("opcServers"), OpcServers(r)},
        {QStringLiteral("controllers"), Controllers(r)},
        {QStringLiteral("ignoredControllers"), IgnoredControllers(r)},
        {QStringLiteral("map"), Map(r)},
        {QStringLiteral("changes"), Changes(r)},
        {QStringLiteral("warnings"), Warnings(r)},
        {QStringLiteral("references"), References(r)},
        {QStringLiteral("files"), Files(r)},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

void SaveReport(const TRunRecord& record, const QString& program, const QString& fileName) {
    // With no result folder there is nothing to read, and a record that already has its files is
    // written as it stands, without hashing them again.
    if (record.ResultFolder.isEmpty() || !record.Files.isEmpty()) {
        WriteFileBytes(fileName, ReportJson(record, program));
        return;
    }
    // The files go into a copy because the caller's record is const. Saving the same record twice
    // reads the folder twice, and each report shows the files as they are at that moment.
    TRunRecord withFiles = record;
    withFiles.Files = ResultFiles(record.ResultFolder, record.Findings.Written);
    WriteFileBytes(fileName, ReportJson(withFiles, program));
}
