#include "map_merge.h"

#include "map.h"
#include "merge_error.h"
#include "pattern_search.h"
#include "text_file.h"
#include "view_spans.h"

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
QString IdOnLine(const QString& Line) {
    const QString marker = QStringLiteral("id=\"");
    const qsizetype at = Line.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype from = at + marker.size();
    const qsizetype quote = Line.indexOf(u'"', from);
    return quote < 0 ? Line.mid(from) : Line.mid(from, quote - from);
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

    TTextFile dest = TTextFile::Load(lbledtMainMap);
    QStringList source = TTextFile::Load(lbledtSecondMap).Lines;

    // Declaration, Configuration start tag, root view start tag, ..., Configuration end tag;
    // without the link the root view's end tag is taken off as well and needs a line of its own.
    const int needed = choice.AddSubView ? 4 : 5;
    if (source.size() < needed)
        throw EMergeError(QStringLiteral("Файл добавляемой карты %1 слишком короткий (строк: %2, нужно не "
                                         "меньше %3); карта не записана")
                              .arg(lbledtSecondMap)
                              .arg(source.size())
                              .arg(needed));

    source.removeFirst();  // declaration
    source.removeFirst();  // Configuration start tag
    const QString sourceRootID = IdOnLine(source.first());

    QString block;
    if (choice.AddSubView)
        block = kSubViewLinkHead + sourceRootID + kSubViewLinkTail + QStringLiteral("\r\n");
    else
        source.removeFirst();  // the source root view's start tag
    source.removeLast();  // Configuration end tag
    if (!choice.AddSubView)
        source.removeLast();  // the source root view's end tag
    block += JoinLines(source);
    if (!choice.AddSubView)
        ReplaceAll(block, sourceRootID, MainViewID);

    // The closing quote keeps an id from matching a longer id that begins with it.
    const QString& viewID = entries[choice.Index].ID;
    const QString key = QStringLiteral("id=\"") + viewID + u'"';
    qsizetype line = 0;
    while (line < dest.Lines.size() && !dest.Lines[line].contains(key))
        ++line;
    if (line == dest.Lines.size())
        throw EMergeError(QStringLiteral("Вид карты с id=\"%1\" не найден в файле %2; карта не записана")
                              .arg(viewID, lbledtMainMap));
    dest.Lines.insert(line + 1, block);

    // Only a map that loads is written.
    const QString text = JoinLines(dest.Lines);
    try {
        TXMLDocument::Parse(text, dest.Format, lbledtMainMap)->Root("Configuration");
    } catch (const EMergeError& e) {
        // A broken source map is the usual cause; name its own file and line rather than the glued text's.
        try {
            LoadMapDocument(lbledtSecondMap);
        } catch (const EMergeError& source) {
            throw EMergeError(QStringLiteral("Добавляемая карта повреждена, карта не записана: ") + source.Message());
        }
        throw EMergeError(QStringLiteral("Склеенная карта не записана: ") + e.Message());
    }
    WriteFileBytes(lbledtMainMap, EncodeText(text, dest.Format, lbledtMainMap));
}

// ---------------------------------------------------------------------------------------------
// Optimisation

void TMapMerge::OptimizeMap(const QStringList& ValidTags) {
    FValidTags = &ValidTags;
    const map::IXMLConfigurationType config = LoadMapDocument(lbledtMainMap);
    const map::TXMLContainerType root = config.Container();
    {
        // The root view's markup is every nested view's markup too: search it once, for all
        // prefixes at a time, and give each match to the views whose span holds it.
        const QString markup = root.XML();
        const std::vector<TViewSpan> spans = FindViewSpans(markup);
        FKeep = ViewsHoldingPatterns(markup, spans, TPatternSearch(*FValidTags));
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
