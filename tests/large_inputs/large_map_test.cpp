// The map's views are searched in the UTF-8 markup the document holds: the views and matches it
// finds are exactly those of the markup as text.

#include "documents/map.h"
#include "map_merge/pattern_search.h"
#include "map_merge/view_spans.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The closing dot matters: a device name follows it directly, so a pattern built from this prefix
// matches a name from its first letter.
const QString kTag = QStringLiteral("DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}].");

// A small map full of traps for a markup scanner: nested views, a self-closing one (A2), a
// Container inside an Object, a Container tag inside a comment, and a CDATA section that holds
// pattern-like text. Cyrillic and the emoji make byte offsets differ from UTF-16 offsets.
QStringList Map() {
    // A dot follows the device name here too, so "ЦТП-1." does not match the sensor of ЦТП-10,
    // while "ЦТП-1" without the dot matches both.
    const auto sensor = [](const QString& device) {
        return QStringLiteral("<Object type=\"5CEFBE12\"><Tag>") + kTag + device +
               QStringLiteral(".Т_прямой</Tag><Label>Котёл &amp; насос</Label></Object>");
    };
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
        QStringLiteral("<Configuration>"),
        QStringLiteral("<Container id=\"R\" title=\"Район\">"),
        QStringLiteral("<Grid snap=\"8\"/>"),
        QStringLiteral("<Container id=\"A\" title=\"Котельная №1\">") + sensor(QStringLiteral("ЦТП-1")),
        QStringLiteral("<Container id=\"A1\" title=\"Котлы\">") + sensor(QStringLiteral("ЦТП-10")) +
            QStringLiteral("</Container>"),
        QStringLiteral("<Container id=\"A2\" title=\"Пустой\"/>"),
        QStringLiteral("</Container>"),
        QStringLiteral("<Object type=\"X\"><Container id=\"inner\"/></Object>"),
        QStringLiteral("<Container id=\"B\" title=\"Насосная 😀\"><!-- <Container> -->") +
            sensor(QStringLiteral("Счётчик ТС-2")) + QStringLiteral("<Container id=\"B1\" title=\"&lt;&quot;\">") +
            QStringLiteral("<![CDATA[ ]].ЦТП-1. ]]></Container></Container>"),
        QStringLiteral("</Container>"),
        QStringLiteral("</Configuration>"),
    };
}

TEST(LargeMap, ViewsAndMatchesInUtf8AreThoseOfTheText) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    WriteLines(file, Map());
    const map::TXMLContainerType view = LoadMapDocument(file).Container();
    const QString text = view.XML();
    const std::string utf8 = view.XMLUtf8();
    // Everything below compares results found in the bytes with the text, so both forms must hold
    // the same markup first.
    ASSERT_EQ(QByteArray::fromStdString(utf8), text.toUtf8());

    const std::vector<TViewSpan> spans = FindViewSpans(std::string_view(utf8));
    ASSERT_EQ(spans.size(), 6u);  // R, A, A1, A2, B, B1: the Container inside an object is no view
    // Start and End are byte offsets, End exclusive. An offset inside a two-byte Cyrillic letter
    // would decode to a replacement character, and the slice would no longer occur in the text.
    for (size_t i = 0; i < spans.size(); ++i)
        EXPECT_TRUE(text.contains(QString::fromUtf8(utf8.substr(size_t(spans[i].Start), size_t(spans[i].End - spans[i].Start)))))
            << i;

    // Half of a surrogate pair has no valid UTF-8 form, so this pattern must match nothing, even
    // though "Котёл" alone occurs.
    const QString lone = QStringLiteral("Котёл") + QChar(0xD800);
    // Patterns are compared with raw markup: "Котёл & насос" is not found where the map spells
    // &amp;, whereas "&lt;" is. The last list is empty and must flag no view.
    const QList<QStringList> patternLists = {
        {kTag + QStringLiteral("ЦТП-1.")},
        {kTag + QStringLiteral("ЦТП-10.")},
        {kTag + QStringLiteral("Счётчик ТС-2.")},
        {QStringLiteral("]].ЦТП-1.")},
        {QStringLiteral("😀")},
        {QStringLiteral("Котёл & насос")},
        {QStringLiteral("\"><Container")},
        {lone, QString()},
        {kTag + QStringLiteral("ЦТП-1"), QStringLiteral("ТС-2"), QStringLiteral("&lt;")},
        {},
    };
    for (const QStringList& patterns : patternLists) {
        SCOPED_TRACE(patterns.join(u'|').toStdString());
        const std::vector<char> holds = ViewsHoldingPatterns(std::string_view(utf8), spans, TPatternSearchUtf8(patterns));
        // One flag per span, in the order of the spans; the loop below relies on it.
        ASSERT_EQ(holds.size(), spans.size());
        // The plain definition: a view holds a pattern when its own markup contains it.
        for (size_t i = 0; i < spans.size(); ++i) {
            const QString own = QString::fromUtf8(utf8.substr(size_t(spans[i].Start), size_t(spans[i].End - spans[i].Start)));
            const bool contains = std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) {
                // QString::contains is true for an empty string, so without this test an empty
                // pattern would count as held by every view.
                return !p.isEmpty() && own.contains(p);
            });
            EXPECT_EQ(bool(holds[i]), contains) << i;
        }
    }
}

}  // namespace
