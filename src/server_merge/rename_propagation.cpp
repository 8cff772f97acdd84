#include "server_merge/rename_propagation.h"

#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/xml_escape.h"
#include "documents/xml_node.h"
#include "documents/xml_text.h"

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

// Whether a position lies inside a tag's markup (an attribute value), not in element text: the
// nearest "<" or ">" before it is a "<". A settings file is well-formed by now, so no "<" stands in
// a value; a ">" may, which only makes a value look like text.
bool InsideTag(QStringView Text, qsizetype Pos) {
    for (qsizetype i = Pos - 1; i >= 0; --i) {
        if (Text[i] == u'<')
            return true;
        if (Text[i] == u'>')
            return false;
    }
    return false;
}

// Whether a name written as element text would read differently in an attribute value: a quote
// would end the value, a tab or line break would turn into a blank.
bool NeedsEscapeInAttributes(const QString& Name) {
    for (const QChar c : Name)
        if (c == u'"' || c == u'\'' || c == u'\t' || c == u'\n' || c == u'\r')
            return true;
    return false;
}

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
    const TChanges usual = MapChanges(Renames);
    // Searched decoded, as XML reads the text; the held UTF-8 goes, and comes back as what is written.
    const TTextFormat format = Map.Format;
    QString mapText = QString::fromUtf8(std::exchange(Map.Utf8, QByteArray()));
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(FileName));
    for (const TChange& change : usual)
        Log(change.From + QStringLiteral(" --> ") + change.To);

    // Only the own server's tags name its devices: another server may have a device of the same
    // name. The protocol shows the device part alone, as ever.
    const QString server = LocalServerTagPrefix.chopped(2);  // "DA.[localhost{...}"
    // Decoded search text -> the change; the first of equal ones wins.
    QHash<QString, int> byText;
    qsizetype longest = 0;
    bool breaks = false;
    for (int i = 0; i < Renames.size(); ++i) {
        const QString decoded = server + QStringLiteral("].") + Renames[i].From + u'.';
        if (!byText.contains(decoded))
            byText.insert(decoded, i);
        longest = std::max(longest, decoded.size());
        breaks = breaks || Renames[i].From.contains(u'\n') || Renames[i].To.contains(u'\n') ||
                 Renames[i].From.contains(u'\r') || Renames[i].To.contains(u'\r');
    }
    QString normalized;
    const QStringView text = NormalText(mapText, normalized);

    // The result goes straight to the file piece by piece, without a copy of a large map; only a
    // change that makes or takes a line break needs the whole result normalised again.
    TTextWriter out(FileName, format);
    QString result;
    QByteArray written;  // the UTF-8 of what is written, for the map step
    if (!breaks)
        written.reserve(text.size() + text.size() / 8 + 16);
    const auto put = [&](QStringView piece) {
        if (breaks) {
            result.append(piece);
            return;
        }
        out.Write(piece);
        AppendUtf8(written, piece);
    };
    qsizetype copied = 0;
    QString decoded;  // reused, so that looking a candidate up allocates nothing
    const qsizetype size = text.size();
    const QChar first = server.front();
    qsizetype nextBracket = byText.isEmpty() ? -1 : text.indexOf(first);
    qsizetype nextReference = byText.isEmpty() ? -1 : text.indexOf(u'&');
    // A search text begins with the server's first letter, written as it is or as a reference.
    while (nextBracket >= 0 || nextReference >= 0) {
        const qsizetype pos = nextBracket < 0 ? nextReference
                              : nextReference < 0 ? nextBracket
                                                  : std::min(nextBracket, nextReference);
        int found = -1;
        qsizetype foundEnd = 0;
        decoded.clear();
        char16_t pending = 0;
        int insideTag = -1;  // found out only when a raw quote asks
        for (qsizetype at = pos; at < size && decoded.size() < longest;) {
            qsizetype length = 0;
            int unit = pending;
            if (pending)
                pending = 0;
            else
                unit = XmlCharAt(text, at, &length, &pending);
            if (unit == kNoXmlChar || (decoded.isEmpty() && unit != first.unicode()))
                break;
            // In a tag a raw quote is markup, the end of a value, never a character of a name.
            if ((unit == u'"' || unit == u'\'') && length == 1 && text[at] == QChar(char16_t(unit))) {
                if (insideTag < 0)
                    insideTag = InsideTag(text, pos) ? 1 : 0;
                if (insideTag == 1)
                    break;
            }
            decoded += QChar(char16_t(unit));
            at += length;
            if (unit == u'.') {
                const auto hit = byText.constFind(decoded);
                if (hit != byText.constEnd()) {
                    found = *hit;
                    foundEnd = at;
                }
            }
        }
        qsizetype next = pos + 1;
        if (found >= 0) {
            put(text.sliced(copied, pos - copied));
            // The usual text fits element text; in an attribute value a new name that would read
            // otherwise there is written with references instead.
            if (text.sliced(pos, foundEnd - pos) == server + usual[found].From &&
                !(NeedsEscapeInAttributes(Renames[found].To) && InsideTag(text, pos)))
                put(QString(server + usual[found].To));
            else
                put(QString(server + QStringLiteral("].") + XmlEscaped(Renames[found].To, TXmlEscape::Everywhere) + u'.'));
            copied = next = foundEnd;
        }
        if (nextBracket >= 0 && nextBracket < next)
            nextBracket = text.indexOf(first, next);
        if (nextReference >= 0 && nextReference < next)
            nextReference = text.indexOf(u'&', next);
    }
    put(text.sliced(copied));
    if (breaks) {
        result = NormalizeLineBreaks(result);
        out.Write(result);
        AppendUtf8(written, result);
    }
    normalized.clear();
    mapText.clear();
    out.Commit();
    Map.Utf8 = std::move(written);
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
