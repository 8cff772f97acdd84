/*
 * Reads one side of a settings root into plain lists of strings and checks those lists for faults.
 * TSettingsTree::Read does all the file access; the checks after it work on its copies alone, so a
 * test reads a tree once and hands it to as many checks as it likes. Some checks need just the
 * result, while DestinationChanges and ReportDisagreements also need the destination's tree.
 * Faults are gathered as text instead of stopping at the first one, so a failed test shows them
 * together.
 */
#include "result_check.h"

#include "documents/xml_node.h"

#include <QFileInfo>
#include <QJsonArray>

#include <sstream>

namespace testing_support {

namespace {

// pugixml gives an empty string for a missing attribute or element, so a value absent from a file
// arrives here as an empty QString, not as an error.
QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

// Raw format adds no indentation or line breaks, so equal elements give equal text whatever their
// depth. The comparison stays textual: the same attributes in another order count as a change.
QString Markup(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

// A host as the result names the own server: "127.0.0.1" becomes "localhost" in a run.
QString Normal(QString text) {
    return text.replace(QStringLiteral("DA.[127.0.0.1{"), QStringLiteral("DA.[localhost{"));
}

// Flattens the view and its descendants into one list, parents before children: A holding B
// (holding C) and D gives A, B, C, D.
void ReadViews(pugi::xml_node view, QList<TSettingsTree::TView>& views) {
    TSettingsTree::TView v{Utf8(view.attribute("id").value()), Utf8(view.attribute("title").value()), {}, {}};
    for (pugi::xml_node object = view.child("Object"); object; object = object.next_sibling("Object"))
        v.Objects << Markup(object);
    // Just the direct children's ids are noted here; deeper views are noted by their own parents
    // when the recursion reaches them.
    for (pugi::xml_node sub = view.child("Container"); sub; sub = sub.next_sibling("Container"))
        v.Views << Utf8(sub.attribute("id").value());
    // Appending before the recursion below is what puts a view ahead of its nested ones.
    views.append(v);
    for (pugi::xml_node sub = view.child("Container"); sub; sub = sub.next_sibling("Container"))
        ReadViews(sub, views);
}

// Keeps order and repeats: the checks count names and look for doubles in this list.
QStringList Names(const QList<TSettingsTree::TDevice>& devices) {
    QStringList names;
    for (const auto& d : devices)
        names << d.Name;
    return names;
}

QStringList Ids(const QList<TSettingsTree::TView>& views) {
    QStringList ids;
    for (const auto& v : views)
        ids << v.Id;
    return ids;
}

// What a merge adds to a view goes in front, so the old entries must form the end of the new list.
// With list n, a, b and tail a, b the slice starts at 3 - 2 = 1 and matches. The size test comes
// first because sliced() must not get a negative position; an empty tail matches any list.
template <class T>
bool EndsWith(const QList<T>& list, const QList<T>& tail) {
    return list.size() >= tail.size() && list.sliced(list.size() - tail.size()) == tail;
}

}  // namespace

// Each block copies what it needs into strings, so no pugixml node is used after the block that
// holds its document.
TSettingsTree TSettingsTree::Read(const QString& root, const QString& side) {
    TSettingsTree t;
    // Root and side are joined with nothing between them, so root must end with a separator, as
    // TTempRoot::Root() gives it.
    const QString scada = root + side + QStringLiteral("/Scada/Settings/");
    const QString server = root + side + QStringLiteral("/Server/Settings/");
    {
        const TXMLDocumentPtr doc = TXMLDocument::Load(scada + QStringLiteral("opcclient.conf"));
        for (pugi::xml_node s = doc->Root("opcclient").child("opc_da_server_list").child("server"); s;
             s = s.next_sibling("server"))
            t.Servers.append({Utf8(s.attribute("host").value()), Utf8(s.attribute("clsid").value())});
    }
    {
        const TXMLDocumentPtr doc = TXMLDocument::Load(scada + QStringLiteral("map.conf"));
        const pugi::xml_node configuration = doc->Root("Configuration");
        ReadViews(configuration.child("Container"), t.Views);
        // The ".//" search finds tags at any depth, inside objects and nested views alike, whereas
        // ReadViews starts from the first top-level Container.
        for (const pugi::xpath_node& x : configuration.select_nodes(".//Tag"))
            t.Tags << Utf8(x.node().text().get());
        for (const pugi::xpath_node& x : configuration.select_nodes(".//AttachedView"))
            t.Links << Utf8(x.node().text().get());
    }
    {
        const TXMLDocumentPtr doc = TXMLDocument::Load(server + QStringLiteral("hwlayer.conf"));
        // The values follow the field order of TDevice: Id, Name, BaseId, IP, Class, Markup. The
        // empty braces hold the places of BaseId and IP, so a field added in the middle of the
        // struct shifts these lists.
        for (pugi::xml_node i = doc->Root("Configuration").child("OPCLayer").child("Item"); i; i = i.next_sibling("Item"))
            t.Items.append({Utf8(i.attribute("ID").value()), Utf8(i.attribute("Tag").value()), {}, {},
                            Utf8(i.child("Class").text().get()), Markup(i)});
    }
    {
        const TXMLDocumentPtr doc = TXMLDocument::Load(server + QStringLiteral("virm2m.conf"));
        // The base id is trimmed here because the localController check in ReportDisagreements
        // compares it as exact text.
        for (pugi::xml_node c = doc->Root("Configuration").child("Controller"); c; c = c.next_sibling("Controller"))
            t.Controllers.append({Utf8(c.attribute("ID").value()), Utf8(c.child("Name").text().get()),
                                  Utf8(c.child("LuvertBaseID").text().get()).trimmed(), Utf8(c.child("IP").text().get()), {},
                                  Markup(c)});
    }
    // This is the one file that may be missing, which leaves both device lists empty; the others
    // are loaded unconditionally.
    if (QFileInfo::exists(server + QStringLiteral("iprslayer.conf"))) {
        const TXMLDocumentPtr doc = TXMLDocument::Load(server + QStringLiteral("iprslayer.conf"));
        for (pugi::xml_node d = doc->Root("Configuration").child("Device"); d; d = d.next_sibling("Device")) {
            t.Devices.append({Utf8(d.attribute("ID").value()), Utf8(d.attribute("Name").value()), {}, {}, {}, Markup(d)});
            // The search starts below d, so d itself is not listed among the nested names. Its
            // markup above still contains the nested devices, so a change in one of them shows as
            // a change of d.
            for (const pugi::xpath_node& x : d.select_nodes(".//Device"))
                t.NestedDevices << Utf8(x.node().attribute("Name").value());
        }
    }
    return t;
}

// The pointer leads into Views, so it holds while the tree lives and the list is not changed. With
// a repeated id the first view is returned.
const TSettingsTree::TView* TSettingsTree::View(const QString& id) const {
    for (const TView& v : Views)
        if (v.Id == id)
            return &v;
    return nullptr;
}

// Listed servers are keyed as "host{clsid" without the closing brace, while exempt ones carry it;
// hence the brace added for that lookup.
QStringList TagsWithoutServer(const TSettingsTree& result, const QSet<QString>& exempt) {
    QSet<QString> listed;
    for (const auto& s : result.Servers)
        listed.insert(s.Host + u'{' + s.Clsid);
    QStringList faults;
    for (const QString& tag : result.Tags) {
        if (!tag.startsWith(QStringLiteral("DA.[")))
            continue;
        // Skips the 4 characters of "DA.[" and stops before "}]": in "DA.[localhost{AB}].x" the
        // "}]" is at 16, so 12 characters are taken, "localhost{AB".
        const QString server = tag.mid(4, tag.indexOf(QStringLiteral("}]")) - 4);
        if (!listed.contains(server) && !exempt.contains(server + u'}'))
            faults << QStringLiteral("tag %1 names no listed server").arg(tag);
    }
    return faults;
}

// The first view with an id is accepted and each later one is a fault, so an id used three times
// gives two faults.
QStringList RepeatedViewIds(const TSettingsTree& result) {
    QStringList faults;
    QSet<QString> seen;
    for (const auto& v : result.Views)
        if (seen.contains(v.Id))
            faults << QStringLiteral("two views with id %1").arg(v.Id);
        else
            seen.insert(v.Id);
    return faults;
}

QStringList LinksLeadingNowhere(const TSettingsTree& result) {
    const QStringList ids = Ids(result.Views);
    QStringList faults;
    for (const QString& link : result.Links)
        if (!ids.contains(link))
            faults << QStringLiteral("a link leads to %1, which no view has").arg(link);
    return faults;
}

// Each call of check starts with a fresh set, since a device may share its name with its
// controller in virm2m.conf; names must be unique within one file only.
QStringList RepeatedDeviceNames(const TSettingsTree& result) {
    QStringList faults;
    const auto check = [&faults](const char* file, const QStringList& names) {
        QSet<QString> seen;
        for (const QString& name : names)
            if (seen.contains(name))
                faults << QStringLiteral("%1 names two devices %2").arg(QLatin1StringView(file), name);
            else
                seen.insert(name);
    };
    check("hwlayer.conf", Names(result.Items));
    check("virm2m.conf", Names(result.Controllers));
    check("iprslayer.conf", Names(result.Devices));
    return faults;
}

// Servers and devices are compared by position, so the destination's entries must come first and
// anything new after them. Views are looked up by id, and may therefore move within the list.
QStringList DestinationChanges(const TSettingsTree& dest, const TSettingsTree& result) {
    QStringList faults;
    for (qsizetype i = 0; i < dest.Servers.size(); ++i) {
        const QString host = dest.Servers[i].Host == u"127.0.0.1" ? QStringLiteral("localhost") : dest.Servers[i].Host;
        if (i >= result.Servers.size() || result.Servers[i].Host != host || result.Servers[i].Clsid != dest.Servers[i].Clsid)
            faults << QStringLiteral("opcclient.conf: server %1 of the destination is not in its place").arg(host);
    }
    for (const auto& view : dest.Views) {
        const TSettingsTree::TView* now = result.View(view.Id);
        if (!now || now->Title != view.Title) {
            faults << QStringLiteral("map.conf: view %1 (%2) of the destination is gone").arg(view.Id, view.Title);
            continue;
        }
        // The objects get the same host rewriting as the servers, or each object with a local tag
        // would look changed.
        QStringList objects;
        for (const QString& o : view.Objects)
            objects << Normal(o);
        if (!EndsWith(now->Objects, objects))
            faults << QStringLiteral("map.conf: the objects of view %1 changed").arg(view.Title);
        if (!EndsWith(now->Views, view.Views))
            faults << QStringLiteral("map.conf: the views nested in %1 changed").arg(view.Title);
    }
    // Device markup is compared without any host rewriting, so it must be identical to the
    // destination's, ID and nested elements included.
    const auto same = [&faults](const char* file, const QList<TSettingsTree::TDevice>& before,
                                const QList<TSettingsTree::TDevice>& after) {
        for (qsizetype i = 0; i < before.size(); ++i)
            if (i >= after.size() || after[i].Markup != before[i].Markup)
                faults << QStringLiteral("%1: device %2 of the destination changed").arg(QLatin1StringView(file), before[i].Name);
    };
    same("hwlayer.conf", dest.Items, result.Items);
    same("virm2m.conf", dest.Controllers, result.Controllers);
    same("iprslayer.conf", dest.Devices, result.Devices);
    return faults;
}

// Follows the report section by section and looks up each claim in the trees. Devices are named
// twice in it: "name" is the offered name, "newName" the one to be found in the result.
QStringList ReportDisagreements(const QJsonObject& report, const TSettingsTree& dest, const TSettingsTree& result) {
    QStringList faults;
    const QJsonObject changes = report.value(u"changes").toObject();
    // The offers in their order: the carried devices come in the same order, and rows that share
    // a name are carried or left out together.
    QList<QPair<QString, QString>> offers;  // name, kind
    // Used for the local controller at the end, where the row cursor of the carried devices is of
    // no help.
    QMap<QString, QString> kinds;           // the first offer of each name
    for (const QJsonValue& v : report.value(u"controllers").toObject().value(u"offered").toArray()) {
        const QJsonObject offer = v.toObject();
        offers.append({offer.value(u"name").toString(), offer.value(u"kind").toString()});
        if (!kinds.contains(offers.constLast().first))
            kinds.insert(offers.constLast().first, offers.constLast().second);
    }
    qsizetype row = 0;
    const auto controller = [&result](const QString& name) -> const TSettingsTree::TDevice* {
        for (const auto& c : result.Controllers)
            if (c.Name == name)
                return &c;
        return nullptr;
    };

    QStringList carriedNames;
    bool localCarried = false;
    for (const QJsonValue& v : changes.value(u"devicesCarried").toArray()) {
        const QJsonObject d = v.toObject();
        const QString name = d.value(u"name").toString();
        const QString newName = d.value(u"newName").toString();
        // The cursor moves forward only, and a matched row is used up. With offers A, B, B, C and
        // B carried twice, the first B takes row 1 and the second row 2, so each gets its own
        // kind.
        while (row < offers.size() && offers[row].first != name)
            ++row;
        const QString kind = row < offers.size() ? offers[row++].second : QString();
        carriedNames << newName;
        localCarried = localCarried || kind == u"localController";
        // Concentrators are kept in iprslayer.conf; the other kinds are looked up among the items
        // of hwlayer.conf.
        const QStringList names = kind == u"concentrator" ? Names(result.Devices) : Names(result.Items);
        if (!names.contains(newName))
            faults << QStringLiteral("report: %1 carried as %2, which the result does not hold").arg(name, newName);
        // isNull() holds for a JSON null but not for an absent key, so the report has to write
        // null for a device without a number.
        if (!d.value(u"number").isNull()) {
            const auto* c = controller(newName);
            const QString number = QString::number(d.value(u"number").toInt());
            if (!c || c->BaseId.trimmed().toInt() != d.value(u"number").toInt())
                faults << QStringLiteral("report: %1 carried with number %2, virm2m.conf has %3")
                              .arg(newName, number, c ? c->BaseId : QStringLiteral("no such controller"));
        } else if (const auto* c = controller(newName)) {
            // A controller without a number may still stand in virm2m.conf, provided its base id
            // does not parse as an integer: an empty one passes, "12" is a fault.
            bool numeric = false;
            c->BaseId.trimmed().toInt(&numeric);
            if (numeric)
                faults << QStringLiteral("report: %1 carried without a number, virm2m.conf has %2").arg(newName, c->BaseId);
        }
    }
    for (const QJsonValue& v : changes.value(u"devicesLeftOut").toArray()) {
        const QString name = v.toString();
        // A left-out name can also be the new name of a carried device, which rightly adds to the
        // count, so such names are passed over.
        if (carriedNames.contains(name))
            continue;
        // The destination may hold a device of that name itself, so the counts are compared with
        // each other, not with zero: 1 before and 1 after is right, 1 and 2 is a fault.
        const auto count = [&name](const TSettingsTree& t) {
            return Names(t.Items).count(name) + Names(t.Devices).count(name) + Names(t.Controllers).count(name);
        };
        if (count(result) != count(dest))
            faults << QStringLiteral("report: %1 left out, but the result holds it").arg(name);
    }

    const QJsonValue local = changes.value(u"localController");
    if (local.isNull()) {
        if (localCarried)
            faults << QStringLiteral("report: the local controller is carried, but no localController is reported");
    } else {
        const QJsonObject l = local.toObject();
        const auto* c = controller(l.value(u"newName").toString());
        // The base id is compared as text here, so "07" does not match 7, though it does in the
        // check of the carried devices.
        if (!c || c->BaseId != QString::number(l.value(u"number").toInt()) || c->IP != l.value(u"address").toString())
            faults << QStringLiteral("report: localController %1 is not the networked controller of virm2m.conf")
                          .arg(l.value(u"newName").toString());
        if (kinds.value(l.value(u"name").toString()) != u"localController")
            faults << QStringLiteral("report: localController %1 is not offered as the local controller")
                          .arg(l.value(u"name").toString());
    }

    // Added servers follow the destination's, so the new hosts start at index dest.Servers.size().
    // The size comparison catches a wrong number of them, the host lookup a wrong name.
    const QJsonArray added = changes.value(u"serversAdded").toArray();
    if (result.Servers.size() != dest.Servers.size() + added.size())
        faults << QStringLiteral("report: %1 servers added, opcclient.conf went from %2 to %3 servers")
                      .arg(added.size())
                      .arg(dest.Servers.size())
                      .arg(result.Servers.size());
    QStringList newHosts;
    for (qsizetype i = dest.Servers.size(); i < result.Servers.size(); ++i)
        newHosts << result.Servers[i].Host;
    for (const QJsonValue& v : added)
        if (!newHosts.contains(v.toString()))
            faults << QStringLiteral("report: server %1 added, opcclient.conf did not get it").arg(v.toString());

    const QStringList resultIds = Ids(result.Views);
    const QStringList destIds = Ids(dest.Views);
    for (const QJsonValue& v : changes.value(u"viewsRemoved").toArray()) {
        const QString id = v.toObject().value(u"id").toString();
        // A removed view may have had the same id as one of the destination's, which rightly
        // stays; such an id proves nothing and is not reported.
        if (resultIds.contains(id) && !destIds.contains(id))
            faults << QStringLiteral("report: view %1 removed, the map still holds it").arg(id);
    }
    const QJsonValue chosen = report.value(u"map").toObject().value(u"chosen");
    if (chosen.isObject() && !resultIds.contains(chosen.toObject().value(u"id").toString()))
        faults << QStringLiteral("report: glued into view %1, which the map does not hold")
                      .arg(chosen.toObject().value(u"id").toString());
    for (const QJsonValue& v : report.value(u"warnings").toArray()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"kind").toString() != u"viewIdTaken")
            continue;
        // If "5" was taken and became "12", the map must hold "12", and "5" at most once, for the
        // view that had it first.
        if (!resultIds.contains(w.value(u"newValue").toString()) || resultIds.count(w.value(u"value").toString()) > 1)
            faults << QStringLiteral("report: view %1 renumbered to %2, the map says otherwise")
                          .arg(w.value(u"value").toString(), w.value(u"newValue").toString());
    }
    return faults;
}

}  // namespace testing_support
