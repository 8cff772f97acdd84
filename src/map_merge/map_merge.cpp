#include "map_merge.h"

#include "map.h"
#include "merge_error.h"
#include "pattern_search.h"
#include "text_file.h"
#include "view_spans.h"

#include <memory>
#include <vector>

namespace {

const QString kListSeparator = QStringLiteral(" : ");

// The object that links the chosen view to the glued map's root view; the id goes between the
// two halves. Twelve lines joined by CR LF, none after the last.
const QString kSubViewLinkHead = QStringLiteral(
    "<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\">\r\n"
    "\t\t\t<AttachedView>");
const QString kSubViewLinkTail = QStringLiteral(
    "</AttachedView>\r\n"
    "\t\t\t<Attached>true</Attached>\r\n"
    "\t\t\t<Rect x=\"32\" y=\"192\" Width=\"208\" Height=\"96\"/>\r\n"
    "\t\t\t<Pen width=\"2\"/>\r\n"
    "\t\t\t<Brush color=\"#e0e0e0\"/>\r\n"
    "\t\t\t<Notification>\r\n"
    "\t\t\t\t<Pen/>\r\n"
    "\t\t\t\t<Brush color=\"#fafafa\"/>\r\n"
    "\t\t\t\t<Delta2 x=\"-17\" y=\"-70.7\"/>\r\n"
    "\t\t\t</Notification>\r\n"
    "\t\t</Object>");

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

// A file's text with every line break CR LF: the text as read when it already is.
QStringView Normal(const TFileText& File, QString& Normalized) {
    if (HasNormalLineBreaks(File.Text()))
        return File.Text();
    Normalized = NormalizeLineBreaks(File.Text());
    return Normalized;
}

// The glued map as consecutive pieces of text, which point into the maps as read and into the
// few texts made for the gluing. A large map is never copied line by line.
struct TGluedMap {
    TFileText Dest;
    TFileText Source;
    QString DestNormal;
    QString SourceNormal;
    QString Link;      // the link object and its line break
    QString Contents;  // the source root view's contents with its id replaced (no link)
    std::vector<QStringView> Pieces;
};

// The destination map with the source map inserted as one new line after the first line that
// holds the chosen view's key; the whole text as the lines of both files would give it.
void GlueMaps(TGluedMap& G, const QString& DestFile, const QString& SourceFile, const QString& ViewID,
              const QString& MainViewID, bool AddSubView) {
    G.Dest = TFileText::Read(DestFile);
    G.Source = TFileText::Read(SourceFile);
    const QStringView dest = Normal(G.Dest, G.DestNormal);
    const QStringView source = Normal(G.Source, G.SourceNormal);

    // Declaration, Configuration start tag, root view start tag, ..., Configuration end tag;
    // without the link the root view's end tag is taken off as well and needs a line of its own.
    const int needed = AddSubView ? 4 : 5;
    int lines = 0;
    for (qsizetype pos = 0; lines < needed && pos < source.size(); pos = NextLine(source, pos))
        ++lines;
    if (lines < needed)
        throw EMergeError(QStringLiteral("Файл добавляемой карты %1 слишком короткий (строк: %2, нужно не "
                                         "меньше %3); карта не записана")
                              .arg(SourceFile)
                              .arg(lines)
                              .arg(needed));

    const qsizetype rootLine = NextLine(source, NextLine(source, 0));  // after the declaration and Configuration
    const QString sourceRootID = IdOnLine(source.sliced(rootLine, LineEnd(source, rootLine) - rootLine));
    qsizetype from = rootLine;
    qsizetype to = LineBefore(source, source.size());  // the Configuration end tag stays behind
    if (!AddSubView) {
        from = NextLine(source, rootLine);
        to = LineBefore(source, to);
    }
    QStringView block = source.sliced(from, to - from);
    if (AddSubView) {
        G.Link = kSubViewLinkHead + sourceRootID + kSubViewLinkTail + QStringLiteral("\r\n");
    } else {
        G.Contents = block.toString();
        ReplaceAll(G.Contents, sourceRootID, MainViewID);
        block = G.Contents;
    }

    // The closing quote keeps an id from matching a longer id that begins with it. A line never
    // holds a line break, so neither does a key that one holds.
    const QString key = QStringLiteral("id=\"") + ViewID + u'"';
    const qsizetype at = key.contains(u'\r') || key.contains(u'\n') ? -1 : dest.indexOf(key);
    if (at < 0)
        throw EMergeError(QStringLiteral("Вид карты с id=\"%1\" не найден в файле %2; карта не записана")
                              .arg(ViewID, DestFile));
    const qsizetype insert = NextLine(dest, at);
    G.Pieces = {dest.first(insert), G.Link, block, u"\r\n", dest.sliced(insert)};
}

// The name with its extension (from the last dot after the last separator) replaced.
QString WithExtension(const QString& FileName, const QString& Extension) {
    const qsizetype slash = qMax(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return (dot > slash ? FileName.left(dot) : FileName) + Extension;
}

}  // namespace

void TMapMerge::Log(const QString& asMsg) const {
    if (LogProc)
        LogProc(asMsg);
}

// ---------------------------------------------------------------------------------------------
// View list

void TMapMerge::ListViews(QList<TMapViewEntry>& Entries, const map::TXMLContainerType& View, QString Path,
                          int Level) {
    const QString indent(4 * Level, u' ');
    if (!Path.isEmpty())
        Path += kListSeparator;
    if (Level == 1) {
        const QString title = View.title();
        Entries.append({indent + Path + title, View.id()});
        Path = title + kListSeparator;
    }
    const map::TXMLContainerTypeList views = View.Container();
    const int count = views.Count();
    // Walk the siblings once instead of indexing from the first every time.
    map::TXMLContainerType sub = count > 0 ? views.Container(0) : map::TXMLContainerType();
    for (int i = 0; i < count; ++i) {
        const QString title = sub.title();
        Entries.append({indent + Path + title, sub.id()});
        ListViews(Entries, sub, Path + title, Level + 1);
        sub = map::TXMLContainerType(sub.Doc(), sub.Node().next_sibling(views.ItemName()));
    }
}

QList<TMapViewEntry> TMapMerge::LoadMap() {
    QList<TMapViewEntry> entries;
    const map::IXMLConfigurationType config = LoadMapDocument(lbledtMainMap);
    ListViews(entries, config.Container(), QString(), 1);
    return entries;
}

QList<TMapViewEntry> TMapMerge::OpenMainMap(const QString& fileName) {
    lbledtMainMap = fileName;
    try {
        QList<TMapViewEntry> entries;
        const map::IXMLConfigurationType config = LoadMapDocument(fileName);
        ListViews(entries, config.Container(), QString(), 1);
        config.OwnerDocument()->SaveToFile(WithExtension(fileName, QStringLiteral(".new")));
        return entries;
    } catch (const EMergeError&) {
        lbledtMainMap.clear();
        throw;
    } catch (const std::exception& e) {
        lbledtMainMap.clear();
        throw EMergeError(QString::fromLocal8Bit(e.what()));
    }
}

void TMapMerge::CheckSecondMap(const QString& fileName) {
    lbledtSecondMap = fileName;
    try {
        LoadMapDocument(fileName);
    } catch (const EMergeError&) {
        lbledtSecondMap.clear();
        throw;
    } catch (const std::exception& e) {
        lbledtSecondMap.clear();
        throw EMergeError(QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Gluing

void TMapMerge::btnMergeClick(const QList<TMapViewEntry>& entries, const TMapViewChoice& choice) {
    if (choice.Index < 0 || choice.Index >= entries.size())
        throw EMergeError(QStringLiteral("Следует выбрать Вид карты!"));
    MainViewID = entries[0].ID;
    const QString& viewID = entries[choice.Index].ID;
    const auto glue = [&](TGluedMap& G) {
        GlueMaps(G, lbledtMainMap, lbledtSecondMap, viewID, MainViewID, choice.AddSubView);
    };

    auto glued = std::make_unique<TGluedMap>();
    glue(*glued);
    const TTextFormat format = glued->Dest.Format();
    // The glued text goes beside the map at once and replaces it only once it is known to load;
    // the maps as read are let go before the check, which needs the room for a whole document.
    TTextWriter out(lbledtMainMap, format);
    qsizetype units = 0;
    for (const QStringView piece : glued->Pieces)
        units += piece.size();
    QByteArray utf8;
    utf8.reserve(units + units / 8 + 16);
    for (const QStringView piece : glued->Pieces) {
        out.Write(piece);
        AppendUtf8(utf8, piece);
    }
    glued.reset();

    // Only a map that loads is written.
    try {
        TXMLDocument::ParseUtf8(std::move(utf8), format, lbledtMainMap, [&glue] {
            TGluedMap again;
            glue(again);
            QString text;
            for (const QStringView piece : again.Pieces)
                text += piece;
            return text;
        })->Root("Configuration");
    } catch (const EMergeError& e) {
        // A broken source map is the usual cause; name its own file and line rather than the glued text's.
        try {
            LoadMapDocument(lbledtSecondMap);
        } catch (const EMergeError& source) {
            throw EMergeError(QStringLiteral("Добавляемая карта повреждена, карта не записана: ") + source.Message());
        }
        throw EMergeError(QStringLiteral("Склеенная карта не записана: ") + e.Message());
    }
    out.Commit();
}

// ---------------------------------------------------------------------------------------------
// Optimisation

void TMapMerge::OptimizeMap(const QStringList& ValidTags) {
    FValidTags = &ValidTags;
    const map::IXMLConfigurationType config = LoadMapDocument(lbledtMainMap);
    const map::TXMLContainerType root = config.Container();
    {
        // The root view's markup is every nested view's markup too: search it once, for all
        // prefixes at a time, and give each match to the views whose span holds it. It is
        // searched in UTF-8, as the document holds it, which finds exactly what a search of
        // the text would find, without a second, wider copy of a large map.
        const std::string markup = root.XMLUtf8();
        const std::vector<TViewSpan> spans = FindViewSpans(std::string_view(markup));
        FKeep = ViewsHoldingPatterns(std::string_view(markup), spans, TPatternSearchUtf8(*FValidTags));
        FViewChildren.clear();
        FViewChildren.reserve(spans.size());
        for (const TViewSpan& span : spans)
            FViewChildren.push_back(span.Children);
    }
    if (!FViewChildren.empty())
        OptimizeViews(root, QString(), 0);
    FViewChildren.clear();
    FKeep.clear();
    config.OwnerDocument()->SaveToFile(lbledtMainMap);
}

void TMapMerge::OptimizeViews(const map::TXMLContainerType& View, QString Path, int Span) {
    if (!Path.isEmpty())
        Path += kListSeparator;
    map::TXMLContainerTypeList views = View.Container();
    const std::vector<int>& spans = FViewChildren[size_t(Span)];
    if (size_t(views.Count()) != spans.size())
        throw EMergeError(QStringLiteral("Файл %1: виды карты не совпадают с её разметкой").arg(lbledtMainMap));
    // The nested views in document order; removing one leaves the handles of the others valid.
    std::vector<map::TXMLContainerType> subs;
    subs.reserve(spans.size());
    for (pugi::xml_node node = View.Node().child(views.ItemName()); node; node = node.next_sibling(views.ItemName()))
        subs.emplace_back(View.Doc(), node);
    for (size_t i = 0; i < subs.size(); ++i) {
        const map::TXMLContainerType& sub = subs[i];
        if (FKeep[size_t(spans[i])]) {
            OptimizeViews(sub, Path + sub.title(), spans[i]);
        } else {
            Log(QStringLiteral("Удаление вида: ") + Path + sub.title());
            views.Remove(sub);
        }
    }
}
