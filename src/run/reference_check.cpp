/*
 * Checks that the settings files of one configuration agree with each other: map links with views,
 * map tags with OPC servers and devices, and ids, names and numbers for repeats. CheckReferences
 * first gathers device names from the server files and servers from the OPC list, then scans the
 * map's text against those sets. RetargetedLinks works on link lists collected earlier, and finds
 * links in a merged map that lead elsewhere than the input maps imply. Both return findings made
 * of a kind, a file, a subject and a Russian message, and ReferenceKindHeading gives the heading
 * for a kind.
 */
#include "run/reference_check.h"

#include "common/workspace.h"
#include "documents/file_io.h"
#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/merge_error.h"
#include "documents/opcclient.h"
#include "documents/virm2m.h"
#include "map_merge/map_index.h"
#include "map_merge/view_spans.h"
#include "server_merge/rename_propagation.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

QString Quoted(const QString& Text) {
    return u'«' + Text + u'»';
}

// Values that more than one element of a file holds, in the order they first appear, with how often.
QList<QPair<QString, int>> Repeated(const QStringList& Values) {
    // Counting and reporting are separate passes because QHash keeps no order. Empty values are
    // not counted, so elements lacking the value are not repeats of each other: A, B, empty, A, B,
    // A gives (A, 3) and (B, 2).
    QHash<QString, int> count;
    for (const QString& value : Values)
        if (!value.isEmpty())
            ++count[value];
    QList<QPair<QString, int>> repeated;
    QSet<QString> named;
    for (const QString& value : Values)
        if (count.value(value) > 1 && !named.contains(value)) {
            named.insert(value);
            repeated.append({value, count.value(value)});
        }
    return repeated;
}

void AddRepeated(TReferenceFindings& Found, const QString& Kind, const QString& File, const QStringList& Values,
                 const QString& What) {
    for (const auto& [value, count] : Repeated(Values))
        Found.append({Kind, File, value, QStringLiteral("%1 %2 повторяется в %3 (%4 раза)").arg(What, value, File).arg(count)});
}

// In pugixml a missing child or attribute reads as an empty string, so these helpers need no null
// checks and Repeated passes over the gaps.
QString Text(const pugi::xml_node& Node, const char* Child) {
    return QString::fromUtf8(Node.child(Child).text().get());
}
QString Attr(const pugi::xml_node& Node, const char* Name) {
    return QString::fromUtf8(Node.attribute(Name).value());
}

}  // namespace

QString ReferenceKindHeading(const QString& Kind) {
    static const QHash<QString, QString> headings{
        {QStringLiteral("linkNowhere"), QStringLiteral("Ссылки на виды, которых нет на карте")},
        {QStringLiteral("linkRetargeted"), QStringLiteral("Ссылки, ведущие не туда, куда вели в своей карте")},
        {QStringLiteral("viewIdRepeated"), QStringLiteral("Виды карты с одинаковым id")},
        {QStringLiteral("tagWithoutDevice"), QStringLiteral("Теги устройств, которых нет в файлах OPC-сервера")},
        {QStringLiteral("tagWithoutServer"), QStringLiteral("Теги OPC-серверов, которых нет в opcclient.conf")},
        {QStringLiteral("deviceNameRepeated"), QStringLiteral("Повторяющиеся имена устройств")},
        {QStringLiteral("deviceIdRepeated"), QStringLiteral("Повторяющиеся ID устройств")},
        {QStringLiteral("controllerNumberRepeated"), QStringLiteral("Повторяющиеся номера контроллеров LuvertBaseID")},
    };
    // A kind without an entry comes back as its own identifier, so a kind added to the checks
    // needs a heading here to read well in the protocol.
    return headings.value(Kind, Kind);
}

// Compares links as a multiset of holder and target paths: the input maps' links are moved to
// where the merge should put them and counted, then each result link uses up one. What finds
// nothing left to use up is reported. Paths are compared rather than ids, so a link whose id now
// belongs to another view is noticed.
TReferenceFindings RetargetedLinks(const TMapLinks& Result, const TMapLinks& Dest, const TMapLinks& Source,
                                   const std::optional<TGluedInto>& Glued) {
    // Every link that led to a view, as the merged map should hold it, counted.
    QHash<QString, int> expected;
    const auto expect = [&expected](const QString& holder, const QString& target) {
        ++expected[holder + u'\n' + target];
    };
    const QString sep = kViewPathSeparator;
    // A source path below the view glued into: with the sub-view under its own root's title, without
    // it the root's contents straight in the chosen view.
    const auto moved = [&](const QString& path) {
        if (!Glued)
            return path;
        if (Glued->AddSubView)
            return Glued->ViewPath + sep + path;
        // With / standing for the separator, a source root S and the chosen view V, the path S/A
        // becomes V/S/A with the sub-view and V/A without it. S itself has no tail to cut off, so
        // it maps straight to V.
        return path == Source.RootPath ? Glued->ViewPath : Glued->ViewPath + sep + path.mid(Source.RootPath.size() + sep.size());
    };
    // Without gluing, only the source's links are expected, at their own paths. With it the
    // destination's links must survive unmoved.
    if (Glued) {
        for (const TMapLink& link : Dest.Links)
            if (!link.Target.isNull())
                expect(link.Holder, link.Target);
        // The added sub-view is itself reached by a link from the chosen view, which neither input
        // had; unless expected here it would be reported.
        if (Glued->AddSubView)
            expect(Glued->ViewPath, moved(Source.RootPath));
    }
    for (const TMapLink& link : Source.Links) {
        if (link.Target.isNull())
            continue;
        // Without the sub-view the source root is gone: links to it lead to the destination's root.
        const bool toRoot = Glued && !Glued->AddSubView && link.Target == Source.RootPath;
        // Only the target goes to the destination's root in this case. A link held by the source
        // root itself moves with the root's contents to the chosen view.
        expect(moved(link.Holder), toRoot ? Glued->RootPath : moved(link.Target));
    }
    TReferenceFindings found;
    const QString mapName = TWorkspace::FileName(TSettingsKind::Map);
    QSet<QString> named;
    for (const TMapLink& link : Result.Links) {
        if (link.Target.isNull())
            continue;
        const QString key = link.Holder + u'\n' + link.Target;
        // Each match is spent, so when one link from V to A is expected and the result has two,
        // the second is a finding. Further surplus links of the same pair add no new finding, as
        // named holds the pair.
        if (expected.value(key) > 0) {
            --expected[key];
            continue;
        }
        const QString subject = link.Holder + QStringLiteral(" -> ") + link.Target;
        if (named.contains(subject))
            continue;
        named.insert(subject);
        found.append({QStringLiteral("linkRetargeted"), mapName, subject,
                      QStringLiteral("ссылка вида %1 ведёт на вид %2, куда она не вела в своей карте (%3)")
                          .arg(Quoted(link.Holder), Quoted(link.Target), mapName)});
    }
    return found;
}

// Throws when a file it needs cannot be loaded; only the IprsLayer file may be absent. Links, when
// not null, receives the map's links from the same index, which saves the caller a second reading
// of the map. The server files must come first, since the tag check at the end relies on the
// complete set of device names.
TReferenceFindings CheckReferences(const QString& ScadaFolder, const QString& ServerFolder, TMapLinks* Links) {
    TReferenceFindings found;
    const QString mapName = TWorkspace::FileName(TSettingsKind::Map);
    const QString listName = TWorkspace::FileName(TSettingsKind::OpcClient);
    const QString hwName = TWorkspace::FileName(TSettingsKind::HwLayer);
    const QString virmName = TWorkspace::FileName(TSettingsKind::Virm2m);
    const QString iprsName = TWorkspace::FileName(TSettingsKind::IprsLayer);

    // The server files: their devices, and what must be unique in each.
    QSet<QString> deviceNames;
    {
        // Each server file has its own block, so its document is released before the next is
        // loaded; only the names live on. Repeats are looked for within one file, not across
        // files.
        const auto hw = LoadHwLayerDocument(ServerFolder + hwName);
        QStringList ids, names;
        for (pugi::xml_node item = hw.Node().child("OPCLayer").child("Item"); item; item = item.next_sibling("Item")) {
            ids << Attr(item, "ID");
            names << Attr(item, "Tag");
        }
        deviceNames.unite(QSet<QString>(names.begin(), names.end()));
        AddRepeated(found, QStringLiteral("deviceNameRepeated"), hwName, names, QStringLiteral("имя устройства"));
        AddRepeated(found, QStringLiteral("deviceIdRepeated"), hwName, ids, QStringLiteral("ID устройства"));
    }
    {
        const auto virm = LoadVirm2mDocument(ServerFolder + virmName);
        QStringList ids, names, numbers;
        for (pugi::xml_node c = virm.Node().child("Controller"); c; c = c.next_sibling("Controller")) {
            ids << Attr(c, "ID");
            names << Text(c, "Name");
            bool ok = false;
            // Numbers are compared by value, not spelling: "007" and " 7 " both become "7" and
            // count as a repeat. Text that is not an integer turns into an empty string, which
            // Repeated ignores.
            const int number = Text(c, "LuvertBaseID").trimmed().toInt(&ok);
            numbers << (ok ? QString::number(number) : QString());
        }
        deviceNames.unite(QSet<QString>(names.begin(), names.end()));
        AddRepeated(found, QStringLiteral("deviceNameRepeated"), virmName, names, QStringLiteral("имя контроллера"));
        AddRepeated(found, QStringLiteral("deviceIdRepeated"), virmName, ids, QStringLiteral("ID контроллера"));
        AddRepeated(found, QStringLiteral("controllerNumberRepeated"), virmName, numbers, QStringLiteral("LuvertBaseID"));
    }
    if (QFileInfo(ServerFolder + iprsName).isFile()) {
        const auto iprs = LoadIprsLayerDocument(ServerFolder + iprsName);
        QStringList ids, names;
        for (pugi::xml_node d = iprs.Node().child("Device"); d; d = d.next_sibling("Device")) {
            ids << Attr(d, "ID");
            names << Attr(d, "Name");
        }
        deviceNames.unite(QSet<QString>(names.begin(), names.end()));
        // Devices nested in other devices can be named by tags, so their names are added to the
        // known ones. They stay out of the repeat checks, which cover top-level devices only.
        for (const pugi::xpath_node& nested : iprs.Node().select_nodes(".//Device//Device"))
            deviceNames.insert(Attr(nested.node(), "Name"));
        AddRepeated(found, QStringLiteral("deviceNameRepeated"), iprsName, names, QStringLiteral("имя устройства"));
        AddRepeated(found, QStringLiteral("deviceIdRepeated"), iprsName, ids, QStringLiteral("ID устройства"));
    }

    QSet<QString> servers;  // "host{CLSID}"
    for (const auto server : LoadOpcClientDocument(ScadaFolder + listName).opc_da_server_list())
        servers.insert(server.host() + u'{' + server.clsid() + u'}');

    // The map, read as text: a large map is never held as a tree.
    const QByteArray mapText = ReadFileUtf8(ScadaFolder + mapName, nullptr);
    const std::string_view map(mapText.constData(), size_t(mapText.size()));
    const TMapIndex views = TMapIndex::Of(map);
    if (Links)
        *Links = views.Links(map);
    // The index's entry 0 is left out here and in the title loop below, so the count in the
    // message equals the number of paths it lists.
    const QStringList ids = views.Ids.mid(1);
    for (const auto& [id, count] : Repeated(ids)) {
        QStringList titles;
        for (qsizetype k = 1; k < views.Ids.size(); ++k)
            if (views.Ids[k] == id)
                titles << Quoted(views.Paths[k]);
        found.append({QStringLiteral("viewIdRepeated"), mapName, id,
                      QStringLiteral("id %1 носят %2 вида карты: %3 (%4)").arg(id).arg(count).arg(titles.join(u", "), mapName)});
    }
    const QSet<QString> known(ids.begin(), ids.end());
    // One finding per id that links name and no view has, with where the first such link stands.
    QHash<QString, QPair<QString, int>> dead;  // target -> first holder, links
    QStringList deadOrder;
    for (const TElementText& link : ElementTexts(map, "AttachedView")) {
        if (known.contains(link.Text))
            continue;
        // A reference into the hash, so the count and the first holder are stored in place. Three
        // links to a missing id 7 give one finding with count 3 and the view of the first;
        // deadOrder keeps the findings in map order, which the hash would lose.
        auto& [holder, count] = dead[link.Text];
        if (count++ == 0) {
            holder = views.PathAt(link.At);
            deadOrder << link.Text;
        }
    }
    for (const QString& target : std::as_const(deadOrder)) {
        const auto& [holder, count] = dead[target];
        found.append({QStringLiteral("linkNowhere"), mapName, target,
                      count == 1 ? QStringLiteral("ссылка вида %1 ведёт на вид с id %2, которого нет на карте (%3)")
                                       .arg(Quoted(holder), target, mapName)
                                 : QStringLiteral("%1 ссылки (первая на виде %2) ведут на вид с id %3, которого нет на "
                                                  "карте (%4)")
                                       .arg(count)
                                       .arg(Quoted(holder), target, mapName)});
    }

    // Tags "DA.[host{CLSID}].device.…": the server in the list, the own server's device in its files.
    const QString own = LocalServerTagPrefix;
    QHash<QString, int> reported;  // server or device -> its finding
    for (const TElementText& tag : ElementTexts(map, "Tag")) {
        if (!tag.Text.startsWith(u"DA.["))
            continue;
        // The search is for the closing brace, bracket and dot together, so dots inside the host
        // name do not end the server part early. A tag without this ending is passed over with no
        // finding.
        const qsizetype close = tag.Text.indexOf(u"}].");
        if (close < 0)
            continue;
        // Skips the four characters of "DA.[" and keeps the closing brace: in "DA.[pc{X}].dev.tag"
        // close is 8, and five characters from position 4 give "pc{X}", the same form as the
        // entries in servers.
        const QString server = tag.Text.mid(4, close + 1 - 4);
        if (!servers.contains(server)) {
            // The leading bracket keeps a server's key apart from the device names stored in the
            // same hash.
            if (!reported.contains(u'[' + server)) {
                reported.insert(u'[' + server, int(found.size()));
                found.append({QStringLiteral("tagWithoutServer"), mapName, server,
                              QStringLiteral("на карте есть теги OPC-сервера %1 (первый на виде %2), а в %3 его нет")
                                  .arg(server, Quoted(views.PathAt(tag.At)), listName)});
            }
            continue;
        }
        // Devices can be looked up for the own server only; for another server the check ends with
        // its presence in the list.
        if (!tag.Text.startsWith(own))
            continue;
        const QString rest = tag.Text.mid(own.size());
        bool named = false;
        // A device name may itself contain dots, so each prefix ending before a dot is tried: for
        // "A.B.x" first "A", then "A.B". The whole rest is tried last, for a tag that ends with
        // the device name.
        for (qsizetype dot = rest.indexOf(u'.'); dot >= 0 && !named; dot = rest.indexOf(u'.', dot + 1))
            named = deviceNames.contains(rest.left(dot));
        named = named || deviceNames.contains(rest);
        if (named)
            continue;
        // With no known name to go by, the part before the first dot stands for the device.
        // Unknown "A.B.x" and "A.C.y" thus share one finding, for "A", which names the view of the
        // first.
        const QString device = rest.section(u'.', 0, 0);
        if (reported.contains(device))
            continue;
        reported.insert(device, int(found.size()));
        found.append({QStringLiteral("tagWithoutDevice"), mapName, device,
                      QStringLiteral("на карте есть теги устройства %1 своего OPC-сервера (первый на виде %2), а в файлах "
                                     "OPC-сервера такого устройства нет")
                          .arg(device, Quoted(views.PathAt(tag.At)))});
    }
    return found;
}
