// The optimisation of the source map: which views go, what the protocol says, what is written;
// and the two pieces it stands on, the search for many prefixes at once and the views' places in
// the root view's markup.

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/text_encoding.h"
#include "map_merge/map_glue.h"
#include "map_merge/map_optimize.h"
#include "map_merge/pattern_search.h"
#include "map_merge/view_list.h"
#include "map_merge/view_spans.h"
#include "test_support.h"
#include "tree_optimization.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The tag is put in as it stands, without escaping, so it must not hold characters that XML
// reserves, such as an ampersand or a less-than sign.
QString TagObject(const QString& tag) {
    return S(u"<Object type=\"T\"><Tag>") + tag + S(u"</Tag></Object>");
}

// Root "Корень" with an object of its own; А holds nothing itself, but А1 shows a tag of host
// 10.0.0.12, А2 one of host2, and А3 only through its nested view А3x; Б shows host2; В a tag
// written in lower case.
const QStringList kMap = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
    S(u"<Configuration>"),
    S(u"\t<Container id=\"R\" title=\"Корень\" backgroundColor=\"#ffcc00\">"),
    S(u"\t\t<Grid snap=\"8\"/>"),
    S(u"\t\t") + TagObject(S(u"DA.[10.0.0.1{AAAA}].Котёл.T1")),
    S(u"\t\t<Container id=\"A\" title=\"А\">"),
    S(u"\t\t\t<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\"><AttachedView>B</AttachedView></Object>"),
    S(u"\t\t\t<Container id=\"A1\" title=\"А1\">"),
    S(u"\t\t\t\t") + TagObject(S(u"DA.[10.0.0.12{AAAA}].Насос.T2")),
    S(u"\t\t\t</Container>"),
    S(u"\t\t\t<Container id=\"A2\" title=\"А2\">"),
    S(u"\t\t\t\t") + TagObject(S(u"DA.[host2{BBBB}].Щит.T3")),
    S(u"\t\t\t</Container>"),
    S(u"\t\t\t<Container id=\"A3\" title=\"А3\">"),
    S(u"\t\t\t\t<!-- <Container id=\"fake\"> -->"),
    S(u"\t\t\t\t<Container id=\"A3x\" title=\"А3x\">"),
    S(u"\t\t\t\t\t") + TagObject(S(u"DA.[host2{BBBB}].Щит.T4")),
    S(u"\t\t\t\t</Container>"),
    S(u"\t\t\t</Container>"),
    S(u"\t\t</Container>"),
    S(u"\t\t<Container id=\"B\" title=\"Б\">"),
    S(u"\t\t\t") + TagObject(S(u"DA.[host2{BBBB}].Щит.T5")),
    S(u"\t\t\t<Object type=\"X\"><Label><![CDATA[<Container id=\"cdata\">]]></Label></Object>"),
    S(u"\t\t</Container>"),
    S(u"\t\t<Container id=\"C\" title=\"В\">"),
    S(u"\t\t\t") + TagObject(S(u"da.[10.0.0.1{AAAA}].Котёл.T6")),
    S(u"\t\t</Container>"),
    S(u"\t</Container>"),
    S(u"</Configuration>"),
};

// The removal as first described: every view's own markup searched for every prefix in turn.
QStringList PlainOptimize(const QString& fileName, const QStringList& tags) {
    // Works on the loaded document and is slow but simple, which makes it the reference for the
    // faster optimisation: the same log and the same bytes are expected from both.
    QStringList log;
    const map::TXMLConfigurationType config = LoadMapDocument(fileName);
    // Held in a std::function because it calls itself for nested views.
    const std::function<void(const map::TXMLContainerType&, QString)> optimize =
        [&](const map::TXMLContainerType& view, QString path) {
            // The separator is added only below the first level, so a view directly under the root
            // is logged as "Б" and a nested one as "А : А2". The root's own title never appears.
            if (!path.isEmpty())
                path += S(u" : ");
            map::TXMLContainerTypeList subs = view.Container();
            int i = 0;
            while (i < subs.Count()) {
                const map::TXMLContainerType sub = subs.Container(i);
                // The text of the whole subtree, nested views included, so a view with no matching
                // tag of its own stays as long as something inside it matches.
                const QString text = sub.XML();
                bool stays = false;
                for (const QString& tag : tags)
                    if (!tag.isEmpty() && text.contains(tag)) {
                        stays = true;
                        break;
                    }
                // Only views that stay are entered. A removed view takes its nested views along
                // and gives one log line for all of them.
                if (stays) {
                    optimize(sub, path + sub.title());
                    ++i;
                } else {
                    log << S(u"Удаление вида: ") + path + sub.title();
                    // The index is not advanced here: the list closes up after a removal, so the
                    // next view now stands at the same index.
                    subs.Remove(sub);
                }
            }
        };
    // Starts with the root's children; the root itself is never tested, so it stays even when
    // nothing in the map matches.
    optimize(config.Container(), QString());
    config.OwnerDocument()->SaveToFile(fileName);
    return log;
}

// The line layout the text gluing relies on.
void ExpectMapLineLayout(const QString& fileName) {
    // The last lines are addressed from the end and the first ones from the start, so the check
    // holds for a map of whatever length.
    const QStringList lines = ReadLines(fileName);
    // Five is the least a map can have: declaration, Configuration, the root's start and end tags,
    // and the closing Configuration. It also guards the indexing below.
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(S(u"<?xml ")));
    EXPECT_EQ(lines[1], S(u"<Configuration>"));
    const map::TXMLConfigurationType config = LoadMapDocument(fileName);
    const QString rootId = config.Container().id();
    EXPECT_TRUE(lines[2].trimmed().startsWith(S(u"<Container ")));
    EXPECT_TRUE(lines[2].contains(S(u"id=\"") + rootId + u'"'));
    EXPECT_EQ(lines[lines.size() - 2].trimmed(), S(u"</Container>"));
    EXPECT_EQ(lines.last(), S(u"</Configuration>"));
    // Every view's start tag on a line of its own, carrying its id.
    for (const QString& id : MapViewIds(fileName)) {
        // Counted instead of merely found, so an id that appears on two lines fails as well. The
        // quote after the id keeps "A" from matching the line of "A1".
        int found = 0;
        for (const QString& line : lines)
            if (line.trimmed().startsWith(S(u"<Container id=\"") + id + u'"') && line.trimmed().endsWith(u'>'))
                ++found;
        EXPECT_EQ(found, 1) << id.toStdString();
    }
}

class MapOptimizeTest : public ::testing::Test {
protected:
    TTempRoot root;
    // Initialised from root, so root must stay declared before it. A test may point it at another
    // file before calling Optimize.
    QString file = root.Path(QStringLiteral("map.tmp"));
    QStringList log;

    // Goes through the same stages as a caller must: read and check the text, index it, then
    // optimise the file from both. Log lines are appended, so a test with several cases clears the
    // log itself.
    QList<TMapViewEntry> Optimize(const QStringList& tags) {
        TSettingsText text = ReadCheckedSettingsText(file, TSettingsKind::Map);
        // The view given to the index points into text.Utf8 without copying it, so text has to
        // stay alive and unchanged meanwhile.
        const TMapIndex index = TMapIndex::Of(std::string_view(text.Utf8.constData(), size_t(text.Utf8.size())));
        return OptimizeMap(file, tags, [this](const QString& s) { log << s; }, text, index);
    }
};

TEST_F(MapOptimizeTest, RemovesTheViewsThatMentionNoPrefix) {
    const QString del = S(u"Удаление вида: ");
    const struct {
        const char* name;
        QStringList tags;
        // In document order, with each path naming the views above it except the root.
        QStringList log;
        QStringList left;
    } cases[] = {
        // A plain prefix: the entry of host 10.0.0.1 keeps the view of host 10.0.0.12; "da." is another text.
        {"host prefix without brace",
         {S(u"DA.[10.0.0.1")},
         {del + S(u"А : А2"), del + S(u"А : А3"), del + S(u"Б"), del + S(u"В")},
         {S(u"R"), S(u"A"), S(u"A1")}},
        {"host prefix with brace",
         {S(u"DA.[10.0.0.1{")},
         {del + S(u"А"), del + S(u"Б"), del + S(u"В")},
         {S(u"R")}},
        // А stays for А2 alone, then its nested views are tested by themselves.
        {"second host",
         {S(u"DA.[host2")},
         {del + S(u"А : А1"), del + S(u"В")},
         {S(u"R"), S(u"A"), S(u"A2"), S(u"A3"), S(u"A3x"), S(u"B")}},
        {"every prefix tried",
         {S(u"DA.[nothing"), S(u"DA.[host2{BBBB}].Щит.T4"), S(u"DA.[10.0.0.12")},
         {del + S(u"А : А2"), del + S(u"Б"), del + S(u"В")},
         {S(u"R"), S(u"A"), S(u"A1"), S(u"A3"), S(u"A3x")}},
        {"no prefixes", {}, {del + S(u"А"), del + S(u"Б"), del + S(u"В")}, {S(u"R")}},
        // A view's own start tag counts: its attributes are part of its text.
        {"attribute", {S(u"title=\"Б\"")}, {del + S(u"А"), del + S(u"В")}, {S(u"R"), S(u"B")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The optimisation overwrites its file, so every case starts from a fresh copy of the map.
        WriteLines(file, kMap);
        log.clear();
        Optimize(c.tags);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(MapViewIds(file), c.left);
        ExpectMapLineLayout(file);
    }
}

TEST_F(MapOptimizeTest, LeavesTheRootViewWithItsOwnObjects) {
    WriteLines(file, kMap);
    // With no prefixes every view goes, which leaves just what belongs to the root itself: its
    // grid and its single object.
    Optimize({});
    const map::TXMLContainerType rootView = LoadMapDocument(file).Container();
    EXPECT_EQ(rootView.Container().Count(), 0);
    ASSERT_EQ(rootView.Object().Count(), 1);
    EXPECT_EQ(rootView.Object().Object(0).Tag(), S(u"DA.[10.0.0.1{AAAA}].Котёл.T1"));
    EXPECT_EQ(rootView.Grid().snap(), S(u"8"));
    // A dangling link to a removed view stays as it was.
    WriteLines(file, kMap);
    // The closing quote makes this match А alone and not А1, А2 or А3. So А stays by its own start
    // tag, its nested views go, and Б, the target of the link kept in А, goes too.
    Optimize({S(u"title=\"А\"")});
    EXPECT_TRUE(ReadLines(file).join(u'\n').contains(S(u"<AttachedView>B</AttachedView>")));
}

TEST_F(MapOptimizeTest, WritesAMapThatStillGlues) {
    // Stripped to an empty root view, the map keeps the layout and the root's two lines.
    WriteLines(file, {kMap[0], kMap[1], S(u"\t<Container id=\"R\" title=\"Корень\">"), kMap[5], kMap[7],
                      kMap[8], kMap[9], kMap[19], kMap[27], kMap[28]});
    // The lines picked from kMap make a root holding А with А1 inside. The indices point into that
    // list, so a line added to kMap shifts them.
    Optimize({});
    // А1 is not logged, as it leaves together with А.
    EXPECT_EQ(log, QStringList{S(u"Удаление вида: А")});
    const QStringList lines = ReadLines(file);
    // The emptied root must keep its start and end tags on two separate lines instead of closing
    // in one tag; otherwise the file would have four lines and the gluing would not find its
    // places.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2].trimmed(), S(u"<Container id=\"R\" title=\"Корень\">"));
    EXPECT_EQ(lines[3].trimmed(), S(u"</Container>"));
    EXPECT_EQ(DetectTextFormat(ReadBytes(file)), kTemplateFormat);

    const QString dest = root.Path(QStringLiteral("dest.conf"));
    // The destination has a single view, so index 0 in the choice below can only be its root.
    WriteLines(dest, {kMap[0], kMap[1], S(u"\t<Container id=\"D\" title=\"Куда\">"), S(u"\t</Container>"), kMap[28]});
    TViewList views;
    TSettingsText destText = ReadCheckedSettingsText(dest, TSettingsKind::Map);
    TSettingsText sourceText = ReadCheckedSettingsText(file, TSettingsKind::Map);
    // The optimised file goes into the gluing just as it was written, which tests the layout by
    // use and not only by its lines.
    TMapGlue(dest, file, {}, destText, sourceText).Glue(views.Load(destText, dest), {0, true});
    EXPECT_EQ(MapViewIds(dest), (QStringList{S(u"D"), S(u"R")}));
}

TEST_F(MapOptimizeTest, AgreesWithSearchingEveryViewByItself) {
    // Prefixes that stand across a view's end, on its last character, in a comment or a CDATA
    // section, or that hold one another.
    const QList<QStringList> tagLists = {
        {S(u"</Container><Container id=\"B\"")},
        {S(u"Щит.T4</Tag></Object></Container>")},
        {S(u"Щит.T4</Tag></Object></Container></Container>")},
        {S(u"<Container id=\"fake\">")},
        {S(u"<Container id=\"cdata\">")},
        {S(u"DA.[host2{BBBB}].Щит.T"), S(u"T"), S(u"DA.[")},
        {S(u"A1"), S(u"\"A3x\"")},
        {S(u">")},
        {QString(), S(u"Ё")},
    };
    // Each way rewrites its own file, so the two results can stand side by side.
    const QString plain = root.Path(QStringLiteral("plain.tmp"));
    for (const QStringList& tags : tagLists) {
        SCOPED_TRACE(tags.join(u'|').toStdString());
        WriteLines(file, kMap);
        WriteLines(plain, kMap);
        log.clear();
        Optimize(tags);
        EXPECT_EQ(log, PlainOptimize(plain, tags));
        // Bytes and not lines are compared, so encoding, line ends and blanks must agree as well.
        EXPECT_EQ(ReadBytes(file), ReadBytes(plain));
    }
}

// A map is optimised without a tree of the whole map: the text and the views removed must be
// exactly those of the whole document with the views removed from it, however the map is laid
// out; a text that makes no map is refused as loading it refuses it.
TEST(MapOptimizeWithoutATree, WritesWhatTheWholeDocumentWrites) {
    // Carries CRLF line ends and a declaration; the cases that test other beginnings write their
    // own in place of it.
    const QString head = S(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Configuration>\r\n");
    const QString tail = S(u"</Configuration>\r\n");
    const QString tagged = TagObject(S(u"DA.[10.0.0.1{AAAA}].Котёл.T1"));
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"the test map", kMap.join(S(u"\r\n")) + S(u"\r\n")},
        {"on one line, blanks everywhere", kMap.join(QString())},
        {"line feeds only", kMap.join(u'\n')},
        {"comments, instructions and CDATA among the views",
         head + S(u"<Container id=\"R\" title=\"R\"><!-- c1 --><?pi x?>\n<Container id=\"A\" title=\"A\">") + tagged +
             S(u"<Object type=\"X\"><Label><![CDATA[a]]>b<i>c</i></Label></Object></Container>\n<!-- c2\r\n  -->"
               "<Container id=\"B\" title=\"B\"><Object type=\"Y\"/></Container></Container>") + tail},
        {"views empty, closed in their start tag, or left empty by the removal",
         head + S(u"<Container id=\"R\" title=\"R\"><Container id=\"E\"/><Container id=\"F\"></Container>"
                  "<Container id=\"G\" title=\"DA.[10.0.0.1 in the title\"><Container id=\"G1\"/>"
                  "<Container id=\"G2\" title=\"g2\">  </Container></Container></Container>") + tail},
        {"an empty root view", head + S(u"<Container id=\"R\" title=\"R\"/>") + tail},
        {"the root view with no prefix, holding only views",
         head + S(u"<Container id=\"R\"><Container id=\"A\"/></Container>") + tail},
        {"references, quotes and line breaks in attributes",
         head + S(u"<Container id='R' title=\"a&amp;b &#x41;\t\r\nc\"><Container id=\"A\" title='x\"&lt;&gt;y' "
                  "note=\"p > q\">") + tagged + S(u"</Container><Container title=\"&#1041;\" id=\"B\"/></Container>") + tail},
        {"comments around the root", S(u"<?xml version=\"1.0\"?>\r\n<!-- before -->\r\n<?pi?>\r\n<Configuration>")
                                         + S(u"<Container id=\"R\"><Container id=\"A\"/></Container>") +
                                         S(u"<Other a=\"1\"/></Configuration>\r\n<!-- after -->\r\n")},
        {"no declaration", S(u"<Configuration><Container id=\"R\"><Container id=\"A\">") + tagged +
                               S(u"</Container></Container></Configuration>")},
        {"a view in an object is no view", head + S(u"<Container id=\"R\"><Object><Container id=\"O\">") + tagged +
                                               S(u"</Container></Object><Container id=\"A\"/></Container>") + tail},
        // Text among the views: the document writes that content as it stands.
        {"text among the views", head + S(u"<Container id=\"R\">text<Container id=\"A\"/>\r\n more\r\n</Container>") + tail},
        {"text beside views that stay and views that go",
         head + S(u"<Container id=\"R\"><Container id=\"A\" title=\"a\">x<Container id=\"A1\"/>") + tagged +
             S(u"<Container id=\"A2\">") + tagged + S(u"</Container>\r\n</Container><Container id=\"B\"/></Container>") + tail},
        {"a reference among the views",
         head + S(u"<Container id=\"R\"><Container id=\"A\"/>&#32;<Container id=\"B\"/></Container>") + tail},
        {"CDATA among the views", head + S(u"<Container id=\"R\"><![CDATA[ ]]><Container id=\"A\"/></Container>") + tail},
        {"text in the Configuration", head + S(u"x<Container id=\"R\"><Container id=\"A\"/></Container>") + tail},
        {"two root views, the second untouched",
         head + S(u"<Container id=\"R\"><Container id=\"A\"/></Container><Container id=\"Q\"><Container id=\"Q1\"/>"
                  "</Container>") + tail},
        {"no root view", head + S(u"<Other/>") + tail},
        {"a document type", S(u"<!DOCTYPE Configuration>\r\n<Configuration><Container id=\"R\"><Container id=\"A\"/>"
                              "</Container></Configuration>")},
        {"a document type with an internal subset",
         S(u"<!DOCTYPE Configuration [\r\n<!ENTITY e \"a>b\">\r\n<!-- ] > -->\r\n<!ATTLIST Container id CDATA '>'>\r\n]>\r\n"
           "<Configuration><Container id=\"R\"><Container id=\"A\"/>") + S(u"</Container></Configuration>")},
    };
    // Three strengths of removal: with no prefixes every view under the root goes, with one host
    // only its views stay, and the third list mixes a tag prefix with an attribute, which keeps
    // the test map's view "В" by its start tag.
    const QList<QStringList> tagLists = {{}, {S(u"DA.[10.0.0.1")}, {S(u"DA.[host2"), S(u"title=\"В\"")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable of its own because the index is built from a view into these bytes
        // and is used with every list of prefixes.
        const QByteArray utf8 = c.text.toUtf8();
        const TSettingsText text{utf8, kTemplateFormat};
        for (const QStringList& tags : tagLists) {
            SCOPED_TRACE(tags.join(u'|').toStdString());
            // Works on the text in memory; the file name is merely passed along, and no such file
            // is created by this test.
            const TOptimizedMap optimized =
                OptimizedMap(text, TMapIndex::Of(std::string_view(utf8.constData(), size_t(utf8.size()))), tags,
                             QStringLiteral("map.tmp"));
            // The reference result, taken from the same text with the same prefixes through a tree
            // of the whole document.
            const TOptimizedMap whole = TreeOptimizedMap(text, QStringLiteral("map.tmp"), tags);
            EXPECT_EQ(optimized.Utf8.toStdString(), whole.Utf8.toStdString());
            // Stops the test when the counts differ, because the loop below indexes both lists by
            // the length of one.
            ASSERT_EQ(optimized.Removed.size(), whole.Removed.size());
            for (qsizetype i = 0; i < whole.Removed.size(); ++i) {
                EXPECT_EQ(optimized.Removed[i].Path, whole.Removed[i].Path);
                EXPECT_EQ(optimized.Removed[i].Title, whole.Removed[i].Title);
                EXPECT_EQ(optimized.Removed[i].Level, whole.Removed[i].Level);
                EXPECT_EQ(optimized.Removed[i].ID, whole.Removed[i].ID);
            }
        }
    }

    // Texts that make no map are refused with what loading them says.
    const struct {
        const char* name;
        QString text;
        // A fragment the message must hold, so that two equal but meaningless messages do not
        // pass.
        const char* says;
    } refused[] = {
        {"another root", S(u"<Map><Container id=\"R\"><Container id=\"A\"/></Container></Map>"), "Configuration"},
        {"views nested deeper than a loader takes",
         head + S(u"<Container id=\"R\">") + S(u"<Container>").repeated(300) + S(u"</Container>").repeated(300) +
             S(u"</Container>") + tail,
         "map.tmp"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QByteArray utf8 = c.text.toUtf8();
        const TSettingsText text{utf8, kTemplateFormat};
        // Both stay empty unless the matching call throws, so the text itself shows whether the
        // refusal happened.
        QString optimizedSays, loadingSays;
        try {
            OptimizedMap(text, TMapIndex::Of(std::string_view(utf8.constData(), size_t(utf8.size()))), {},
                         QStringLiteral("map.tmp"));
        } catch (const EMergeError& e) {
            optimizedSays = e.Message();
        }
        try {
            LoadCheckedMapDocument(text, QStringLiteral("map.tmp"));
        } catch (const EMergeError& e) {
            loadingSays = e.Message();
        }
        // Without this check two calls that both accepted the text would leave two empty strings
        // and compare as equal.
        EXPECT_FALSE(loadingSays.isEmpty());
        EXPECT_EQ(optimizedSays, loadingSays);
        EXPECT_TRUE(loadingSays.contains(QLatin1String(c.says))) << loadingSays.toStdString();
    }
}

TEST_F(MapOptimizeTest, FailsOnAMapThatDoesNotLoadAndLeavesIt) {
    // The root view is never closed, so the text is not well-formed.
    WriteLines(file, {S(u"<Configuration>"), S(u"<Container id=\"R\">"), S(u"</Configuration>")});
    const QByteArray before = ReadBytes(file);
    EXPECT_THROW(Optimize({}), EMergeError);
    EXPECT_EQ(ReadBytes(file), before);
    // A second attempt fails in the same way, so the first one left nothing behind that would let
    // it through.
    EXPECT_THROW(Optimize({}), EMergeError);
    // A file that does not exist must surface as the same error type as a broken one.
    file = root.Path(QStringLiteral("none.tmp"));
    EXPECT_THROW(Optimize({}), EMergeError);
}

// ---------------------------------------------------------------------------------------------

// For each end position in the UTF-8 text (a byte offset): the length in bytes of the shortest
// pattern ending there, found the slow way.
std::vector<int> PlainShortest(const QString& text, const QStringList& patterns) {
    const QByteArray utf8 = text.toUtf8();
    // Indexed by end offset, which runs up to the text's length, hence one element more than there
    // are bytes. Zero means that no pattern ends there.
    std::vector<int> shortest(size_t(utf8.size()) + 1, 0);
    for (const QString& pattern : patterns) {
        const QByteArray p = pattern.toUtf8();
        // An empty pattern would be found at every offset with length zero, which is also the mark
        // for nothing found.
        if (p.isEmpty())
            continue;
        // Moves on by one byte, not by the pattern's length, so overlapping finds count: "aa" in
        // "aaa" ends at 2 and at 3.
        for (qsizetype at = utf8.indexOf(p); at >= 0; at = utf8.indexOf(p, at + 1)) {
            int& s = shortest[size_t(at + p.size())];
            // Keeps the smallest length whatever the order of the patterns: in "ushers" both "she"
            // and "he" end at offset 4, and 2 is kept, not 3.
            if (s == 0 || p.size() < s)
                s = int(p.size());
        }
    }
    return shortest;
}

// Puts the search's reports into the same form as PlainShortest, so the two results can be
// compared directly.
std::vector<int> SearchShortest(const QString& text, const QStringList& patterns) {
    const std::string utf8 = text.toStdString();
    std::vector<int> shortest(utf8.size() + 1, 0);
    qsizetype lastEnd = 0;
    TPatternSearchUtf8(patterns).Scan(utf8, [&](qsizetype start, qsizetype end) {
        // Ends must rise strictly, which also means at most one report for each end and none at
        // offset 0.
        EXPECT_GT(end, lastEnd);
        lastEnd = end;
        shortest[size_t(end)] = int(end - start);
    });
    return shortest;
}

TEST(PatternSearch, FindsTheShortestPatternAtEveryEnd) {
    // The cases lean on patterns inside one another. In "aaaaab" the single "a" wins at ends 1 to
    // 5 and "b" hides "aaab" at 6. In the Cyrillic text "ёл" ends at bytes 10 and 21 with length
    // 4, ahead of the 10 bytes of "котёл"; the word in capitals matches nothing.
    const struct {
        QString text;
        QStringList patterns;
    } cases[] = {
        {S(u"ushers she his hers"), {S(u"he"), S(u"she"), S(u"his"), S(u"hers")}},
        {S(u"aaaaab"), {S(u"a"), S(u"aa"), S(u"aaab"), S(u"b")}},
        {S(u"DA.[10.0.0.12{X}] DA.[10.0.0.1{Y}]"), {S(u"DA.[10.0.0.1"), S(u"DA.[10.0.0.1{")}},
        {S(u"Котёл котёл КОТЁЛ"), {S(u"котёл"), S(u"ёл")}},
        {S(u"nothing here"), {S(u"zzz"), QString()}},
        {QString(), {S(u"a")}},
        {S(u"abc"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SearchShortest(c.text, c.patterns), PlainShortest(c.text, c.patterns));
    }
}

TEST(PatternSearch, AgreesWithAPlainSearchOnRandomTexts) {
    // The seed is fixed, so each run of the test goes through the same texts and a failure can be
    // repeated.
    QRandomGenerator random(20240611);
    // Six characters only, so short patterns hit often and overlap. The two Cyrillic letters take
    // two bytes each and share the first one, so a search that confuses bytes with characters
    // would show up.
    const QString alphabet = S(u"ab{.Дд");
    const auto word = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        QStringList patterns;
        // The upper bound is excluded: one to seven patterns of one to five characters, in a text
        // of 0 to 199. Repeated patterns and an empty text can both occur.
        const int count = random.bounded(1, 8);
        for (int i = 0; i < count; ++i)
            patterns << word(random.bounded(1, 6));
        const QString text = word(random.bounded(0, 200));
        ASSERT_EQ(SearchShortest(text, patterns), PlainShortest(text, patterns))
            << text.toStdString() << " / " << patterns.join(u'|').toStdString();
    }
}

TEST(ViewSpans, EachSpanIsTheViewsOwnMarkup) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    QStringList map = kMap;
    // A view that closes itself and a Container inside an object, which is no view.
    map.insert(26, S(u"\t\t<Container id=\"E\" title=\"Пустой\"/>"));
    // Index 26 is the closing line of В, so both additions fall inside that view. Inserted second
    // at the same index, the object ends up ahead of the view E.
    map.insert(26, S(u"\t\t<Object type=\"X\"><Container id=\"inner\"/></Object>"));
    WriteLines(file, map);
    const map::TXMLContainerType rootView = LoadMapDocument(file).Container();
    // The spans are offsets into this very string, so it must outlive their use and stay
    // unchanged.
    const std::string markup = rootView.XMLUtf8();
    const std::vector<TViewSpan> spans = FindViewSpans(markup);

    std::vector<map::TXMLContainerType> views;
    const std::function<void(const map::TXMLContainerType&, int)> walk = [&](const map::TXMLContainerType& view,
                                                                               int parent) {
        // The place is taken before the nested views are visited, so views are numbered parent
        // first, in document order, just as the spans are expected to be: R 0, A 1, A1 2, A2 3, A3
        // 4, A3x 5, B 6, C 7, E 8.
        const int index = int(views.size());
        views.push_back(view);
        // A failed ASSERT leaves only this call of the lambda; the callers above it go on, and the
        // size check after the walk still catches the difference.
        ASSERT_LT(size_t(index), spans.size());
        EXPECT_EQ(spans[size_t(index)].Parent, parent);
        const map::TXMLContainerTypeList subs = view.Container();
        ASSERT_EQ(size_t(subs.Count()), spans[size_t(index)].Children.size());
        for (int i = 0; i < subs.Count(); ++i) {
            // The next free number is the child's own, as the walk enters it right after; for the
            // root that gives 1, 6 and 7.
            EXPECT_EQ(spans[size_t(index)].Children[size_t(i)], int(views.size()));
            walk(subs.Container(i), index);
        }
    };
    // The root has no view above it, which the spans mark with -1.
    walk(rootView, -1);
    // Catches spans too many: the Container texts in the comment and the CDATA section, or the one
    // inside an object, would each add one.
    ASSERT_EQ(views.size(), spans.size());
    // End is exclusive, so End - Start is the length. The cut must equal what the document writes
    // for that view, its start and end tags included.
    for (size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(markup.substr(size_t(spans[i].Start), size_t(spans[i].End - spans[i].Start)), views[i].XMLUtf8());
}

TEST(ViewSpans, RefusesMarkupThatDoesNotNest) {
    // In turn: views left open, an end tag swallowed by a comment that never closes, and a start
    // tag cut off before its bracket.
    for (const std::string_view markup : {"<Container><Container>", "<Container><!-- </Container>", "<Container"})
        EXPECT_THROW(FindViewSpans(markup), EMergeError) << markup;
    // Empty markup holds no view and is no error, so the result is an empty list and nothing is
    // thrown.
    EXPECT_TRUE(FindViewSpans(std::string_view()).empty());
}

}  // namespace
