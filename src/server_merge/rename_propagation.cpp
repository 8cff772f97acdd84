#include "server_merge/rename_propagation.h"

#include "documents/xml_escape.h"
#include "documents/xml_node.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

TChanges Changes(const TDeviceRenames& Renames, bool (*selected)(const TDeviceRename&), const QString& before,
                 const QString& after, TXmlEscape kind) {
    TChanges changes;
    for (const TDeviceRename& r : Renames)
        if (selected(r))
            changes << TChange{before + XmlEscaped(r.From, kind) + after, before + XmlEscaped(r.To, kind) + after, r.Tag};
    return changes;
}

}  // namespace

TSelectionOutcome BuildRenames(const TInventory& Source, const TControllerChoice& Choice) {
    TSelectionOutcome outcome;
    for (int K = 0; K < Source.size(); ++K) {
        const TOfferedController& offer = Choice.Source[K];
        if (!offer.Transfer) {
            outcome.LeftOut = true;
            continue;
        }
        const QString& newName = offer.NewName;
        // The prefix is compared with the markup of the map's views, where the name stands escaped;
        // the closing "." keeps device K1 from holding on to the views of K10.
        outcome.ControllerTagPrefixes << LocalServerTagPrefix + XmlEscaped(newName, TXmlEscape::Text) + u'.';
        if (Source[K].Name != newName) {
            TDeviceRename rename;
            rename.From = Source[K].Name;
            rename.To = newName;
            rename.Tag = Source[K].BaseID;
            rename.InHwLayer = Source[K].Origin != TDeviceOrigin::Concentrator;
            rename.InVirm2m = Source[K].Origin == TDeviceOrigin::Controller || Source[K].LocalController;
            rename.InIprsLayer = Source[K].Origin == TDeviceOrigin::Concentrator;
            outcome.Renames << rename;
        }
    }
    return outcome;
}

TChanges MapChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename&) { return true; }, QStringLiteral("]."), QStringLiteral("."),
                   TXmlEscape::Text);
}

TChanges HwLayerChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return r.InHwLayer; }, QStringLiteral("Tag=\""),
                   QStringLiteral("\""), TXmlEscape::Attr);
}

TChanges Virm2mChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return r.InVirm2m; }, QStringLiteral(">"),
                   QStringLiteral("<"), TXmlEscape::Text);
}

TChanges IprsLayerChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return r.InIprsLayer; }, QStringLiteral("Name=\""),
                   QStringLiteral("\""), TXmlEscape::Attr);
}

void ApplyMapChanges(const QString& FileName, const TDeviceRenames& Renames, const TLogProc& Log, TSettingsText& Map) {
    // Only the own server's tags name its devices: another server may have a device of the same
    // name. The protocol shows the device part alone, as ever.
    const QString server = LocalServerTagPrefix.chopped(2);  // "DA.[localhost{...}"
    TXmlChanges changes;
    for (const TDeviceRename& r : Renames)
        changes.append({server + QStringLiteral("].") + r.From + u'.', server + QStringLiteral("].") + r.To + u'.'});
    RewriteSettingsFile(FileName, MapChanges(Renames), changes, {}, Log, &Map);
}

void ApplyHwLayerChanges(const QString& FileName, const TDeviceRenames& Renames, const TLogProc& Log) {
    TXmlChanges changes;
    for (const TDeviceRename& r : Renames)
        if (r.InHwLayer)
            changes.append({r.From, r.To});
    RewriteSettingsFile(FileName, HwLayerChanges(Renames), changes, {true, QStringLiteral("Tag")}, Log);
}

void RenameControllers(const virm2m::TXMLConfigurationType& Virm2mRoot, const TDeviceRenames& Renames) {
    QHash<QString, QByteArray> newNames;
    for (const TDeviceRename& r : Renames)
        if (r.InVirm2m && !r.From.isEmpty() && !newNames.contains(r.From))
            newNames.insert(r.From, r.To.toUtf8());
    if (newNames.isEmpty())
        return;
    for (const virm2m::TXMLControllerType controller : Virm2mRoot) {
        // Read and written as the file holds it: the typed read would refuse what is skipped here.
        pugi::xml_node name = controller.Node().child("Name");
        const pugi::xml_node text = name.first_child();
        // Only a Name that holds one text (or nothing) is a name; anything else stays as it is.
        if (!name || (text && (text.next_sibling() || (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata))))
            continue;
        const auto found = newNames.constFind(QString::fromUtf8(name.text().get()));
        if (found == newNames.constEnd())
            continue;
        name.text().set(found->constData(), size_t(found->size()));
    }
}

void RenameConcentrators(const iprslayer::TXMLConfigurationType& IprsLayerRoot, const TDeviceRenames& Renames) {
    QHash<QString, QByteArray> newNames;
    for (const TDeviceRename& r : Renames)
        if (r.InIprsLayer && !newNames.contains(r.From))
            newNames.insert(r.From, r.To.toUtf8());
    if (newNames.isEmpty())
        return;
    for (const iprslayer::TXMLDeviceType device : IprsLayerRoot.Device()) {
        // A Device without a Name attribute keeps none, whatever is renamed from "".
        pugi::xml_attribute name = device.Node().attribute("Name");
        if (!name)
            continue;
        const auto found = newNames.constFind(QString::fromUtf8(name.value()));
        if (found != newNames.constEnd())
            name.set_value(found->constData(), size_t(found->size()));
    }
}
