#include "rename_propagation.h"

namespace {

enum class TEscape { Attr, Text };

QString Escaped(const QString& s, TEscape kind) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"':
            out += kind == TEscape::Attr ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        default:
            if (c.unicode() < 32 && (kind == TEscape::Attr || (c != u'\t' && c != u'\n')))
                out += QStringLiteral("&#%1;").arg(int(c.unicode()));
            else
                out += c;
        }
    }
    return out;
}

TChanges Changes(const TDeviceRenames& Renames, bool (*selected)(const TDeviceRename&), const QString& before,
                 const QString& after, TEscape kind) {
    TChanges changes;
    for (const TDeviceRename& r : Renames)
        if (selected(r))
            changes << TChange{before + Escaped(r.sFrom, kind) + after, before + Escaped(r.sTo, kind) + after, r.aID};
    return changes;
}

}  // namespace

QString XmlAttrEscaped(const QString& Name) {
    return Escaped(Name, TEscape::Attr);
}

QString XmlTextEscaped(const QString& Name) {
    return Escaped(Name, TEscape::Text);
}

TSelectionOutcome BuildRenames(const TInventory& Source, const TControllerSelection& Selection) {
    TSelectionOutcome outcome;
    for (int K = 0; K < Source.size(); ++K) {
        if (!Selection.Transfer(K)) {
            outcome.LeftOut = true;
            continue;
        }
        const QString newName = Selection.NewName(K);
        // The prefix is compared with the markup of the map's views, where the name stands escaped;
        // the closing "." keeps device K1 from holding on to the views of K10.
        outcome.ControllerTagPrefixes << LocalServerTagPrefix + XmlTextEscaped(newName) + u'.';
        if (Source[K].Name != newName) {
            TDeviceRename rename;
            rename.sFrom = Source[K].Name;
            rename.sTo = newName;
            rename.aID = Source[K].LUVERTBaseID;
            rename.InHwLayer = !Source[K].GUID.isEmpty();
            outcome.Renames << rename;
        }
    }
    return outcome;
}

TChanges MapChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename&) { return true; }, QStringLiteral("]."), QStringLiteral("."),
                   TEscape::Text);
}

TChanges HwLayerChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return r.InHwLayer; }, QStringLiteral("Tag=\""),
                   QStringLiteral("\""), TEscape::Attr);
}

TChanges Virm2mChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return r.InHwLayer && r.aID >= 0; }, QStringLiteral(">"),
                   QStringLiteral("<"), TEscape::Text);
}

TChanges IprsLayerChanges(const TDeviceRenames& Renames) {
    return Changes(Renames, [](const TDeviceRename& r) { return !r.InHwLayer; }, QStringLiteral("Name=\""),
                   QStringLiteral("\""), TEscape::Attr);
}
