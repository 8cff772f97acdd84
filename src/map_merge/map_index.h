#pragma once

#include "map_merge/view_spans.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

// Between the titles of a view's path: "Главный : Котельная : Насосная".
inline const QString kViewPathSeparator = QStringLiteral(" : ");

// The links of a map by the title paths of the view that holds each and of the view it names.
struct TMapLink {
    QString Holder;
    QString Target;  // null when no view has the id it names
};
struct TMapLinks {
    QString RootPath;  // the root view's title
    QList<TMapLink> Links;
    int Views = 0;
};

// Every element Name of a map's text that holds text only, as XML reads the text, with where it
// stands: the map's links ("AttachedView") and tags ("Tag").
struct TElementText {
    qsizetype At = 0;
    QString Text;
};
std::vector<TElementText> ElementTexts(std::string_view Utf8, std::string_view Name);

// The views of a map's text (UTF-8), found once per text: where each stands, its id, its title and
// its path of titles from its root view. The list of the map dialog, the optimisation, the
// reference check and the links compared across a merge all read a map's views here.
struct TMapIndex {
    std::vector<TViewSpan> Spans;  // entry 0 is the outermost element, then every view
    // By span; entry 0 is empty. None at all for a text nested deeper than kMaxElementDepth.
    QStringList Ids;
    QStringList Titles;
    QStringList Paths;             // "Главный : Котельная : Насосная"
    int Depth = 0;                 // the level of the text's deepest element

    // Throws EMergeError when the views' tags do not nest.
    static TMapIndex Of(std::string_view Utf8);
    // The path of the innermost view around a place of the text; empty outside every view.
    QString PathAt(qsizetype At) const;
    // The links of the text the index was made of.
    TMapLinks Links(std::string_view Utf8) const;
};
