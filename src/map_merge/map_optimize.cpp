#include "map_merge/map_optimize.h"

#include "documents/file_io.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/xml_check.h"
#include "documents/xml_writer.h"
#include "map_merge/pattern_search.h"
#include "map_merge/view_list.h"
#include "map_merge/view_spans.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The views to keep, found once in the root view's markup: per view of the map, in document
// order (root first), whether its markup mentions a prefix.
std::vector<char> ViewsToKeep(std::string_view RootMarkup, const QStringList& KeptPrefixes) {
    // The root view's markup is every nested view's markup too: search it once, for all prefixes
    // at a time, and give each match to the views whose span holds it. It is searched in UTF-8,
    // as the document holds it, which finds exactly what a search of the text would find.
    return ViewsHoldingPatterns(RootMarkup, FindViewSpans(RootMarkup), TPatternSearchUtf8(KeptPrefixes));
}

}  // namespace

namespace {

bool IsBlank(std::string_view Text) {
    for (const char c : Text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// The optimisation a stretch of the map's text at a time, without a tree of the whole map. The
// views' places come from the index; every stretch between two view tags is parsed on its own
// and written as the document's save writes it, so the text written is the one the whole
// document gives once the views are removed from it. Only the first root view is optimised; any
// other is kept as it stands.
class TPiecewiseOptimization {
public:
    TPiecewiseOptimization(std::string_view Text, const TMapIndex& Index) : FText(Text), FSpans(Index.Spans), FDepth(Index.Depth) {}

    // Nothing when the text does not make a map the document layer loads; loading it names why.
    std::optional<TOptimizedMap> Run(const QStringList& KeptPrefixes) {
        try {
            if (FSpans.empty() || FDepth > kMaxElementDepth)
                return std::nullopt;
            const TViewSpan& configuration = FSpans[0];
            if (!NamedAt(configuration.Start, "Configuration"))
                return std::nullopt;

            // Which views stay: searched in the root view's markup as one line, as before removal.
            FKeep.assign(FSpans.size(), 1);
            if (!configuration.Children.empty()) {
                FRoot = configuration.Children[0];
                std::string markup;
                markup.reserve(FText.size() + FText.size() / 8);
                WriteElement(markup, FRoot, {false, 0, &FKeepOpen}, false);
                const std::vector<char> keep = ViewsToKeep(markup, KeptPrefixes);
                // The root's views follow it in document order, up to the end of its span.
                const qsizetype rootEnd = FSpans[size_t(FRoot)].End;
                size_t views = 0;
                while (size_t(FRoot) + views < FSpans.size() && FSpans[size_t(FRoot) + views].Start < rootEnd)
                    ++views;
                if (keep.size() != views)
                    return std::nullopt;
                std::copy(keep.begin() + 1, keep.end(), FKeep.begin() + FRoot + 1);
            }

            TOptimizedMap done;
            FRemoved = &done.Removed;
            std::string piece;
            piece.reserve(kPieceSize + kPieceSize / 4);
            done.Utf8.reserve(qsizetype(FText.size() + FText.size() / 8));
            FOut = &done.Utf8;
            WriteStretch(piece, 0, configuration.Start, {true, 0, &FKeepOpen}, true);
            WriteElement(piece, 0, {true, 0, &FKeepOpen}, true);
            WriteStretch(piece, configuration.End, qsizetype(FText.size()), {true, 0, &FKeepOpen}, true);
            Spill(piece);
            return done;
        } catch (const TIrregular&) {
            return std::nullopt;
        } catch (const EMergeError&) {
            return std::nullopt;
        }
    }

private:
    struct TIrregular {};
    static constexpr size_t kPieceSize = size_t(1) << 20;

    bool NamedAt(qsizetype At, std::string_view Name) const {
        const std::string_view tag = FText.substr(size_t(At) + 1);
        if (tag.substr(0, Name.size()) != Name || tag.size() <= Name.size())
            return false;
        const char next = tag[Name.size()];
        return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
    }

    void Spill(std::string& Piece) {
        if (FOut) {
            FOut->append(Piece.data(), qsizetype(Piece.size()));
            Piece.clear();
        }
    }

    // Writes the nodes of [From, To), which hold no view. Outside the root element blank text
    // means nothing, and no element stands there; inside, text is written only in mixed content.
    void WriteStretch(std::string& Out, qsizetype From, qsizetype To, const TXMLLayout& Layout, bool TopLevel) {
        const std::string_view markup = FText.substr(size_t(From), size_t(To - From));
        if (IsBlank(markup))
            return;
        pugi::xml_document nodes;
        if (!ParseXmlStretch(nodes, markup))
            throw TIrregular{};
        for (pugi::xml_node node = nodes.first_child(); node; node = node.next_sibling()) {
            const bool text = node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
            if ((text && Layout.File && !Layout.Inline) || (TopLevel && node.type() == pugi::node_element))
                throw TIrregular{};
            WriteXmlNode(Out, node, Layout);
            if (Out.size() >= kPieceSize)
                Spill(Out);
        }
    }

    qsizetype ContentEnd(int K) const {
        const TViewSpan& span = FSpans[size_t(K)];
        return span.End == span.StartTagEnd ? span.End : qsizetype(FText.rfind('<', size_t(span.End - 1)));
    }

    // Writes the element of span K (the Configuration or a view) at Layout.Depth, its nested
    // views that stay and the stretches between them one level deeper. Remove: the views below it
    // that hold no prefix go (the Configuration's: below its first root view), each named by its
    // path below the root view.
    void WriteElement(std::string& Out, int K, const TXMLLayout& Layout, bool Remove, const QString& Path = QString(),
                      int Level = 0) {
        const TViewSpan& span = FSpans[size_t(K)];
        pugi::xml_document start;
        const pugi::xml_node element = StartTag(K, start);

        const qsizetype contentEnd = ContentEnd(K);
        // Whether the element keeps anything: a view that stays, or other content.
        bool holds = false;
        qsizetype from = span.StartTagEnd;
        for (const int child : span.Children) {
            holds = holds || !Remove || FKeep[size_t(child)] ||
                    !IsBlank(FText.substr(size_t(from), size_t(FSpans[size_t(child)].Start - from)));
            from = FSpans[size_t(child)].End;
        }
        holds = holds || !IsBlank(FText.substr(size_t(from), size_t(contentEnd - from)));
        if (!holds) {
            // Every nested view goes; the element is written as an empty one.
            if (Remove)
                for (const int child : span.Children)
                    FRemoved->append(ViewEntry(child, Path, Level));
            WriteXmlNode(Out, element, Layout);
            return;
        }
        // Text among the children: the document writes the content as it stands.
        const bool mixed = Layout.File && !Layout.Inline && span.HoldsText;
        const TXMLLayout inner{Layout.File, Layout.Depth + 1, Layout.KeepOpen, Layout.Inline || mixed};
        WriteXmlStartTag(Out, element, Layout, mixed);
        from = span.StartTagEnd;
        for (const int child : span.Children) {
            const TViewSpan& sub = FSpans[size_t(child)];
            WriteStretch(Out, from, sub.Start, inner, false);
            from = sub.End;
            if (!Remove) {
                WriteElement(Out, child, inner, false);
                continue;
            }
            if (K == 0) {  // a root view: the first is optimised, any other stays as it is
                WriteElement(Out, child, inner, child == FRoot, QString(), 1);
                continue;
            }
            const TMapViewEntry view = ViewEntry(child, Path, Level);
            if (FKeep[size_t(child)])
                WriteElement(Out, child, inner, true, view.Path, Level + 1);
            else
                FRemoved->append(view);
        }
        WriteStretch(Out, from, contentEnd, inner, false);
        WriteXmlEndTag(Out, element, Layout, mixed);
    }

    // The start tag of span K alone, closed: an element with no children and all the attributes.
    pugi::xml_node StartTag(int K, pugi::xml_document& Doc) const {
        const TViewSpan& span = FSpans[size_t(K)];
        std::string tag(FText.substr(size_t(span.Start), size_t(span.StartTagEnd - span.Start)));
        if (tag.size() < 2 || tag[tag.size() - 2] != '/')
            tag.insert(tag.size() - 1, 1, '/');
        if (!ParseXmlStretch(Doc, tag) || !Doc.first_child() || Doc.first_child().next_sibling())
            throw TIrregular{};
        return Doc.first_child();
    }

    // The view of span K as the list of removed views names it, below the view at Path.
    TMapViewEntry ViewEntry(int K, const QString& Path, int Level) const {
        pugi::xml_document start;
        const pugi::xml_node view = StartTag(K, start);
        const auto text = [&view](const char* name) {
            const pugi::xml_attribute attribute = view.attribute(name);
            return attribute ? QString::fromUtf8(attribute.value()) : QString();
        };
        const QString title = text("title");
        return {Path.isEmpty() ? title : Path + kViewPathSeparator + title, title, Level, text("id")};
    }

    std::string_view FText;
    const std::vector<TViewSpan>& FSpans;  // of the text: the Configuration, then every view
    int FDepth = 0;
    int FRoot = -1;                 // the span of the root view, which is optimised
    std::vector<char> FKeep;        // per span
    const std::vector<std::string> FKeepOpen{"Container"};
    QList<TMapViewEntry>* FRemoved = nullptr;
    QByteArray* FOut = nullptr;
};

}  // namespace

TOptimizedMap OptimizedMap(const TSettingsText& Map, const TMapIndex& Index, const QStringList& KeptPrefixes,
                           const QString& MapFile) {
    std::optional<TOptimizedMap> done =
        TPiecewiseOptimization(std::string_view(Map.Utf8.constData(), size_t(Map.Utf8.size())), Index).Run(KeptPrefixes);
    if (!done) {
        // Loading the map names the fault; one it loads is a map whose views the index misread.
        LoadCheckedMapDocument(Map, MapFile);
        throw EMergeError(QStringLiteral("Файл %1: виды карты не совпадают с её разметкой").arg(ShownPath(MapFile)));
    }
    return std::move(*done);
}

QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TSettingsText& Map, const TMapIndex& Index) {
    TOptimizedMap done = OptimizedMap(Map, Index, KeptPrefixes, MapFile);
    Map.Utf8 = QByteArray();  // the text before goes before the text after is written
    for (const TMapViewEntry& view : done.Removed)
        if (Log)
            Log(QStringLiteral("Удаление вида: ") + view.Path);
    TTextWriter file(MapFile, Map.Format);
    file.WriteUtf8(done.Utf8);
    file.Commit();
    Map.Utf8 = std::move(done.Utf8);
    return done.Removed;
}
