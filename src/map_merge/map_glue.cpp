#include "map_merge/map_glue.h"

#include "common/workspace.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "documents/xml_check.h"
#include "documents/xml_escape.h"
#include "documents/xml_text.h"
#include "map_merge/glued_tree_check.h"
#include "map_merge/sub_view_link.h"
#include "map_merge/view_list.h"
#include "map_merge/view_spans.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The text after the first `id="` up to the next quote (the rest of the line without one);
// empty when the line has no `id="`.
QString IdOnLine(QStringView Line) {
    const QStringView marker = u"id=\"";
    const qsizetype at = Line.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype from = at + marker.size();
    const qsizetype quote = Line.indexOf(u'"', from);
    return (quote < 0 ? Line.sliced(from) : Line.sliced(from, quote - from)).toString();
}

// Text of markup as XML reads it: references replaced, and in an attribute value every raw
// blank and line break a space (a line break CR LF one space).
QString XmlRead(QStringView Raw, bool Attribute) {
    QString out;
    out.reserve(Raw.size());
    qsizetype length = 1;
    for (qsizetype i = 0; i < Raw.size(); i += length) {
        char16_t pending = 0;
        const int c = XmlCharAt(Raw, i, &length, &pending);
        if (Attribute && Raw[i] == u'\r' && i + 1 < Raw.size() && Raw[i + 1] == u'\n')
            continue;
        if (Attribute && (Raw[i] == u'\t' || Raw[i] == u'\n' || Raw[i] == u'\r')) {
            out += u' ';
            continue;
        }
        out += c == kNoXmlChar ? Raw[i] : QChar(char16_t(c));
        if (pending)
            out += QChar(pending);
    }
    return out;
}

// An attribute of the start tag [From, To) of Text: where its value stands, and what XML reads
// there. From is -1 when the tag has no such attribute.
struct TAttributeValue {
    qsizetype From = -1;
    qsizetype To = -1;
    QString Value;
};
TAttributeValue AttributeOf(QStringView Text, qsizetype From, qsizetype To, QStringView Name) {
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype i = From + 1;
    while (i < To && !isSpace(Text[i]) && Text[i] != u'/' && Text[i] != u'>')
        ++i;
    for (;;) {
        while (i < To && isSpace(Text[i]))
            ++i;
        if (i >= To || Text[i] == u'/' || Text[i] == u'>')
            return {};
        const qsizetype nameFrom = i;
        while (i < To && !isSpace(Text[i]) && Text[i] != u'=')
            ++i;
        const QStringView name = Text.sliced(nameFrom, i - nameFrom);
        while (i < To && Text[i] != u'"' && Text[i] != u'\'')
            ++i;
        if (i >= To)
            return {};
        const qsizetype valueFrom = i + 1;
        const qsizetype valueTo = Text.indexOf(Text[i], valueFrom);
        if (valueTo < 0 || valueTo >= To)
            return {};
        if (name == Name)
            return {valueFrom, valueTo, XmlRead(Text.sliced(valueFrom, valueTo - valueFrom), true)};
        i = valueTo + 1;
    }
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
qsizetype LineEnd(QStringView Text, qsizetype Pos) {
    return Text.indexOf(u'\r', Pos);
}
qsizetype NextLine(QStringView Text, qsizetype Pos) {
    return LineEnd(Text, Pos) + 2;
}
// The start of the line whose CR LF ends just before End.
qsizetype LineBefore(QStringView Text, qsizetype End) {
    return End < 3 ? 0 : Text.lastIndexOf(u'\n', End - 3) + 1;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The line number (from 1) of a position in a text whose lines end with CR LF.
int LineNumber(QStringView Text, qsizetype Pos) {
    return int(Text.first(std::min(Pos, Text.size())).count(u'\n')) + 1;
}

// Whether [From, To) stands on a line of its own: only blanks before it since the line's start
// and after it up to the line's end.
bool AloneOnItsLine(QStringView Text, qsizetype From, qsizetype To) {
    for (qsizetype i = From - 1; i >= 0 && Text[i] != u'\n'; --i)
        if (!IsBlank(Text[i]))
            return false;
    for (qsizetype i = To; i < Text.size() && Text[i] != u'\r'; ++i)
        if (!IsBlank(Text[i]))
            return false;
    return true;
}

// Whether Between holds only blanks and exactly one line break.
bool OneLineBreakBetween(QStringView Text, qsizetype From, qsizetype To) {
    int breaks = 0;
    for (qsizetype i = From; i < To; ++i) {
        if (Text[i] == u'\n')
            ++breaks;
        else if (!IsBlank(Text[i]) && Text[i] != u'\r')
            return false;
    }
    return breaks == 1;
}

// Where a map (text with CR LF lines) leaves the line layout that the gluing relies on: the
// declaration on line 1, the Configuration start tag on line 2, one root view whose start tag is
// line 3 (its first `id="` the root's id), every view's start tag on a line of its own, the root
// view's end tag and the Configuration end tag as the last two lines. With OpenID (the map glued
// into), only one root view and every view's start tag on its own line, the view of that id not
// closed in its start tag. Empty when it meets the layout.
QString LineLayoutFault(QStringView Text, const QString& OpenID, std::vector<TViewSpan>* ViewSpans = nullptr) {
    // The map glued into needs only its views on lines of their own (the chosen one open): its
    // first and last lines are kept as they are.
    const bool whole = OpenID.isNull();
    const qsizetype firstBreak = Text.indexOf(u'\r');
    const QStringView first = Text.first(firstBreak < 0 ? Text.size() : firstBreak).trimmed();
    if (whole && (!first.startsWith(u"<?xml") || !first.endsWith(u"?>") || first.count(u'<') != 1))
        return QStringLiteral("строка 1 не XML-объявление");
    std::vector<TViewSpan> spans;
    try {
        spans = FindViewSpans(Text);
    } catch (const EMergeError&) {
        return QStringLiteral("теги не вложены друг в друга");
    }
    const TViewSpan& configuration = spans[0];
    if (configuration.Children.size() != 1)
        return QStringLiteral("корневых видов %1, а должен быть один").arg(configuration.Children.size());
    if (!whole) {
        for (size_t k = 1; k < spans.size(); ++k) {
            const TViewSpan& view = spans[k];
            if (!AloneOnItsLine(Text, view.Start, view.StartTagEnd))
                return QStringLiteral("строка %1: начальный тег вида не на отдельной строке").arg(LineNumber(Text, view.Start));
            if (view.End == view.StartTagEnd && IdOnLine(Text.sliced(view.Start, view.StartTagEnd - view.Start)) == OpenID)
                return QStringLiteral("строка %1: выбранный вид закрыт в своём начальном теге").arg(LineNumber(Text, view.Start));
        }
        if (ViewSpans)
            *ViewSpans = std::move(spans);
        return QString();
    }
    if (!Text.sliced(configuration.Start).startsWith(u"<Configuration") ||
        LineNumber(Text, configuration.Start) != 2 ||
        !AloneOnItsLine(Text, configuration.Start, configuration.StartTagEnd))
        return QStringLiteral("строка 2 не начальный тег Configuration");
    const TViewSpan& root = spans[size_t(configuration.Children[0])];
    if (!OneLineBreakBetween(Text, configuration.StartTagEnd, root.Start))
        return QStringLiteral("корневой вид начинается не на строке 3");
    const QStringView rootTag = Text.sliced(root.Start, root.StartTagEnd - root.Start);
    const qsizetype id = rootTag.indexOf(u"id=\"");
    if (id > 0 && !IsBlank(rootTag[id - 1]))
        return QStringLiteral("первое «id=\"» строки 3 не атрибут id корневого вида");
    for (size_t k = 1; k < spans.size(); ++k) {
        const TViewSpan& view = spans[k];
        if (!AloneOnItsLine(Text, view.Start, view.StartTagEnd))
            return QStringLiteral("строка %1: начальный тег вида не на отдельной строке").arg(LineNumber(Text, view.Start));
    }
    const qsizetype configurationEnd = Text.lastIndexOf(u'<', configuration.End - 1);
    if (configuration.End != Text.size() - 2 || Text.sliced(configuration.End) != u"\r\n" ||
        !AloneOnItsLine(Text, configurationEnd, configuration.End))
        return QStringLiteral("последняя строка не конечный тег Configuration");
    const qsizetype rootEnd = root.End == root.StartTagEnd ? root.Start : Text.lastIndexOf(u'<', root.End - 1);
    if (!AloneOnItsLine(Text, rootEnd, root.End) || !OneLineBreakBetween(Text, root.End, configurationEnd))
        return QStringLiteral("предпоследняя строка не конечный тег корневого вида");
    if (ViewSpans)
        *ViewSpans = std::move(spans);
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

struct TGluedMap {
    TFileText Dest;
    TFileText Source;
    QString DestNormal;
    QString SourceNormal;
    QString Link;      // the link object and its line break
    QString Contents;  // the source root view's contents with its id replaced (no link)
    std::vector<QStringView> Pieces;
    // Where a map leaves the line layout; nothing is glued then.
    QString DestFault;
    QString SourceFault;
    QString SourceRootID;
    QList<TRenumberedView> Renumbered;
};

// The destination map with the source map inserted as one new line after the first line that
// holds the chosen view's key; the whole text as the lines of both files would give it.
void BuildGluedMap(TGluedMap& G, const QString& DestFile, const QString& SourceFile, TKeptTexts* Kept,
                   const QList<TMapViewEntry>& DestViewList, int ViewIndex, const QString& ViewID,
                   const QString& MainViewID, bool AddSubView) {
    G.Dest = TFileText::Read(DestFile);
    // Only the first gluing finds the source's text kept; a later one reads the file, which holds the same.
    G.Source = Kept ? Kept->TakeText(SourceFile) : TFileText::Read(SourceFile);
    const QStringView dest = NormalText(G.Dest.Text(), G.DestNormal);
    const QStringView source = NormalText(G.Source.Text(), G.SourceNormal);

    // A map on too few lines (one line, say) is off the layout too: written again, it has them.
    std::vector<TViewSpan> destViews;
    std::vector<TViewSpan> sourceViews;
    G.SourceFault = LineLayoutFault(source, QString(), &sourceViews);
    G.DestFault = LineLayoutFault(dest, ViewID, &destViews);
    if (!G.SourceFault.isEmpty() || !G.DestFault.isEmpty())
        return;

    // Declaration, Configuration start tag, root view start tag, ..., Configuration end tag;
    // without the link the root view's end tag is taken off as well and needs a line of its own.
    const int needed = AddSubView ? 4 : 5;
    int lines = 0;
    for (qsizetype pos = 0; lines < needed && pos < source.size(); pos = NextLine(source, pos))
        ++lines;
    if (lines < needed)
        throw EMergeError(QStringLiteral("Файл добавляемой карты %1 слишком короткий (строк: %2, нужно не "
                                         "меньше %3); карта не записана")
                              .arg(ShownFileName(SourceFile))
                              .arg(lines)
                              .arg(needed));

    const qsizetype rootLine = NextLine(source, NextLine(source, 0));  // after the declaration and Configuration
    const QString sourceRootID = IdOnLine(source.sliced(rootLine, LineEnd(source, rootLine) - rootLine));
    G.SourceRootID = sourceRootID;
    qsizetype from = rootLine;
    qsizetype to = LineBefore(source, source.size());  // the Configuration end tag stays behind
    if (!AddSubView) {
        from = NextLine(source, rootLine);
        to = LineBefore(source, to);
    }
    QStringView block = source.sliced(from, to - from);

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
        ids[k] = AttributeOf(source, view.Start, view.StartTagEnd, u"id");
        known.insert(ids[k].Value);
        const QString title = AttributeOf(source, view.Start, view.StartTagEnd, u"title").Value;
        paths[k] = view.Parent > 0 ? paths[size_t(view.Parent)] + kViewPathSeparator + title : title;
    }
    const QString rootID = ids[size_t(rootSpan)].Value;
    QHash<QString, QString> newIDs;
    std::vector<TTextEdit> edits;
    for (size_t k = 1; k < sourceViews.size(); ++k) {
        if ((!AddSubView && int(k) == rootSpan) || ids[k].From < 0)
            continue;
        const QString& id = ids[k].Value;
        if (!taken.contains(id)) {
            taken.insert(id);
            continue;
        }
        const QString fresh = FreshViewID(id, known);
        known.insert(fresh);
        taken.insert(fresh);
        if (!newIDs.contains(id))
            newIDs.insert(id, fresh);
        edits.push_back({ids[k].From, ids[k].To, fresh});
        G.Renumbered.append({paths[k], id, fresh, destIDs.contains(id)});
    }
    const QStringView attached = u"<AttachedView";
    for (qsizetype at = source.indexOf(attached, from); at >= 0 && at < to;
         at = source.indexOf(attached, at + attached.size())) {
        const qsizetype tagEnd = source.indexOf(u'>', at);
        const QChar next = at + attached.size() < source.size() ? source[at + attached.size()] : QChar();
        if (tagEnd < 0 || tagEnd >= to || source[tagEnd - 1] == u'/' || (next != u'>' && !IsBlank(next) && next != u'\r'))
            continue;
        const qsizetype textFrom = tagEnd + 1;
        const qsizetype textTo = source.indexOf(u'<', textFrom);
        if (textTo < 0 || !source.sliced(textTo).startsWith(u"</AttachedView"))
            continue;
        const QString target = XmlRead(source.sliced(textFrom, textTo - textFrom), false);
        if (!AddSubView && ids[size_t(rootSpan)].From >= 0 && target == rootID)
            edits.push_back({textFrom, textTo, XmlEscaped(MainViewID, TXmlEscape::Text)});
        else if (newIDs.contains(target))
            edits.push_back({textFrom, textTo, newIDs.value(target)});
    }
    if (!edits.empty()) {
        std::sort(edits.begin(), edits.end(), [](const TTextEdit& a, const TTextEdit& b) { return a.From < b.From; });
        G.Contents.reserve(block.size());
        qsizetype done = from;
        for (const TTextEdit& edit : edits) {
            G.Contents += source.sliced(done, edit.From - done);
            G.Contents += edit.Text;
            done = edit.To;
        }
        G.Contents += source.sliced(done, to - done);
        block = G.Contents;
    }
    if (AddSubView) {
        const QString linked = newIDs.value(rootID);
        G.Link = kSubViewLinkHead + (linked.isEmpty() ? sourceRootID : linked) + kSubViewLinkTail + QStringLiteral("\r\n");
    }

    // The closing quote keeps an id from matching a longer id that begins with it. A line never
    // holds a line break, so neither does a key that one holds.
    const QString key = QStringLiteral("id=\"") + ViewID + u'"';
    const qsizetype at = key.contains(u'\r') || key.contains(u'\n') ? -1 : dest.indexOf(key);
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
    G.Pieces = {dest.first(insert), G.Link, block, u"\r\n", dest.sliced(insert)};
}


// The name with its extension (from the last dot after the last separator) replaced.

}  // namespace

void TMapGlue::Glue(const QList<TMapViewEntry>& entries, const TMapViewChoice& choice) {
    if (choice.Index < 0 || choice.Index >= entries.size())
        throw EMergeError(QStringLiteral("Следует выбрать Вид карты!"));
    const QString& mainViewID = entries[0].ID;
    const QString& viewID = entries[choice.Index].ID;
    const auto glue = [&](TGluedMap& G) {
        BuildGluedMap(G, FDestMap, FSourceMap, FKept, entries, choice.Index, viewID, mainViewID, choice.AddSubView);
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
        if (!destFault.isEmpty())
            BringIntoLineLayout(FDestMap, SideTitle(TSide::Destination), destFault, viewID);
        glue(*glued);
        if (!glued->SourceFault.isEmpty() || !glued->DestFault.isEmpty())
            throw EMergeError(QStringLiteral("Склеенная карта не записана: карта не приводится к построчной разметке"));
    }
    const TTextFormat format = glued->Dest.Format();
    const QList<TRenumberedView> renumbered = glued->Renumbered;
    // The glued text goes beside the map at once and replaces it only once it is known to load. It
    // is judged as it is written, a piece at a time with its tree checked on the way: it is never
    // held whole, in any form.
    TTextWriter out(FDestMap, format);
    TGluedTreeCheck tree(choice.Index, viewID, choice.AddSubView);
    TXmlJudge judge(&tree);
    for (const QStringView piece : glued->Pieces) {
        out.Write(piece);
        judge.FeedText(piece);
    }
    glued.reset();

    if (const std::optional<TXmlFault> fault = judge.Finish()) {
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
        for (const QStringView piece : again.Pieces)
            AppendUtf8(text, piece);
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
}

void TMapGlue::BringIntoLineLayout(const QString& FileName, const QString& Side, const QString& Fault,
                                   const QString& OpenID) {
    map::TXMLConfigurationType config;
    try {
        config = LoadMapDocument(FileName);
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
    const QString text = doc->SaveToText();
    const QString still = LineLayoutFault(text, OpenID);
    if (!still.isEmpty())
        throw EMergeError(QStringLiteral("Склеенная карта не записана: карта %1 не приводится к построчной разметке, "
                                         "нужной для склейки (%2)")
                              .arg(Side, still));
    TTextWriter out(FileName, doc->Format());
    out.Write(text);
    out.Commit();
    Warnings.append({QStringLiteral("Внимание: карта %1 не в построчной разметке, нужной для склейки (%2); "
                                    "она записана заново по одному тегу вида на строку")
                         .arg(Side, Fault),
                     QStringLiteral("mapRelaid"), Side, Fault, TWorkspace::FileName(TSettingsKind::Map)});
    Log(Warnings.constLast().Text);
}

