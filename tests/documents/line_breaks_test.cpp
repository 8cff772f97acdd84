// Line breaks: splitting, joining and normalising the lines of a text.

#include "documents/line_breaks.h"

#include <gtest/gtest.h>

namespace {

// A break ends a line and doesn't start another, so "a\r\n" is one line and "\n" is one empty
// line. CR LF counts as a single break: "a\r\n\r\nb\n" gives "a", an empty line and "b".
TEST(TextLines, SplitsAtEveryKindOfBreak) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\nb\rc\r\nd"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\r\n\r\nb\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\n"), {QString()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
        EXPECT_EQ(NormalizeLineBreaks(c.text), JoinLines(c.lines)) << c.text.toStdString();
    }
}

}  // namespace
