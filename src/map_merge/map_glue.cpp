#include "map_merge/map_glue.h"

#include "common/workspace.h"
#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/xml_check.h"
#include "documents/xml_escape.h"
#include "documents/xml_text.h"
#include "map_merge/glued_tree_check.h"
#include "map_merge/markup_text.h"
#include "map_merge/sub_view_link.h"
#include "map_merge/view_list.h"
#include "map_merge/view_spans.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace markup;

namespace {

// The gluing reads both maps as the UTF-8 the run holds of them: what it looks for is ASCII, and
// only the few values it reads are decoded.
using TText = std::string_view;

std::string_view Units(QByteArrayView Utf8) {
    return {Utf8.data(), size_t(Utf8.size())};
}

// The text after the first `id="` up to the next quote (the rest of the line without one);
// empty when the line has no `id="`.
QString IdOnLine(TText Line) {
    const std::string_view marker = "id=\"";
    const qsizetype at = Find(Line, marker);
    if (at < 0)
        return {};
    const qsizetype from = at + qsizetype(marker.size());
    const qsizetype quote = Find(Line, '"', from);
    return Decoded(quote < 0 ? Sliced(Line, from) : Sliced(Line, from, quote - from));
}

// A replacement of [From, To) of the source map's text.
struct TTextEdit {
    qsizetype From = 0;
    qsizetype To = 0;
    QString Text;
};

// A new view id that no view of either map has: a name-based GUID in the maps' usual form, so
// that the same inputs always give the same ids.
QString FreshViewID(const QString& OldID, const QSet<QString>& Taken) {
    static const QUuid space(QStringLiteral("{6E2B9C1A-0F4D-4C71-9A55-3B8E2D7F0C64}"));
    for (int attempt = 0;; ++attempt) {
        const QString id = QUuid::createUuidV5(space, OldID + u'/' + QString::number(attempt))
                               .toString(QUuid::WithoutBraces)
                               .toUpper();
        if (!Taken.contains(id))
            return id;
    }
}

// Lines of a text in which every line ends with CR LF, found in place. The line that starts at
// Pos ends at its CR; the next one starts after its LF.
qsizetype LineEnd(TText Text, qsizetype Pos) {
    return Find(Text, '\r', Pos);
}
qsizetype NextLine(TText Text, qsizetype Pos) {
    return LineEnd(Text, Pos) + 2;
}
// The start of the line whose CR LF ends just before End.
qsizetype LineBefore(TText Text, qsizetype End) {
    return End < 3 ? 0 : FindBack(Text, '\n', End - 3) + 1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line number (from 1) of a position in a text whose lines end with CR LF.
int LineNumber(TText Text, qsizetype Pos) {
    const TText before = Text.substr(0, size_t(std::min(Pos, qsizetype(Text.size()))));
    return int(std::count(before.begin(), before.end(), '\n')) + 1;
}

// Whether [From, To) stands on a line of its own: only blanks before it since the line's start
// and after it up to the line's end.
bool AloneOnItsLine(TText Text, qsizetype From, qsizetype To) {
    for (qsizetype i = From - 1; i >= 0 && Text[size_t(i)] != '\n'; --i)
        if (!IsBlank(Text[size_t(i)]))
            return false;
    for (qsizetype i = To; i < qsizetype(Text.size()) && Text[size_t(i)] != '\r'; ++i)
        if (!IsBlank(Text[size_t(i)]))
            return false;
    return true;
}

// Whether Between holds only blanks and exactly one line break.
bool OneLineBreakBetween(TText Text, qsizetype From, qsizetype To) {
    int breaks = 0;
    for (qsizetype i = From; i < To; ++i) {
        const char c = Text[size_t(i)];
        if (c == '\n')
            ++breaks;
        else if (!IsBlank(c) && c != '\r')
            return false;
    }
    return breaks == 1;
}

// The text without the blanks and line breaks around it.
TText Trimmed(TText Text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!Text.empty() && blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && blank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Where a map (text with CR LF lines) leaves the line layout that the gluing relies on: the
// declaration on line 1, the Configuration start tag on line 2, one root view whose start tag is
// line 3 (its first `id="` the root's id), every view's start tag on a line of its own, the root
// view's end tag and the Configuration end tag as the last two lines. With OpenID (the map glued
// into), only one root view and every view's start tag on its own line, the view of that id not
// closed in its start tag. Empty when it meets the layout. Known: the text's views, found already;
// ViewSpans gets them.
QString LineLayoutFault(TText Text, const QString& OpenID, const std::vector<TViewSpan>* Known = nullptr,
                        std::vector<TViewSpan>* ViewSpans = nullptr) {
    // The map glued into needs only its views on lines of their own (the chosen one open): its
    // first and last lines are kept as they are.
    const bool whole = OpenID.isNull();
    const qsizetype firstBreak = Find(Text, '\r');
    const TText first = Trimmed(firstBreak < 0 ? Text : Sliced(Text, 0, firstBreak));
    if (whole && (!first.starts_with("<?xml") || first.size() < 2 || first[first.size() - 2] != '?' ||
                  first.back() != '>' || std::count(first.begin(), first.end(), '<') != 1))
        return QStringLiteral("строка 1 не XML-объявление");
    std::vector<TViewSpan> found;
    if (!Known) {
        try {
            found = FindViewSpans(Text);
        } catch (const EMergeError&) {
            return QStringLiteral("теги не вложены друг в друга");
        }
    }
    const std::vector<TViewSpan>& spans = Known ? *Known : found;
    const auto handOn = [&] {
        if (ViewSpans)
            *ViewSpans = Known ? *Known : std::move(found);
    };
    const TViewSpan& configuration = spans[0];
    if (configuration.Children.size() != 1)
        return QStringLiteral("корневых видов %1, а должен быть один").arg(configuration.Children.size());
    if (!whole) {
        for (size_t k = 1; k < spans.size(); ++k) {
            const TViewSpan& view = spans[k];
            if (!AloneOnItsLine(Text, view.Start, view.StartTagEnd))
                return QStringLiteral("строка %1: начальный тег вида не на отдельной строке").arg(LineNumber(Text, view.Start));
            if (view.End == view.StartTagEnd && IdOnLine(Sliced(Text, view.Start, view.StartTagEnd - view.Start)) == OpenID)
                return QStringLiteral("строка %1: выбранный вид закрыт в своём начальном теге").arg(LineNumber(Text, view.Start));
        }
        handOn();
        return QString();
    }
    if (!AsciiAt(Text, configuration.Start, "<Configuration") ||
        LineNumber(Text, configuration.Start) != 2 ||
        !AloneOnItsLine(Text, configuration.Start, configuration.StartTagEnd))
        return QStringLiteral("строка 2 не начальный тег Configuration");
    const TViewSpan& root = spans[size_t(configuration.Children[0])];
    if (!OneLineBreakBetween(Text, configuration.StartTagEnd, root.Start))
        return QStringLiteral("корневой вид начинается не на строке 3");
    const TText rootTag = Sliced(Text, root.Start, root.StartTagEnd - root.Start);
    const qsizetype id = Find(rootTag, "id=\"");
    if (id > 0 && !IsBlank(rootTag[size_t(id - 1)]))
        return QStringLiteral("первое «id=\"» строки 3 не атрибут id корневого вида");
    for (size_t k = 1; k < spans.size(); ++k) {
        const TViewSpan& view = spans[k];
        if (!AloneOnItsLine(Text, view.Start, view.StartTagEnd))
            return QStringLiteral("строка %1: начальный тег вида не на отдельной строке").arg(LineNumber(Text, view.Start));
    }
    const qsizetype configurationEnd = FindBack(Text, '<', configuration.End - 1);
    if (configuration.End != qsizetype(Text.size()) - 2 || !AsciiAt(Text, configuration.End, "\r\n") ||
        !AloneOnItsLine(Text, configurationEnd, configuration.End))
        return QStringLiteral("последняя строка не конечный тег Configuration");
    const qsizetype rootEnd = root.End == root.StartTagEnd ? root.Start : FindBack(Text, '<', root.End - 1);
    if (!AloneOnItsLine(Text, rootEnd, root.End) || !OneLineBreakBetween(Text, root.End, configurationEnd))
        return QStringLiteral("предпоследняя строка не конечный тег корневого вида");
    handOn();
    return QString();
}

// The glued map as consecutive pieces of text, which point into the maps as read and into the
// few texts made for the gluing. A large map is never copied line by line.
// A view of the source map that took a new id, since the glued map already had its own.

struct TRenumberedView {
    QString Path;  // titles from the source's root view, joined by " : "
    QString OldID;
    QString NewID;
    bool TakenInDest = true;  // otherwise an earlier view of the source has that id
};

// A link of the source to an id that no view of the source has (the optimisation removed it, or
// it led nowhere already), which a view of the glued map has: it takes an id that names no view.
struct TRedirectedLink {
    QString Path;  // the view that holds the link
    QString OldID;
    QString NewID;
};

// A piece of the glued map: UTF-8 of either map, or decoded text made for the gluing.
using TGluedPiece = std::variant<QStringView, QByteArrayView>;

struct TGluedMap {
    QByteArray Dest;    // UTF-8
    QByteArray Source;  // UTF-8
    QByteArray DestNormal;
    QByteArray SourceNormal;
    QString Link;         // the link object and its line break
    QByteArray Contents;  // the source root view's contents with its id replaced (no link)
    std::vector<TGluedPiece> Pieces;
    // Where a map leaves the line layout; nothing is glued then.
    QString DestFault;
    QString SourceFault;
    QString SourceRootID;
    QList<TRenumberedView> Renumbered;
    QList<TRedirectedLink> Redirected;
};

// The destination map with the source map inserted as one new line after the first line that
// holds the chosen view's key; the whole text as the lines of both files would give it.
void BuildGluedMap(TGluedMap& G, const QString& DestFile, const QString& SourceFile, const TSettingsText& DestText,
                   const std::vector<TViewSpan>* DestSpans, const TSettingsText& SourceText,
                   const QList<TMapViewEntry>& DestViewList, int ViewIndex, const QString& ViewID,
                   const QString& MainViewID, bool AddSubView) {
    G.Source = SourceText.Utf8;
    G.Dest = DestText.Utf8;
    const std::string_view dest = Units(NormalText(QByteArrayView(G.Dest), G.DestNormal));
    const std::string_view source = Units(NormalText(QByteArrayView(G.Source), G.SourceNormal));

    // A map on too few lines (one line, say) is off the layout too: written again, it has them.
    std::vector<TViewSpan> destViews;
    std::vector<TViewSpan> sourceViews;
    G.SourceFault = LineLayoutFault(source, QString(), nullptr, &sourceViews);
    // The destination's views as its index found them, where the text is viewed as it is held.
    G.DestFault = LineLayoutFault(dest, ViewID, G.DestNormal.isEmpty() ? DestSpans : nullptr, &destViews);
    if (!G.SourceFault.isEmpty() || !G.DestFault.isEmpty())
        return;

    // Declaration, Configuration start tag, root view start tag, ..., Configuration end tag;
    // without the link the root view's end tag is taken off as well and needs a line of its own.
    const int needed = AddSubView ? 4 : 5;
    int lines = 0;
    for (qsizetype pos = 0; lines < needed && pos < qsizetype(source.size()); pos = NextLine(source, pos))
        ++lines;
    if (lines < needed)
        throw EMergeError(QStringLiteral("Файл добавляемой карты %1 слишком короткий (строк: %2, нужно не "
                                         "меньше %3); карта не записана")
                              .arg(ShownFileName(SourceFile))
                              .arg(lines)
                              .arg(needed));

    const qsizetype rootLine = NextLine(source, NextLine(source, 0));  // after the declaration and Configuration
    const QString sourceRootID = IdOnLine(Sliced(source, rootLine, LineEnd(source, rootLine) - rootLine));
    G.SourceRootID = sourceRootID;
    qsizetype from = rootLine;
    qsizetype to = LineBefore(source, qsizetype(source.size()));  // the Configuration end tag stays behind
    if (!AddSubView) {
        from = NextLine(source, rootLine);
        to = LineBefore(source, to);
    }
    std::string_view block = Sliced(source, from, to - from);

    // The glued map never holds two views with one id: a source view whose id is taken gets a new
    // one, and the source's own links follow it. Without the link, the source root is gone and
    // the links to it lead to the destination's root view instead. Ids are compared as XML reads
    // them and replaced only where they stand as a whole value.
    QSet<QString> taken;
    for (const TMapViewEntry& view : DestViewList)
        taken.insert(view.ID);
    const QSet<QString> destIDs = taken;
    const int rootSpan = sourceViews[0].Children[0];
    std::vector<TAttributeValue> ids(sourceViews.size());
    std::vector<QString> paths(sourceViews.size());
    QSet<QString> known = taken;
    for (size_t k = 1; k < sourceViews.size(); ++k) {
        const TViewSpan& view = sourceViews[k];
        ids[k] = AttributeOf(source, view.Start, view.StartTagEnd, "id");
        known.insert(ids[k].Value);
        const QString title = AttributeOf(source, view.Start, view.StartTagEnd, "title").Value;
        paths[k] = view.Parent > 0 ? paths[size_t(view.Parent)] + kViewPathSeparator + title : title;
    }
    const QString rootID = ids[size_t(rootSpan)].Value;
    // A link to an id follows the view that keeps it; when no source view keeps it (the
    // destination has it), the first source view with that id.
    QHash<QString, QString> newIDs;
    QSet<QString> sourceIDs;
    std::vector<TTextEdit> edits;
    for (size_t k = 1; k < sourceViews.size(); ++k) {
        if ((!AddSubView && int(k) == rootSpan) || ids[k].From < 0)
            continue;
        const QString& id = ids[k].Value;
        const bool first = !sourceIDs.contains(id);
        sourceIDs.insert(id);
        if (!taken.contains(id)) {
            taken.insert(id);
            continue;
        }
        const QString fresh = FreshViewID(id, known);
        known.insert(fresh);
        taken.insert(fresh);
        if (first)
            newIDs.insert(id, fresh);
        edits.push_back({ids[k].From, ids[k].To, fresh});
        G.Renumbered.append({paths[k], id, fresh, destIDs.contains(id)});
    }
    // The innermost source view around a position, for naming where a link stands.
    const auto holder = [&](qsizetype at) {
        auto it = std::upper_bound(sourceViews.begin() + 1, sourceViews.end(), at,
                                   [](qsizetype pos, const TViewSpan& view) { return pos < view.Start; });
        int k = int(it - sourceViews.begin()) - 1;
        while (k > 0 && sourceViews[size_t(k)].End <= at)
            k = sourceViews[size_t(k)].Parent;
        return k > 0 ? paths[size_t(k)] : QString();
    };
    QHash<QString, QString> deadIDs;
    const std::string_view attached = "<AttachedView";
    for (qsizetype at = Find(source, attached, from); at >= 0 && at < to;
         at = Find(source, attached, at + qsizetype(attached.size()))) {
        const qsizetype tagEnd = Find(source, '>', at);
        const size_t after = size_t(at) + attached.size();
        const char next = after < source.size() ? source[after] : '\0';
        if (tagEnd < 0 || tagEnd >= to || source[size_t(tagEnd - 1)] == '/' || (next != '>' && !IsBlank(next) && next != '\r'))
            continue;
        const qsizetype textFrom = tagEnd + 1;
        const qsizetype textTo = Find(source, '<', textFrom);
        if (textTo < 0 || !AsciiAt(source, textTo, "</AttachedView"))
            continue;
        const QString target = XmlRead(Sliced(source, textFrom, textTo - textFrom), false);
        if (!AddSubView && ids[size_t(rootSpan)].From >= 0 && target == rootID) {
            edits.push_back({textFrom, textTo, XmlEscaped(MainViewID, TXmlEscape::Text)});
        } else if (newIDs.contains(target)) {
            edits.push_back({textFrom, textTo, newIDs.value(target)});
        } else if (!sourceIDs.contains(target) && taken.contains(target)) {
            // It led to no view of its own map: it must not lead into one of the destination's.
            QString& dead = deadIDs[target];
            if (dead.isEmpty()) {
                dead = FreshViewID(target, known);
                known.insert(dead);
            }
            edits.push_back({textFrom, textTo, dead});
            G.Redirected.append({holder(at), target, dead});
        }
    }
    if (!edits.empty()) {
        std::sort(edits.begin(), edits.end(), [](const TTextEdit& a, const TTextEdit& b) { return a.From < b.From; });
        G.Contents.reserve(qsizetype(block.size()) + 64 * qsizetype(edits.size()));
        qsizetype done = from;
        for (const TTextEdit& edit : edits) {
            G.Contents.append(source.data() + done, edit.From - done);
            AppendUtf8(G.Contents, edit.Text);
            done = edit.To;
        }
        G.Contents.append(source.data() + done, to - done);
        block = Units(QByteArrayView(G.Contents));
    }
    if (AddSubView) {
        const QString linked = newIDs.value(rootID);
        G.Link = kSubViewLinkHead + (linked.isEmpty() ? sourceRootID : linked) + kSubViewLinkTail + QStringLiteral("\r\n");
    }

    // The closing quote keeps an id from matching a longer id that begins with it. A line never
    // holds a line break, so neither does a key that one holds.
    const QString key = QStringLiteral("id=\"") + ViewID + u'"';
    const QByteArray keyUtf8 = key.toUtf8();
    const qsizetype at = key.contains(u'\r') || key.contains(u'\n') ? -1 : Found(dest.find(Units(QByteArrayView(keyUtf8))));
    if (at < 0)
        throw EMergeError(QStringLiteral("Вид карты с id=\"%1\" не найден в файле %2; карта не записана")
                              .arg(ViewID, ShownPath(DestFile)));
    // The views of the list and of the text come in the same order (depth first): the key must
    // stand in the chosen view's own start tag, or the block would land in another element.
    const size_t chosen = size_t(ViewIndex) + 1;
    if (chosen >= destViews.size() || at < destViews[chosen].Start || at >= destViews[chosen].StartTagEnd)
        throw EMergeError(QStringLiteral("Склеенная карта не записана: первая строка с id=\"%1\" (строка %2 файла %3) "
                                         "не начальный тег выбранного вида")
                              .arg(ViewID)
                              .arg(LineNumber(dest, at))
                              .arg(ShownPath(DestFile)));
    const qsizetype insert = NextLine(dest, at);
    const auto text = [](std::string_view part) { return QByteArrayView(part.data(), qsizetype(part.size())); };
    G.Pieces = {text(dest.substr(0, size_t(insert))), QStringView(G.Link),
                QByteArrayView(block.data(), qsizetype(block.size())), QStringView(u"\r\n"),
                text(dest.substr(size_t(insert)))};
}


// The name with its extension (from the last dot after the last separator) replaced.

}  // namespace

void TMapGlue::Glue(const QList<TMapViewEntry>& entries, const TMapViewChoice& choice) {
    if (choice.Index < 0 || choice.Index >= entries.size())
        throw EMergeError(QStringLiteral("Следует выбрать Вид карты!"));
    const QString& mainViewID = entries[0].ID;
    const QString& viewID = entries[choice.Index].ID;
    const auto glue = [&](TGluedMap& G) {
        BuildGluedMap(G, FDestMap, FSourceMap, FDestText, FDestIndex ? &FDestIndex->Spans : nullptr, FSourceText,
                      entries, choice.Index, viewID, mainViewID, choice.AddSubView);
    };

    auto glued = std::make_unique<TGluedMap>();
    glue(*glued);
    if (!glued->SourceFault.isEmpty() || !glued->DestFault.isEmpty()) {
        // A map off the line layout is written again through the document, whose save keeps it.
        const QString sourceFault = glued->SourceFault;
        const QString destFault = glued->DestFault;
        glued = std::make_unique<TGluedMap>();
        if (!sourceFault.isEmpty())
            BringIntoLineLayout(FSourceMap, SideTitle(TSide::Source), sourceFault, QString());
        if (!destFault.isEmpty()) {
            BringIntoLineLayout(FDestMap, SideTitle(TSide::Destination), destFault, viewID);
            FDestIndex = nullptr;  // of the text before
        }
        glue(*glued);
        if (!glued->SourceFault.isEmpty() || !glued->DestFault.isEmpty())
            throw EMergeError(QStringLiteral("Склеенная карта не записана: карта не приводится к построчной разметке"));
    }
    const TTextFormat format = FDestText.Format;
    const QList<TRenumberedView> renumbered = glued->Renumbered;
    const QList<TRedirectedLink> redirected = glued->Redirected;
    // The glued text goes beside the map at once and replaces it only once it is known to load. It
    // is validated as it is written, a piece at a time with its tree checked on the way: it is never
    // held whole, in any form.
    TTextWriter out(FDestMap, format);
    TGluedTreeCheck tree(choice.Index, viewID, choice.AddSubView);
    TXmlValidator validator(&tree);
    for (const TGluedPiece& piece : glued->Pieces) {
        if (const QStringView* text = std::get_if<QStringView>(&piece)) {
            out.Write(*text);
            validator.FeedText(*text);
        } else {
            const QByteArrayView utf8 = std::get<QByteArrayView>(piece);
            out.WriteUtf8(utf8);
            validator.Feed(utf8);
        }
    }
    glued.reset();

    if (const std::optional<TXmlFault> fault = validator.Finish()) {
        // A broken source map is the usual cause; name its own file and line rather than the glued text's.
        try {
            LoadMapDocument(FSourceMap);
        } catch (const EMergeError& source) {
            throw EMergeError(QStringLiteral("Добавляемая карта повреждена, карта не записана: ") + source.Message());
        }
        // The glued text is made again only to name the place.
        TGluedMap again;
        glue(again);
        QByteArray text;
        for (const TGluedPiece& piece : again.Pieces) {
            if (const QStringView* decoded = std::get_if<QStringView>(&piece))
                AppendUtf8(text, *decoded);
            else
                text.append(std::get<QByteArrayView>(piece));
        }
        throw EMergeError(QStringLiteral("Склеенная карта не записана: ") +
                          XmlFaultMessage(ShownPath(FDestMap), PositionAt(text, fault->Offset), fault->Reason));
    }
    // Only a map that holds the glued map where it was chosen is written.
    const QString wrong = tree.Fault();
    if (!wrong.isEmpty())
        throw EMergeError(QStringLiteral("Склеенная карта не записана: ") + wrong);
    out.Commit();
    for (const TRenumberedView& view : renumbered) {
        const QString side = view.TakenInDest ? SideTitle(TSide::Destination) : SideTitle(TSide::Source);
        Warnings.append({QStringLiteral("Внимание: вид %1 переносится с id %2, так как id %3 уже есть в %4 (%5)")
                             .arg(view.Path, view.NewID, view.OldID, side, TWorkspace::FileName(TSettingsKind::Map)),
                         QStringLiteral("viewIdTaken"), view.Path, view.OldID, TWorkspace::FileName(TSettingsKind::Map), view.NewID});
        Log(Warnings.constLast().Text);
    }
    for (const TRedirectedLink& link : redirected) {
        Warnings.append({QStringLiteral("Внимание: ссылка вида %1 на вид с id %2, которого нет в %3, получает id %4, "
                                        "так как id %2 есть в склеенной карте (%5)")
                             .arg(link.Path, link.OldID, SideTitle(TSide::Source), link.NewID,
                                  TWorkspace::FileName(TSettingsKind::Map)),
                         QStringLiteral("linkTargetTaken"), link.Path, link.OldID, TWorkspace::FileName(TSettingsKind::Map),
                         link.NewID});
        Log(Warnings.constLast().Text);
    }
}

void TMapGlue::BringIntoLineLayout(const QString& FileName, const QString& Side, const QString& Fault,
                                   const QString& OpenID) {
    TSettingsText& held = FileName == FSourceMap ? FSourceText : FDestText;
    map::TXMLConfigurationType config;
    try {
        // Off the layout may also mean broken: checked again, the fault is named precisely.
        TXMLDocument::CheckUtf8(held.Utf8, FileName, "Configuration");
        config = LoadCheckedMapDocument(held, FileName);
    } catch (const EMergeError& e) {
        if (FileName == FSourceMap)
            throw EMergeError(QStringLiteral("Добавляемая карта повреждена, карта не записана: ") + e.Message());
        throw EMergeError(QStringLiteral("Склеенная карта не записана: ") + e.Message());
    }
    const TXMLDocumentPtr doc = config.OwnerDocument();
    pugi::xml_document& tree = doc->Document();
    if (OpenID.isNull()) {
        // Of the map added only its root view is glued: comments and instructions around the root
        // would hold the lines that the layout wants for the declaration and the end tags.
        for (pugi::xml_node node = tree.first_child(); node;) {
            const pugi::xml_node next = node.next_sibling();
            if (node.type() != pugi::node_declaration && node.type() != pugi::node_element)
                tree.remove_child(node);
            node = next;
        }
    }
    if (tree.first_child().type() != pugi::node_declaration) {
        pugi::xml_node declaration = tree.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        const TEncoding encoding = doc->Format().Encoding;
        declaration.append_attribute("encoding") = encoding == TEncoding::Utf8          ? "utf-8"
                                                   : encoding == TEncoding::Windows1251 ? "windows-1251"
                                                                                        : "utf-16";
    }
    const QByteArray text = doc->SaveToUtf8();
    const QString still = LineLayoutFault(Units(QByteArrayView(text)), OpenID);
    if (!still.isEmpty())
        throw EMergeError(QStringLiteral("Склеенная карта не записана: карта %1 не приводится к построчной разметке, "
                                         "нужной для склейки (%2)")
                              .arg(Side, still));
    TTextWriter out(FileName, doc->Format());
    out.WriteUtf8(text);
    out.Commit();
    held.Utf8 = text;
    Warnings.append({QStringLiteral("Внимание: карта %1 не в построчной разметке, нужной для склейки (%2); "
                                    "она записана заново по одному тегу вида на строку")
                         .arg(Side, Fault),
                     QStringLiteral("mapRelaid"), Side, Fault, TWorkspace::FileName(TSettingsKind::Map)});
    Log(Warnings.constLast().Text);
}

