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
std::vector<char> ViewsToKeep(std::string_view RootMarkup, const QStringList& KeptPrefixes,
                              std::vector<std::vector<int>>* ViewChildren = nullptr) {
    // The root view's markup is every nested view's markup too: search it once, for all prefixes
    // at a time, and give each match to the views whose span holds it. It is searched in UTF-8,
    // as the document holds it, which finds exactly what a search of the text would find.
    const std::vector<TViewSpan> spans = FindViewSpans(RootMarkup);
    if (ViewChildren) {
        ViewChildren->reserve(spans.size());
        for (const TViewSpan& span : spans)
            ViewChildren->push_back(span.Children);
    }
    return ViewsHoldingPatterns(RootMarkup, spans, TPatternSearchUtf8(KeptPrefixes));
}

// The optimisation of the whole loaded document.
struct TTreeOptimization {
    const QString& MapFile;
    std::vector<std::vector<int>> ViewChildren;
    std::vector<char> Keep;
    QList<TMapViewEntry> Removed;

    void OptimizeViews(const map::TXMLContainerType& View, const QString& Path, int Level, int Span) {
        map::TXMLContainerTypeList views = View.Container();
        const std::vector<int>& spans = ViewChildren[size_t(Span)];
        // The nested views in document order; removing one leaves the handles of the others valid.
        const std::vector<map::TXMLContainerType> subs(views.begin(), views.end());
        if (subs.size() != spans.size())
            throw EMergeError(QStringLiteral("Файл %1: виды карты не совпадают с её разметкой").arg(ShownPath(MapFile)));
        for (size_t i = 0; i < subs.size(); ++i) {
            const map::TXMLContainerType& sub = subs[i];
            const QString title = sub.title();
            const QString path = Path.isEmpty() ? title : Path + kViewPathSeparator + title;
            if (Keep[size_t(spans[i])]) {
                OptimizeViews(sub, path, Level + 1, spans[i]);
            } else {
                Removed.append({path, title, Level, sub.id()});
                views.Remove(sub);
            }
        }
    }
};

}  // namespace

TOptimizedMap OptimizeMapDocument(const TSettingsText& Map, const QString& MapFile, const QStringList& KeptPrefixes) {
    const map::TXMLConfigurationType config = LoadCheckedMapDocument(Map, MapFile);
    const map::TXMLContainerType root = config.Container();
    TTreeOptimization optimization{MapFile, {}, {}, {}};
    optimization.Keep = ViewsToKeep(root.XMLUtf8(), KeptPrefixes, &optimization.ViewChildren);
    if (!optimization.ViewChildren.empty())
        optimization.OptimizeViews(root, QString(), 1, 0);
    return {config.OwnerDocument()->SaveToUtf8(), std::move(optimization.Removed)};
}

namespace {

bool IsBlank(std::string_view Text) {
    for (const char c : Text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// The optimisation a stretch of the map's text at a time. The views' places come from the text;
// every stretch between two view tags is parsed on its own and written as the document's save
// writes it, so the text written is the one the whole document would give. A layout that the
// document writes otherwise (text among the views, more than one root view, a document type)
// is left to the document.
class TPiecewiseOptimization {
public:
    TPiecewiseOptimization(std::string_view Text, const TMapIndex& Index) : FText(Text), FSpans(Index.Spans), FDepth(Index.Depth) {}

    std::optional<TOptimizedMap> Run(const QStringList& KeptPrefixes) {
        try {
            if (FSpans.empty() || FDepth > kMaxElementDepth)
                return std::nullopt;
            const TViewSpan& configuration = FSpans[0];
            if (!NamedAt(configuration.Start, "Configuration") || configuration.Children.size() != 1)
                return std::nullopt;
            const std::string_view prolog = FText.substr(0, size_t(configuration.Start));
            if (prolog.find("<!D") != std::string_view::npos)
                return std::nullopt;
            const int root = configuration.Children[0];

            // Which views stay: searched in the root view's markup as one line, as before removal.
            {
                std::string markup;
                markup.reserve(FText.size() + FText.size() / 8);
                WriteElement(markup, root, {false, 0, &FKeepOpen}, false);
                const std::vector<char> keep = ViewsToKeep(markup, KeptPrefixes);
                if (keep.size() + 1 != FSpans.size())
                    return std::nullopt;
                FKeep.assign(1, 1);
                FKeep.insert(FKeep.end(), keep.begin(), keep.end());
                FKeep[size_t(root)] = 1;  // the root view always stays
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
            return std::nullopt;  // views that do not nest: the document names the fault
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

    // Writes the nodes of [From, To), which hold no view. At the top level (outside the root
    // element) blank text means nothing; among a view's children text of any kind makes its
    // content mixed, which the document writes otherwise.
    void WriteStretch(std::string& Out, qsizetype From, qsizetype To, const TXMLLayout& Layout, bool TopLevel) {
        const std::string_view markup = FText.substr(size_t(From), size_t(To - From));
        if (IsBlank(markup))
            return;
        pugi::xml_document nodes;
        if (!ParseXmlStretch(nodes, markup))
            throw TIrregular{};
        for (pugi::xml_node node = nodes.first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
                throw TIrregular{};
            if (TopLevel && node.type() == pugi::node_element)
                throw TIrregular{};
            WriteXmlNode(Out, node, Layout);
            if (Out.size() >= kPieceSize)
                Spill(Out);
        }
    }

    // Writes the element of span K (the Configuration or a view) at Layout.Depth, its nested
    // views that stay and the stretches between them one level deeper.
    void WriteElement(std::string& Out, int K, const TXMLLayout& Layout, bool Remove, const QString& Path = QString(),
                      int Level = 0) {
        const TViewSpan& span = FSpans[size_t(K)];
        pugi::xml_document start;
        const pugi::xml_node element = StartTag(K, start);

        const TXMLLayout inner{Layout.File, Layout.Depth + 1, Layout.KeepOpen};
        const qsizetype contentEnd =
            span.End == span.StartTagEnd ? span.End : qsizetype(FText.rfind('<', size_t(span.End - 1)));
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
        WriteXmlStartTag(Out, element, Layout);
        from = span.StartTagEnd;
        for (const int child : span.Children) {
            const TViewSpan& sub = FSpans[size_t(child)];
            WriteStretch(Out, from, sub.Start, inner, false);
            from = sub.End;
            if (!Remove) {
                WriteElement(Out, child, inner, false);
                continue;
            }
            if (K == 0) {  // the root view
                WriteElement(Out, child, inner, true, QString(), 1);
                continue;
            }
            const TMapViewEntry view = ViewEntry(child, Path, Level);
            if (FKeep[size_t(child)])
                WriteElement(Out, child, inner, true, view.Path, Level + 1);
            else
                FRemoved->append(view);
        }
        WriteStretch(Out, from, contentEnd, inner, false);
        WriteXmlEndTag(Out, element, Layout);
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
    std::vector<char> FKeep;        // per span
    const std::vector<std::string> FKeepOpen{"Container"};
    QList<TMapViewEntry>* FRemoved = nullptr;
    QByteArray* FOut = nullptr;
};

}  // namespace

std::optional<TOptimizedMap> OptimizeMapPiecewise(std::string_view Utf8, const TMapIndex& Index,
                                                  const QStringList& KeptPrefixes) {
    return TPiecewiseOptimization(Utf8, Index).Run(KeptPrefixes);
}

QList<TMapViewEntry> OptimizeMap(const QString& MapFile, const QStringList& KeptPrefixes, const TLogProc& Log,
                                 TSettingsText& Map, const TMapIndex& Index) {
    std::optional<TOptimizedMap> done =
        OptimizeMapPiecewise(std::string_view(Map.Utf8.constData(), size_t(Map.Utf8.size())), Index, KeptPrefixes);
    if (!done)
        done = OptimizeMapDocument(Map, MapFile, KeptPrefixes);
    Map.Utf8 = QByteArray();  // the text before goes before the text after is written
    for (const TMapViewEntry& view : done->Removed)
        if (Log)
            Log(QStringLiteral("Удаление вида: ") + view.Path);
    TTextWriter file(MapFile, Map.Format);
    file.WriteUtf8(done->Utf8);
    file.Commit();
    Map.Utf8 = std::move(done->Utf8);
    return done->Removed;
}
