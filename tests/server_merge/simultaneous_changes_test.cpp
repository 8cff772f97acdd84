/*
 * Checks that many text replacements are applied at once, without one replacement feeding another.
 * The table test runs XmlRewrite on strings in memory; the fixture's tests write a file into a
 * temporary folder, pass it to RewriteSettingsFile and read the result back. They cover the log,
 * the byte order mark, the line endings and the running time.
 */
#include "common/working_copies.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TChange Change(const char* from, const char* to) {
    return TChange{QString::fromUtf8(from), QString::fromUtf8(to), 0};
}

TXmlChange XmlChange(const char* from, const char* to) {
    return TXmlChange{QString::fromUtf8(from), QString::fromUtf8(to)};
}

// At each position the longest matching search text wins: in "K10 K1 K100" the last word matches
// K10, not K1, and becomes "Y0". In "].A.x" the longer "].A.B." fails at "x", so the match falls
// back to "].A.".
TEST(XmlRewrite, AppliesEveryChangeInOnePass) {
    const struct {
        const char* what;
        const char* text;
        TXmlChanges changes;
        const char* expected;
    } cases[] = {
        {"a swap is no chain", "A B A", {XmlChange("A", "B"), XmlChange("B", "C")}, "B C B"},
        {"a cycle", "A B", {XmlChange("A", "B"), XmlChange("B", "A")}, "B A"},
        {"the longest search text wins wherever it is listed", "K10 K1 K100",
         {XmlChange("K1", "X"), XmlChange("K10", "Y")}, "Y X Y0"},
        {"the first of equal search texts wins", "A", {XmlChange("A", "1"), XmlChange("A", "2")}, "1"},
        {"text put in is not searched again", "AB", {XmlChange("A", "AA"), XmlChange("AA", "Z")}, "AAB"},
        {"no overlaps, left to right", "AAA", {XmlChange("AA", "x")}, "xA"},
        {"an empty search text is ignored", "AB", {XmlChange("", "x"), XmlChange("B", "y")}, "Ay"},
        {"nothing matches", "abc", {XmlChange("d", "e")}, "abc"},
        {"no changes", "abc", {}, "abc"},
        {"a match at the very end", "xK1", {XmlChange("K1", "K2")}, "xK2"},
        {"a partial match at the end", "xK", {XmlChange("K1", "K2")}, "xK"},
        {"the longest match backs off to a shorter one", "].A.x", {XmlChange("].A.", "].B."), XmlChange("].A.B.", "].C.")},
         "].B.x"},
        {"non-ASCII text", "Насос Насос - 1", {XmlChange("Насос", "Помпа"), XmlChange("Насос - 1", "Помпа - 2")},
         "Помпа Помпа - 2"},
    };
    for (const auto& c : cases) {
        QByteArray text;
        // The result arrives through the callback in pieces, so they are joined before comparing.
        XmlRewrite(QByteArrayView(c.text), c.changes, {}, [&text](QByteArrayView piece) { text += piece; });
        EXPECT_EQ(QString::fromUtf8(text), QString::fromUtf8(c.expected)) << c.what;
    }
}

class RewriteSettingsFileTest : public ::testing::Test {
protected:
    // Must stay declared above file, whose initializer calls root.Path: members are initialized in
    // declaration order.
    TTempRoot root;
    QStringList log;
    TLogProc Log = [this](const QString& s) { log << s; };
    QString file = root.Path(QStringLiteral("hwlayer.tmp"));
};

TEST_F(RewriteSettingsFileTest, LogsWhatItIsToldAndKeepsTheFormat) {
    WriteLines(file, {QStringLiteral("<Item Tag=\"A\"/>"), QStringLiteral("<Item Tag=\"B\"/>")});
    const QByteArray utf16Mark("\xFF\xFE", 2);
    // The first list supplies the logged lines and the second the replacements made in the text.
    // The pair that occurs nowhere in the file is still logged.
    RewriteSettingsFile(file,
                        {Change("Tag=\"A\"", "Tag=\"B\""), Change("Tag=\"B\"", "Tag=\"C\""), Change("нет", "да")},
                        {XmlChange("A", "B"), XmlChange("B", "C"), XmlChange("нет", "да")}, {true, QStringLiteral("Tag")},
                        Log);
    EXPECT_EQ(ReadLines(file), (QStringList{QStringLiteral("<Item Tag=\"B\"/>"), QStringLiteral("<Item Tag=\"C\"/>")}));
    EXPECT_TRUE(ReadBytes(file).startsWith(utf16Mark));
    EXPECT_EQ(log, (QStringList{QStringLiteral("Вношу изменения в файл: ") + file,
                                QStringLiteral("Tag=\"A\" --> Tag=\"B\""), QStringLiteral("Tag=\"B\" --> Tag=\"C\""),
                                QStringLiteral("нет --> да")}));
}

TEST_F(RewriteSettingsFileTest, EndsEveryLineWithCrLfAlsoWhenAChangeAddsABreak) {
    WriteBytes(file, "a\nb");
    RewriteSettingsFile(file, {}, {XmlChange("a", "x\ny")}, {}, Log);
    EXPECT_EQ(ReadBytes(file), QByteArray("x\r\ny\r\nb\r\n"));
    // The first rewrite left CRLF in the file, so the bare LF input is written again to show that
    // line ends are converted even without changes.
    WriteBytes(file, "a\nb");
    RewriteSettingsFile(file, {}, {}, {}, Log);
    EXPECT_EQ(ReadBytes(file), QByteArray("a\r\nb\r\n"));
}

// Hundreds of renames over a large map stay a single linear pass.
TEST_F(RewriteSettingsFileTest, ManyChangesOverALargeTextStayLinear) {
    const QString prefix = QStringLiteral("\t\t<Tag>DA.[localhost{188D08EC-72CB-425B-8EA8-EE2308736440}].");
    TXmlChanges changes;
    // Each replacement is the next change's search text, so a repeated search would carry K0 on to
    // K500. The closing dot keeps "].K1." from matching inside "].K10.".
    for (int i = 0; i < 500; ++i)
        changes << TXmlChange{QStringLiteral("].K%1.").arg(i), QStringLiteral("].K%1.").arg(i + 1)};
    QStringList lines;
    // Devices K500 to K599 have no change and must come out untouched.
    for (int i = 0; i < 120000; ++i)
        lines << prefix + QStringLiteral("K%1.Value%2</Tag>").arg(i % 600).arg(i);
    WriteLines(file, lines);

    QElapsedTimer timer;
    // Started after the input is written, so the limit of 20 seconds covers the rewrite alone.
    timer.start();
    RewriteSettingsFile(file, {}, changes, {}, Log);
    EXPECT_LT(timer.elapsed(), 20000);

    const QStringList result = ReadLines(file);
    ASSERT_EQ(result.size(), lines.size());
    for (const int i : {0, 1, 499, 500, 599, 600 + 42, 119999}) {
        const int device = i % 600;
        const int renamed = device < 500 ? device + 1 : device;
        EXPECT_EQ(result[i], prefix + QStringLiteral("K%1.Value%2</Tag>").arg(renamed).arg(i)) << i;
    }
}

}  // namespace
