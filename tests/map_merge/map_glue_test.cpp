// The view list of the map dialog, the gluing of two maps and the hidden file buttons.

#include "documents/line_breaks.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/text_encoding.h"
#include "map_merge/map_glue.h"
#include "map_merge/map_index.h"
#include "map_merge/view_list.h"
#include "test_support.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace testing_support;

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The destination: a view "V12" whose id begins with the id "V1" of a later view, and a deep view.
const QStringList kDest = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),          // 0
    S(u"<Configuration>"),                                        // 1
    S(u"\t<Container id=\"D-ROOT\" title=\"Куда\" backgroundColor=\"#ffcc00\">"),  // 2
    S(u"\t\t<Grid snap=\"8\"/>"),                                 // 3
    S(u"\t\t<Container id=\"V12\" title=\"Двенадцать\">"),        // 4
    S(u"\t\t\t<Container id=\"V12-deep\" title=\"Глубокий\">"),   // 5
    S(u"\t\t\t</Container>"),                                     // 6
    S(u"\t\t</Container>"),                                       // 7
    S(u"\t\t<Container id=\"V1\" title=\"Один\">"),               // 8
    S(u"\t\t</Container>"),                                       // 9
    S(u"\t</Container>"),                                         // 10
    S(u"</Configuration>"),                                       // 11
};

// What the dialog lists for kDest.
const QList<TMapViewEntry> kDestEntries = {
    {S(u"Куда"), S(u"Куда"), 1, S(u"D-ROOT")},
    {S(u"Куда : Двенадцать"), S(u"Двенадцать"), 1, S(u"V12")},
    {S(u"Куда : Двенадцать : Глубокий"), S(u"Глубокий"), 2, S(u"V12-deep")},
    {S(u"Куда : Один"), S(u"Один"), 1, S(u"V1")},
};

// The source: an object that leads back to the source's own root view, and a nested view.
const QStringList kSource = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
    S(u"<Configuration>"),
    S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\" backgroundColor=\"#c0dcc0\">"),
    S(u"\t\t<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\">"),
    S(u"\t\t\t<AttachedView>S-ROOT</AttachedView>"),
    S(u"\t\t</Object>"),
    S(u"\t\t<Container id=\"S-SUB\" title=\"Подвид\">"),
    S(u"\t\t</Container>"),
    S(u"\t</Container>"),
    S(u"</Configuration>"),
};

// The link object for a source root id, line by line.
QStringList LinkLines(const QString& id) {
    return {
        S(u"<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\">"),
        S(u"\t\t\t<AttachedView>") + id + S(u"</AttachedView>"),
        S(u"\t\t\t<Attached>true</Attached>"),
        S(u"\t\t\t<Rect x=\"32\" y=\"192\" Width=\"208\" Height=\"96\"/>"),
        S(u"\t\t\t<Pen width=\"2\"/>"),
        S(u"\t\t\t<Brush color=\"#e0e0e0\"/>"),
        S(u"\t\t\t<Notification>"),
        S(u"\t\t\t\t<Pen/>"),
        S(u"\t\t\t\t<Brush color=\"#fafafa\"/>"),
        S(u"\t\t\t\t<Delta2 x=\"-17\" y=\"-70.7\"/>"),
        S(u"\t\t\t</Notification>"),
        S(u"\t\t</Object>"),
    };
}

QStringList Replaced(QStringList lines, const QString& from, const QString& to) {
    for (QString& line : lines)
        line.replace(from, to);
    return lines;
}

QStringList Inserted(QStringList lines, int after, const QStringList& block) {
    for (int i = 0; i < block.size(); ++i)
        lines.insert(after + 1 + i, block[i]);
    return lines;
}

// The whole text of a file, decoded: shows every line break as it is.
QString FileText(const QString& fileName) {
    return DecodeText(ReadBytes(fileName), nullptr, fileName);
}

class MapGlueTest : public ::testing::Test {
protected:
    TTempRoot root;
    QString dest = root.Path(QStringLiteral("map.conf"));
    QString source = root.Path(QStringLiteral("map.tmp"));
    TLogProc logProc;
    // Glues the maps as their files hold them now, as the run hands the gluing the texts it holds.
    struct TFileGlue {
        MapGlueTest& Test;
        TWarnings Warnings;
        void Glue(const QList<TMapViewEntry>& Entries, const TMapViewChoice& Choice) {
            const auto log = [this](const QString& line) {
                if (Test.logProc)
                    Test.logProc(line);
            };
            TSettingsText destText = TSettingsText::Read(Test.dest);
            TSettingsText sourceText = TSettingsText::Read(Test.source);
            // The destination's views as the run's view list found them, when its tags nest.
            std::optional<TMapIndex> index;
            try {
                index = TMapIndex::Of(std::string_view(destText.Utf8.constData(), size_t(destText.Utf8.size())));
            } catch (const EMergeError&) {
            }
            TMapGlue glue(Test.dest, Test.source, log, destText, sourceText, index ? &*index : nullptr);
            glue.Warnings = Warnings;
            try {
                glue.Glue(Entries, Choice);
            } catch (...) {
                Warnings = glue.Warnings;
                throw;
            }
            Warnings = glue.Warnings;
        }
    } merge{*this, {}};
    TViewList views;

    void Write(const QStringList& destLines, const QStringList& sourceLines,
               TTextFormat sourceFormat = {TEncoding::Utf8, false}) {
        WriteLines(dest, destLines);
        WriteLines(source, sourceLines, sourceFormat);
    }
    // Gluing fails with a text that contains `part`, and the destination keeps its bytes.
    void ExpectRefused(const QList<TMapViewEntry>& entries, TMapViewChoice choice, const QString& part) {
        const QByteArray before = ReadBytes(dest);
        try {
            merge.Glue(entries, choice);
            ADD_FAILURE() << "glued although it should fail with " << part.toStdString();
        } catch (const EMergeError& e) {
            EXPECT_TRUE(e.Message().contains(part)) << e.Message().toStdString();
        }
        EXPECT_EQ(ReadBytes(dest), before);
    }
};

TEST_F(MapGlueTest, GluesIntoTheChosenViewWithAndWithoutTheLink) {
    const QStringList sourceRoot = kSource.mid(2, 7);         // the source root view, start to end tag
    const QStringList sourceContent = kSource.mid(3, 5);      // what the source root view holds
    const QStringList emptySource = {kSource[0], kSource[1], kSource[2], kSource[8], kSource[9]};
    const struct {
        const char* name;
        QStringList source;
        int index;
        bool addSubView;
        int after;  // the line of kDest that the block follows
        QStringList block;
    } cases[] = {
        {"root view, link", kSource, 0, true, 2, LinkLines(S(u"S-ROOT")) + sourceRoot},
        {"root view, no link", kSource, 0, false, 2, Replaced(sourceContent, S(u"S-ROOT"), S(u"D-ROOT"))},
        // The key ends with the quote: "V1" never finds the line of "V12".
        {"id that begins another id, link", kSource, 3, true, 8, LinkLines(S(u"S-ROOT")) + sourceRoot},
        // Links back to the source root name the destination's root view, not the deep view.
        {"deep view, no link", kSource, 2, false, 5, Replaced(sourceContent, S(u"S-ROOT"), S(u"D-ROOT"))},
        {"empty source root, no link", emptySource, 1, false, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(kDest, c.source);
        merge.Glue(kDestEntries, {c.index, c.addSubView});
        // The block is followed by an empty line; every line break is CR LF.
        const QStringList expected = Inserted(kDest, c.after, c.block + QStringList{QString()});
        EXPECT_EQ(FileText(dest), JoinLines(expected));
        EXPECT_NO_THROW(LoadMapDocument(dest));
    }
}

TEST_F(MapGlueTest, KeepsTheDestinationEncodingWhateverTheSourceEncoding) {
    const struct {
        TTextFormat dest, source;
    } cases[] = {
        {{TEncoding::Utf16LE, true}, {TEncoding::Utf8, false}},
        {{TEncoding::Utf16LE, true}, {TEncoding::Windows1251, false}},
        {{TEncoding::Utf16BE, true}, {TEncoding::Utf8, true}},
        {{TEncoding::Utf8, false}, {TEncoding::Utf16LE, true}},
        {{TEncoding::Windows1251, false}, {TEncoding::Utf16BE, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.dest.Encoding) * 10 + int(c.source.Encoding));
        WriteLines(dest, kDest, c.dest);
        WriteLines(source, kSource, c.source);
        merge.Glue(kDestEntries, {0, true});
        const QByteArray bytes = ReadBytes(dest);
        EXPECT_EQ(DetectTextFormat(bytes), c.dest);
        // The Cyrillic of both maps survives.
        const QString text = DecodeText(bytes, c.dest, dest);
        EXPECT_TRUE(text.contains(S(u"title=\"Куда\""))) << text.toStdString();
        EXPECT_TRUE(text.contains(S(u"title=\"Откуда\""))) << text.toStdString();
    }
}

TEST_F(MapGlueTest, RefusesAndWritesNothing) {
    Write(kDest, kSource);
    // Nothing selected: the dialog shows this and stays open.
    ExpectRefused(kDestEntries, {-1, true}, S(u"Следует выбрать Вид карты!"));
    // A view whose line is not in the file (the list came from another map): no place to glue.
    const QList<TMapViewEntry> stale = {kDestEntries[0], {S(u"Куда : Другой"), S(u"Другой"), 1, S(u"V")}};
    ExpectRefused(stale, {1, true}, S(u"id=\"V\""));
}

TEST_F(MapGlueTest, RefusesTextThatWouldNotParse) {
    // A source map with a comment after the root's end tag, which XML allows: cut by its lines it
    // would leave a stray "</Configuration>" in the glued text, so it is brought into the layout
    // first, and its views arrive whole.
    QStringList trailing = kSource;
    trailing << S(u"<!-- экспорт -->");
    for (const bool addSubView : {true, false}) {
        SCOPED_TRACE(addSubView);
        Write(kDest, trailing);
        merge.Glue(kDestEntries, {1, addSubView});
        const QStringList ids = MapViewIds(dest);
        EXPECT_TRUE(ids.contains(S(u"S-SUB"))) << ids.join(u' ').toStdString();
    }

    // A source map that is broken itself: the error names its own file and line.
    QStringList broken = kSource;
    broken.removeAt(5);  // "</Object>"
    Write(kDest, broken);
    for (const bool addSubView : {true, false}) {
        SCOPED_TRACE(addSubView);
        ExpectRefused(kDestEntries, {1, addSubView}, S(u"Добавляемая карта повреждена"));
        // Named by the settings file it is a working copy of, whose lines it keeps.
        ExpectRefused(kDestEntries, {1, addSubView}, root.Path(S(u"map.conf")) + S(u" не является правильным XML: строка 8, столбец "));
    }
}

TEST_F(MapGlueTest, RefusesASourceMapWithTooFewLines) {
    const struct {
        int lines;
        bool addSubView;
    } cases[] = {{0, true}, {2, true}, {3, true}, {0, false}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines * 10 + c.addSubView);
        Write(kDest, kSource.mid(0, c.lines));
        // Cut short, the map is no longer whole XML either, which is what its check finds first.
        ExpectRefused(kDestEntries, {0, c.addSubView}, S(u"Добавляемая карта повреждена, карта не записана"));
    }
    // Whole, but with nothing to glue without the link: the root view closes itself.
    Write(kDest, {kSource[0], kSource[1], S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\"/>"), kSource[9]});
    ExpectRefused(kDestEntries, {0, false}, S(u"слишком короткий"));
    // A root view that closes itself on its line is enough with the link.
    Write(kDest, {kSource[0], kSource[1], S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\"/>"), kSource[9]});
    merge.Glue(kDestEntries, {0, true});
    EXPECT_EQ(ReadLines(dest),
              Inserted(kDest, 2, LinkLines(S(u"S-ROOT")) + QStringList{S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\"/>"), {}}));
}

TEST_F(MapGlueTest, SourceRootWithoutIdLinksToNothingAndReplacesNothing) {
    QStringList noId = kSource;
    noId[2] = S(u"\t<Container title=\"Откуда\">");
    Write(kDest, noId);
    merge.Glue(kDestEntries, {0, false});
    EXPECT_EQ(ReadLines(dest), Inserted(kDest, 2, kSource.mid(3, 5) + QStringList{QString()}));
    Write(kDest, noId);
    merge.Glue(kDestEntries, {0, true});
    EXPECT_EQ(ReadLines(dest), Inserted(kDest, 2, LinkLines(QString()) + noId.mid(2, 7) + QStringList{QString()}));
    // An empty link is no link to a root without id.
    noId[4] = S(u"\t\t\t<AttachedView></AttachedView>");
    Write(kDest, noId);
    merge.Glue(kDestEntries, {0, false});
    EXPECT_EQ(ReadLines(dest), Inserted(kDest, 2, noId.mid(3, 5) + QStringList{QString()}));
}

// The element children of the first view with that id: "Object", "Grid", or "Container:" + id.
QStringList ViewChildren(const QString& fileName, const QString& id) {
    const TXMLDocumentPtr doc = TXMLDocument::Load(fileName);
    const pugi::xml_node view = doc->Root("Configuration").find_node([&id](pugi::xml_node n) {
        return QString::fromUtf8(n.name()) == S(u"Container") && QString::fromUtf8(n.attribute("id").value()) == id;
    });
    QStringList children;
    for (pugi::xml_node n = view.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            children << QString::fromUtf8(n.name()) +
                            (QString::fromUtf8(n.name()) == S(u"Container") ? u':' + QString::fromUtf8(n.attribute("id").value())
                                                                          : QString());
    return children;
}

// Maps whose tags share lines (or miss the declaration, or close the chosen view in its start
// tag) are written again by the document layer first, with a line that says so; the glued map
// then holds the source where it was chosen.
TEST_F(MapGlueTest, BringsMapsOffTheLineLayoutIntoItBeforeGluing) {
    QStringList sharedRoot = kDest;  // the root view and its first nested view open on one line
    sharedRoot[2] = sharedRoot[2] + sharedRoot[3] + sharedRoot[4];
    sharedRoot.remove(3, 2);
    QStringList sharedDeep = kDest;  // a view and its nested view open on one line
    sharedDeep[4] = sharedDeep[4] + sharedDeep[5];
    sharedDeep.removeAt(5);
    QStringList closedChosen = kDest;
    closedChosen[8] = S(u"\t\t<Container id=\"V1\" title=\"Один\"/>");
    closedChosen.removeAt(9);
    QStringList sharedSource = kSource;  // the source root and its object on one line
    sharedSource[2] = sharedSource[2] + sharedSource[3];
    sharedSource.removeAt(3);
    const QStringList destRoot = {S(u"Grid"), S(u"Container:V12"), S(u"Container:V1")};
    const struct {
        const char* name;
        QStringList dest, source;
        int index;
        bool addSubView;
        QString side;            // the map named in the warning
        QString view;            // the chosen view
        QStringList children;    // its element children after the gluing
    } cases[] = {
        {"destination root shares a line, no link", sharedRoot, kSource, 0, false, S(u"[КУДА]"), S(u"D-ROOT"),
         QStringList{S(u"Object"), S(u"Container:S-SUB")} + destRoot},
        {"destination root shares a line, link", sharedRoot, kSource, 0, true, S(u"[КУДА]"), S(u"D-ROOT"),
         QStringList{S(u"Object"), S(u"Container:S-ROOT")} + destRoot},
        {"nested views share a line", sharedDeep, kSource, 1, true, S(u"[КУДА]"), S(u"V12"),
         {S(u"Object"), S(u"Container:S-ROOT"), S(u"Container:V12-deep")}},
        {"chosen view closed in its tag", closedChosen, kSource, 3, false, S(u"[КУДА]"), S(u"V1"),
         {S(u"Object"), S(u"Container:S-SUB")}},
        {"source root shares a line, no link", kDest, sharedSource, 2, false, S(u"[ОТКУДА]"), S(u"V12-deep"),
         {S(u"Object"), S(u"Container:S-SUB")}},
        {"source root shares a line, link", kDest, sharedSource, 2, true, S(u"[ОТКУДА]"), S(u"V12-deep"),
         {S(u"Object"), S(u"Container:S-ROOT")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        logProc = [&log](const QString& line) { log << line; };
        Write(c.dest, c.source);
        merge.Glue(kDestEntries, {c.index, c.addSubView});
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[0].startsWith(S(u"Внимание: карта ") + c.side + u' ')) << log[0].toStdString();
        EXPECT_EQ(ViewChildren(dest, c.view), c.children);
        EXPECT_EQ(MapViewIds(dest).size(), 4 + (c.addSubView ? 2 : 1));
        // Glued again, both maps now meet the layout: nothing more to say.
        log.clear();
        Write(kDest, ReadLines(source), {TEncoding::Utf16LE, true});
        merge.Glue(kDestEntries, {c.index, c.addSubView});
        EXPECT_EQ(log, QStringList());
    }
}

// The destination's own first and last lines do not matter to the gluing: they stay as they are.
// A destination whose line breaks are LF alone is glued as its lines give it: its views are
// found again in the CR LF text, not taken from where the run's index found them.
TEST_F(MapGlueTest, GluesADestinationWithOtherLineBreaks) {
    Write(kDest, kSource);
    QString text = JoinLines(kDest);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    WriteBytes(dest, EncodeText(text, kTemplateFormat, dest));
    QStringList log;
    logProc = [&log](const QString& line) { log << line; };
    merge.Glue(kDestEntries, {2, false});
    EXPECT_EQ(log, QStringList()) << "not written again: the map meets the layout";
    const QStringList expected = Inserted(kDest, 5, Replaced(kSource.mid(3, 5), S(u"S-ROOT"), S(u"D-ROOT")) + QStringList{QString()});
    EXPECT_EQ(FileText(dest), JoinLines(expected));
}

TEST_F(MapGlueTest, KeepsTheDestinationsOtherLinesAsTheyAre) {
    QStringList commented = kDest;
    commented.removeFirst();
    commented << S(u"<!-- экспорт -->");
    QStringList log;
    logProc = [&log](const QString& line) { log << line; };
    Write(commented, kSource);
    merge.Glue(kDestEntries, {1, true});
    EXPECT_EQ(log, QStringList());
    EXPECT_EQ(ReadLines(dest), Inserted(commented, 3, LinkLines(S(u"S-ROOT")) + kSource.mid(2, 7) + QStringList{QString()}));
}

// The key's first line is not the chosen view's start tag (an attribute that ends in "id"): the
// block would land in another view, so nothing is written.
TEST_F(MapGlueTest, RefusesWhenTheKeyIsNotTheChosenViewsTag) {
    QStringList dest = kDest;
    dest.insert(3, S(u"\t\t<Object type=\"T\" refid=\"V1\"/>"));
    Write(dest, kSource);
    for (const bool addSubView : {true, false}) {
        SCOPED_TRACE(addSubView);
        ExpectRefused(kDestEntries, {3, addSubView}, S(u"не начальный тег выбранного вида"));
    }
}

TEST_F(MapGlueTest, ListsTheViewsDepthFirst) {
    const QString id = S(u"0A1B2C3D-0000-4000-8000-00000000000F");
    const struct {
        const char* name;
        QStringList map;
        QList<TMapViewEntry> entries;
    } cases[] = {
        {"template",
         {S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"), S(u"<Configuration>"),
          S(u"\t<Container id=\"") + id + S(u"\" title=\"Безымянный\" backgroundColor=\"#ffcc00\">"),
          S(u"\t</Container>"), S(u"</Configuration>")},
         {{S(u"Безымянный"), S(u"Безымянный"), 1, id}}},
        {"nested", kDest, kDestEntries},
        {"three levels",
         {S(u"<Configuration>"), S(u"<Container id=\"r\" title=\"Р\">"),
          S(u"<Container id=\"a\" title=\"А\"><Container id=\"b\" title=\"Б\"><Container id=\"c\" title=\"В\"/>"),
          S(u"</Container></Container><Object type=\"t\"/><Container id=\"d\" title=\"Г\"/></Container>"),
          S(u"</Configuration>")},
         {{S(u"Р"), S(u"Р"), 1, S(u"r")},
          {S(u"Р : А"), S(u"А"), 1, S(u"a")},
          {S(u"Р : А : Б"), S(u"Б"), 2, S(u"b")},
          {S(u"Р : А : Б : В"), S(u"В"), 3, S(u"c")},
          {S(u"Р : Г"), S(u"Г"), 1, S(u"d")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines(dest, c.map);
        const QList<TMapViewEntry> entries = views.Load(ReadCheckedSettingsText(dest, TSettingsKind::Map), dest);
        ASSERT_EQ(entries.size(), c.entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Path, c.entries[i].Path);
            EXPECT_EQ(entries[i].Title, c.entries[i].Title);
            EXPECT_EQ(entries[i].Level, c.entries[i].Level);
            EXPECT_EQ(entries[i].ID, c.entries[i].ID);
        }
    }
}

TEST_F(MapGlueTest, LoadMapFailsOnAMapThatDoesNotLoad) {
    WriteLines(dest, {S(u"<Configuration>"), S(u"<Container id=\"r\">")});
    EXPECT_THROW(views.Load(ReadCheckedSettingsText(dest, TSettingsKind::Map), dest), EMergeError);
    WriteLines(dest, {S(u"<opcclient/>")});
    EXPECT_THROW(views.Load(ReadCheckedSettingsText(dest, TSettingsKind::Map), dest), EMergeError);
}

}  // namespace

// Per view of a glued map, its id and title; per link object, the title of the view its
// AttachedView leads to, keyed by the object's Label (the title it should lead to). A link that
// leads nowhere leads to "?".
struct TGluedLinks {
    QStringList Ids;
    QMap<QString, QString> TitleById;
    QList<QPair<QString, QString>> Links;  // Label, the title it leads to
};
TGluedLinks GluedLinks(const QString& fileName) {
    TGluedLinks g;
    const TXMLDocumentPtr doc = TXMLDocument::Load(fileName);
    const pugi::xml_node root = doc->Root("Configuration");
    for (const pugi::xpath_node& x : root.select_nodes("//Container")) {
        const pugi::xml_node n = x.node();
        g.Ids << QString::fromUtf8(n.attribute("id").value());
        g.TitleById.insert(g.Ids.constLast(), QString::fromUtf8(n.attribute("title").value()));
    }
    for (const pugi::xpath_node& x : root.select_nodes("//Object[AttachedView]")) {
        const QString target = QString::fromUtf8(x.node().child_value("AttachedView"));
        g.Links.append({QString::fromUtf8(x.node().child_value("Label")), g.TitleById.value(target, S(u"?"))});
    }
    return g;
}

// Views of the source whose ids the destination has get new ids, and the source's links follow
// them; without the link, the source root's id is replaced only as a whole id value (a root id
// "1" leaves the tags of server 10.0.0.5 alone).
TEST_F(MapGlueTest, GluedMapHoldsEveryViewIdOnceAndEveryLinkLeadsWhereItLedBefore) {
    const auto object = [](const char16_t* label, const QString& inner) {
        return QStringList{S(u"\t\t\t<Object type=\"X\">"), S(u"\t\t\t\t<Label>") + S(label) + S(u"</Label>"),
                           S(u"\t\t\t\t") + inner, S(u"\t\t\t</Object>")};
    };
    // Source: root and one nested view with ids the destination has, links between them all.
    const auto source = [&](const QString& rootID) {
        return QStringList{S(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"), S(u"<Configuration>"),
                           S(u"\t<Container id=\"") + rootID + S(u"\" title=\"Откуда\">")} +
               object(u"Откуда", S(u"<AttachedView>") + rootID + S(u"</AttachedView>")) +
               object(u"", S(u"<Tag>DA.[10.0.0.5{AB-1}].K1.T1</Tag>")) +
               QStringList{S(u"\t\t<Container id=\"V12\" title=\"Подвид\">")} +
               object(u"Подвид", S(u"<AttachedView>V12</AttachedView>")) +
               object(u"Другой", S(u"<AttachedView>S-2</AttachedView>")) +
               QStringList{S(u"\t\t</Container>"), S(u"\t\t<Container id=\"S-2\" title=\"Другой\">")} +
               object(u"Подвид", S(u"<AttachedView>V&#49;2</AttachedView>")) +
               object(u"Откуда", S(u"<AttachedView>") + rootID + S(u"</AttachedView>")) +
               QStringList{S(u"\t\t</Container>"), S(u"\t</Container>"), S(u"</Configuration>")};
    };
    const struct {
        const char* name;
        QString rootID;
        int index;
        bool addSubView;
        QStringList renumbered;  // the views named by the warnings
    } cases[] = {
        {"root and nested view taken, link", S(u"V1"), 0, true, {S(u"Откуда"), S(u"Откуда : Подвид")}},
        {"root and nested view taken, no link", S(u"V1"), 2, false, {S(u"Откуда : Подвид")}},
        {"root is the destination's root, link", S(u"D-ROOT"), 3, true, {S(u"Откуда"), S(u"Откуда : Подвид")}},
        {"short root id, no link", S(u"1"), 3, false, {S(u"Откуда : Подвид")}},
        {"short root id, link", S(u"1"), 1, true, {S(u"Откуда : Подвид")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(kDest, source(c.rootID));
        QStringList log;
        logProc = [&log](const QString& line) { log << line; };
        merge.Warnings.clear();
        merge.Glue(kDestEntries, {c.index, c.addSubView});

        const TGluedLinks glued = GluedLinks(dest);
        EXPECT_EQ(QSet<QString>(glued.Ids.begin(), glued.Ids.end()).size(), glued.Ids.size()) << glued.Ids.join(u' ').toStdString();
        for (const TMapViewEntry& view : kDestEntries)
            EXPECT_TRUE(glued.Ids.contains(view.ID)) << "the destination's views keep their ids";
        // Links back to the source root lead to the destination's root when the root is not glued.
        const QString rootTitle = c.addSubView ? S(u"Откуда") : S(u"Куда");
        for (const auto& [label, target] : glued.Links)
            EXPECT_EQ(target, label.isEmpty() ? S(u"Откуда") : label == S(u"Откуда") ? rootTitle : label)
                << label.toStdString();
        EXPECT_EQ(glued.Links.size(), 5 + (c.addSubView ? 1 : 0));
        EXPECT_TRUE(FileText(dest).contains(S(u"<Tag>DA.[10.0.0.5{AB-1}].K1.T1</Tag>")));

        QStringList named;
        for (const TWarning& w : std::as_const(merge.Warnings)) {
            EXPECT_EQ(w.Kind, S(u"viewIdTaken"));
            EXPECT_TRUE(log.contains(w.Text));
            EXPECT_EQ(w.Text, S(u"Внимание: вид %1 переносится с id %2, так как id %3 уже есть в [КУДА] (map.conf)")
                                  .arg(w.Subject, w.NewValue, w.Value));
            EXPECT_EQ(glued.TitleById.value(w.NewValue), w.Subject.section(S(u" : "), -1));
            named << w.Subject;
        }
        EXPECT_EQ(named, c.renumbered);
    }
}

// A link of the source never leads to another view than the one it led to in its own map: to
// an id no source view has (a view the optimisation removed) it leads nowhere, also where the
// destination has a view of that id; to an id two source views share, it follows the view that
// keeps the id, or the first of them when the destination has it.
TEST_F(MapGlueTest, SourceLinksLeadWhereTheyLedInTheSource) {
    const auto link = [](const char16_t* label, const char16_t* target) {
        return QStringList{S(u"\t\t\t<Object type=\"X\">"), S(u"\t\t\t\t<Label>") + S(label) + S(u"</Label>"),
                           S(u"\t\t\t\t<AttachedView>") + S(target) + S(u"</AttachedView>"), S(u"\t\t\t</Object>")};
    };
    // Source root "S-ROOT" with two views "Первый" and "Второй" of the id `twin`; the root links
    // to `twin` and to `gone`, which no source view has.
    const auto source = [&](const char16_t* twin, const char16_t* gone) {
        return QStringList{S(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"), S(u"<Configuration>"),
                           S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\">"),
                           S(u"\t\t<Container id=\"") + S(twin) + S(u"\" title=\"Первый\">")} +
               link(u"Первый", twin) + link(u"?", gone) +
               QStringList{S(u"\t\t</Container>"), S(u"\t\t<Container id=\"") + S(twin) + S(u"\" title=\"Второй\">"),
                           S(u"\t\t</Container>"), S(u"\t</Container>"), S(u"</Configuration>")};
    };
    const struct {
        const char* name;
        const char16_t* twin;
        const char16_t* gone;
        bool addSubView;
        QStringList kinds;  // of the warnings, in order
    } cases[] = {
        {"twins the destination lacks, dead link to a destination id", u"S1", u"V1", true,
         {S(u"viewIdTaken"), S(u"linkTargetTaken")}},
        {"twins the destination lacks, no link object", u"S1", u"V12", false, {S(u"viewIdTaken"), S(u"linkTargetTaken")}},
        {"twins the destination has, dead link nobody has", u"V1", u"GONE", true,
         {S(u"viewIdTaken"), S(u"viewIdTaken")}},
        {"twins the destination has, dead link to the destination's root", u"V12", u"D-ROOT", false,
         {S(u"viewIdTaken"), S(u"viewIdTaken"), S(u"linkTargetTaken")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(kDest, source(c.twin, c.gone));
        QStringList log;
        logProc = [&log](const QString& line) { log << line; };
        merge.Warnings.clear();
        merge.Glue(kDestEntries, {3, c.addSubView});

        const TGluedLinks glued = GluedLinks(dest);
        EXPECT_EQ(QSet<QString>(glued.Ids.begin(), glued.Ids.end()).size(), glued.Ids.size()) << glued.Ids.join(u' ').toStdString();
        ASSERT_EQ(glued.Links.size(), 2 + (c.addSubView ? 1 : 0));
        for (const auto& [label, target] : glued.Links)
            if (label != S(u""))
                EXPECT_EQ(target, label) << label.toStdString();
        QStringList kinds;
        for (const TWarning& w : std::as_const(merge.Warnings)) {
            kinds << w.Kind;
            EXPECT_TRUE(log.contains(w.Text));
            if (w.Kind == u"linkTargetTaken") {
                EXPECT_EQ(w.Value, S(c.gone));
                EXPECT_EQ(w.Subject, S(u"Откуда : Первый"));
                EXPECT_FALSE(glued.TitleById.contains(w.NewValue));
                EXPECT_TRUE(FileText(dest).contains(S(u"<AttachedView>") + w.NewValue + S(u"</AttachedView>")));
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        // The same inputs give the same bytes: a plan replays the gluing exactly.
        const QByteArray first = ReadBytes(dest);
        Write(kDest, source(c.twin, c.gone));
        merge.Glue(kDestEntries, {3, c.addSubView});
        EXPECT_EQ(ReadBytes(dest), first);
    }
}
