// The drawing of a view for the map dialog: what is read of each object, which objects the link of
// a new sub-view would lie over, and the drawings the view list hands out.

#include "documents/map.h"
#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/shown_path.h"
#include "map_merge/map_glue.h"
#include "map_merge/view_drawing.h"
#include "map_merge/view_list.h"
#include "test_support.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace testing_support;

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands at global scope and not in
// the unnamed namespace below. With it a failed EXPECT_EQ shows corner and size instead of the raw
// bytes of the struct.
void PrintTo(const TDrawRect& r, std::ostream* os) {
    *os << "{" << r.X << ", " << r.Y << ", " << r.Width << " x " << r.Height << "}";
}
void PrintTo(const TDrawPoint& p, std::ostream* os) {
    *os << "(" << p.X << ", " << p.Y << ")";
}

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The first "Container" of a map text, read through the same reader as the dialog's drawing.
struct TParsedView {
    pugi::xml_document Doc;
    TViewDrawing Drawing;
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a text that does
    // not parse is recorded as a failure and the reading goes on with whatever was parsed.
    explicit TParsedView(const QString& containerXml) {
        const QByteArray utf8 = containerXml.toUtf8();
        // The length is in bytes of UTF-8, not characters: a Cyrillic letter takes two. pugixml
        // copies the buffer, so utf8 may go out of scope while Doc lives on.
        EXPECT_TRUE(Doc.load_buffer(utf8.constData(), size_t(utf8.size())));
        Drawing = ReadViewDrawing(Doc.child("Container"), SubViewLinkDrawing());
    }
};

TEST(MapPreview, ReadsWhatTheFileHoldsOfEachObject) {
    // The nested Container and the Notification's own Brush can be mistaken for part of the outer
    // view and for the lamp's brush; a reader that searches all descendants would pick them up.
    const TParsedView view(S(uR"(<Container id="V" title="Насосная" backgroundColor="#d4d0c8">
        <Grid snap="8"/>
        <Object type="lamp">
            <Origin x="24" y="136"/>
            <Tag>DA.[localhost{X}].K1.Авария</Tag>
            <Rect x="16" y="128" Width="16" Height="16"/>
            <Label>Авария &amp; работа</Label>
            <Font color="#000080"><Height>-11</Height><Weight>700</Weight><FaceName>Tahoma</FaceName></Font>
            <Pen width="1" color="#000000"/>
            <Brush color="#ff0000"/>
            <Radius x="8" y="8"/>
            <Notification rows="2" cols="32"><Pen/><Brush color="#ffffe1"/></Notification>
        </Object>
        <Object type="line">
            <Pen width="4" color="#0000ff"/>
            <Points><Point x="120" y="90"/><Point x="180" y="90"/><Point x="180" y="40"/></Points>
        </Object>
        <Object type="link">
            <AttachedView> TARGET </AttachedView>
            <Rect x="8" y="8" Width="120" Height="28"/>
            <Pen width="2"/>
        </Object>
        <Object type="group">
            <Rect x="40" y="80" Width="96" Height="56"/>
            <Object type="inner"><Rect x="44" y="84" Width="16" Height="16"/></Object>
            <Object type="inner"><Rect x="200" y="300" Width="10" Height="10"/></Object>
        </Object>
        <Container id="NESTED" title="Вложенный">
            <Object type="never drawn"><Rect x="0" y="0" Width="5" Height="5"/></Object>
        </Container>
    </Container>)"));
    const TViewDrawing& d = view.Drawing;
    EXPECT_EQ(d.ID, S(u"V"));
    EXPECT_EQ(d.Title, S(u"Насосная"));
    EXPECT_EQ(d.BackgroundColor, S(u"#d4d0c8"));
    // The two inner objects are not counted here either, they belong to the group's own list. The
    // indexing below relies on the size, hence ASSERT.
    ASSERT_EQ(d.Objects.size(), 4) << "the view's own objects, not those of the view nested in it";

    const TDrawnObject& lamp = d.Objects[0];
    EXPECT_TRUE(lamp.HasRect);
    EXPECT_EQ(lamp.Rect, (TDrawRect{16, 128, 16, 16}));
    EXPECT_EQ(lamp.RadiusX, 8);
    EXPECT_TRUE(lamp.HasOrigin);
    EXPECT_EQ(lamp.Origin, (TDrawPoint{24, 136}));
    EXPECT_TRUE(lamp.HasPen);
    EXPECT_EQ(lamp.PenWidth, 1);
    EXPECT_EQ(lamp.PenColor, S(u"#000000"));
    EXPECT_TRUE(lamp.HasBrush);
    EXPECT_EQ(lamp.BrushColor, S(u"#ff0000")) << "the object's brush, not the notification's";
    EXPECT_EQ(lamp.Label, S(u"Авария & работа"));
    EXPECT_EQ(lamp.FontColor, S(u"#000080"));
    // The file's Height of -11 comes out without its sign.
    EXPECT_EQ(lamp.FontHeight, 11);
    EXPECT_TRUE(lamp.FontBold);
    EXPECT_EQ(lamp.FontFace, S(u"Tahoma"));
    EXPECT_TRUE(lamp.AttachedView.isEmpty());

    const TDrawnObject& line = d.Objects[1];
    EXPECT_FALSE(line.HasRect);
    EXPECT_EQ(line.Points, (QList<TDrawPoint>{{120, 90}, {180, 90}, {180, 40}}));
    EXPECT_EQ(line.PenWidth, 4);
    // Both end points belong to the bounds: x 120..180 is 180 - 120 + 1 = 61 wide and y 40..90 is
    // 51 high. The pen's width of 4 adds nothing.
    EXPECT_EQ(line.Bounds, (TDrawRect{120, 40, 61, 51}));

    const TDrawnObject& link = d.Objects[2];
    EXPECT_EQ(link.AttachedView, S(u"TARGET"));
    EXPECT_TRUE(link.PenColor.isEmpty());
    EXPECT_FALSE(link.HasBrush);

    const TDrawnObject& group = d.Objects[3];
    EXPECT_FALSE(group.HasPen);
    ASSERT_EQ(group.Objects.size(), 2);
    EXPECT_EQ(group.Objects[0].Rect, (TDrawRect{44, 84, 16, 16}));
    // The group's own Rect covers x 40..135 and y 80..135. The second nested object ends at x 209
    // and y 309, so the width is 210 - 40 = 170 and the height 310 - 80 = 230.
    EXPECT_EQ(group.Bounds, (TDrawRect{40, 80, 170, 230})) << "nested objects widen their group";
    // The flag follows the widened bounds: the group's own Rect ends at y 135, above the link's
    // first row 192, and neither nested object shares a unit with the link, but the bounds reach
    // down to y 309.
    EXPECT_TRUE(group.UnderSubViewLink) << "a nested object lies under the link's place";
    EXPECT_EQ(d.CoveredBySubViewLink, 1) << "a group counts once";

    // The drawing must hold the view's corner, every object and the link's place.
    EXPECT_EQ(d.Extent, (TDrawRect{0, 0, 240, 310}));
}

TEST(MapPreview, TheDrawnLinkIsTheObjectTheGluingInserts) {
    const TDrawnObject& link = SubViewLinkDrawing();
    EXPECT_TRUE(link.HasRect);
    // The covered cases and the extents in this suite are worked out from these numbers: 32 + 208
    // = 240 and 192 + 96 = 288. Moving the link means redoing them.
    EXPECT_EQ(link.Rect, (TDrawRect{32, 192, 208, 96}));
    EXPECT_EQ(link.Bounds, link.Rect);
    EXPECT_EQ(link.PenWidth, 2);
    EXPECT_EQ(link.BrushColor, S(u"#e0e0e0"));
}

// Which objects the link at x 32..239, y 192..287 lies over: they must share a unit with it.
TEST(MapPreview, CountsTheObjectsUnderTheSubViewLink) {
    struct TCase {
        const char* Name;
        const char16_t* Object;
        bool Covered;
    };
    // A rectangle ends at x + Width - 1, so one of width 32 at x 0 ends at 31 and misses the link.
    // The corner case shares exactly one unit, (32, 192), as 20 + 13 - 1 = 32 and 180 + 13 - 1 =
    // 192. A negative size runs back from the corner: 60 - 40 gives x 20..59. An anchor counts as
    // one unit, a level line as one unit high. A size that cannot be read or is zero leaves no
    // rectangle, though its corner (100, 200) lies inside the link.
    const TCase cases[] = {
        {"inside", uR"(<Rect x="100" y="200" Width="10" Height="10"/>)", true},
        {"over a corner", uR"(<Rect x="20" y="180" Width="13" Height="13"/>)", true},
        {"holding it whole", uR"(<Rect x="0" y="0" Width="800" Height="600"/>)", true},
        {"ending where it begins (above)", uR"(<Rect x="16" y="176" Width="300" Height="16"/>)", false},
        {"ending where it begins (left)", uR"(<Rect x="0" y="200" Width="32" Height="10"/>)", false},
        {"beginning where it ends (right)", uR"(<Rect x="240" y="200" Width="30" Height="10"/>)", false},
        {"beginning where it ends (below)", uR"(<Rect x="40" y="288" Width="30" Height="10"/>)", false},
        {"given from its other corner", uR"(<Rect x="60" y="220" Width="-40" Height="-40"/>)", true},
        {"a straight line across it", uR"(<Points><Point x="0" y="250"/><Point x="500" y="250"/></Points>)", true},
        {"a line beside it", uR"(<Points><Point x="0" y="100"/><Point x="500" y="100"/></Points>)", false},
        {"an anchor inside it", uR"(<Origin x="239" y="287"/>)", true},
        {"an anchor just outside", uR"(<Origin x="240" y="287"/>)", false},
        {"nothing to draw", uR"(<Label>Только текст</Label>)", false},
        {"a size that is no number", uR"(<Rect x="100" y="200" Width="1e3" Height="10"/>)", false},
        {"a size beyond 32 bits", uR"(<Rect x="100" y="200" Width="4294967296" Height="10"/>)", false},
        {"no width", uR"(<Rect x="100" y="200" Width="0" Height="10"/>)", false},
        {"blanks around numbers", uR"(<Rect x=" 100 " y="+200" Width="10" Height="10"/>)", true},
    };
    QString objects;
    int expected = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TParsedView alone(S(u"<Container id=\"V\"><Object>") + S(c.Object) + S(u"</Object></Container>"));
        // An object with nothing to draw still takes its place in the list; it just covers
        // nothing.
        ASSERT_EQ(alone.Drawing.Objects.size(), 1);
        EXPECT_EQ(alone.Drawing.Objects[0].UnderSubViewLink, c.Covered);
        EXPECT_EQ(alone.Drawing.CoveredBySubViewLink, c.Covered ? 1 : 0);
        objects += S(u"<Object>") + S(c.Object) + S(u"</Object>");
        expected += c.Covered ? 1 : 0;
    }
    // All 17 objects in one view: the counter must add up the seven covered ones, where a view of
    // one object could only show 0 or 1.
    const TParsedView all(S(u"<Container id=\"V\">") + objects + S(u"</Container>"));
    EXPECT_EQ(all.Drawing.CoveredBySubViewLink, expected);

    const TParsedView empty(S(u"<Container id=\"V\" title=\"Пустой\"/>"));
    EXPECT_EQ(empty.Drawing.CoveredBySubViewLink, 0);
    EXPECT_EQ(empty.Drawing.Extent, (TDrawRect{0, 0, 240, 288})) << "the corner and the link's place";
}

// The view list hands out the drawing of each listed view, before and after the gluing.
class MapPreviewRunTest : public ::testing::Test {
protected:
    // Declared first: members are initialised in order of declaration, and dest and source call
    // root.Path.
    TTempRoot root;
    QString dest = root.Path(QStringLiteral("map.conf"));
    QString source = root.Path(QStringLiteral("map.tmp"));
    TViewList views;

    // Reads both files from disk again, not the text kept in views. Entries must come from a
    // LoadViews of the same dest, since Choice picks among them by index.
    void Glue(const QList<TMapViewEntry>& Entries, const TMapViewChoice& Choice) {
        TSettingsText destText = TSettingsText::Read(dest);
        TSettingsText sourceText = TSettingsText::Read(source);
        TMapGlue(dest, source, {}, destText, sourceText).Glue(Entries, Choice);
    }
    QList<TMapViewEntry> LoadViews() { return views.Load(ReadCheckedSettingsText(dest, TSettingsKind::Map), dest); }

    void SetUp() override {
        // Listed depth first, parents before children: D-ROOT 0, A 1, A-1 2, B 3. The root's
        // object at (100, 200) is inside the link's place; B's begins at x 300, right of the
        // link's last column 239.
        WriteLines(dest, {
            S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
            S(u"<Configuration>"),
            S(u"\t<Container id=\"D-ROOT\" title=\"Куда\" backgroundColor=\"#ffcc00\">"),
            S(u"\t\t<Object type=\"t\"><Rect x=\"100\" y=\"200\" Width=\"10\" Height=\"10\"/></Object>"),
            S(u"\t\t<Container id=\"A\" title=\"Первый\" backgroundColor=\"#d4d0c8\">"),
            S(u"\t\t\t<Container id=\"A-1\" title=\"Глубокий\">"),
            S(u"\t\t\t</Container>"),
            S(u"\t\t</Container>"),
            S(u"\t\t<Container id=\"B\" title=\"Второй\">"),
            S(u"\t\t\t<Object type=\"t\"><Rect x=\"300\" y=\"10\" Width=\"10\" Height=\"10\"/></Object>"),
            S(u"\t\t</Container>"),
            S(u"\t</Container>"),
            S(u"</Configuration>"),
        });
        WriteLines(source, {
            S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
            S(u"<Configuration>"),
            S(u"\t<Container id=\"S-ROOT\" title=\"Откуда\">"),
            S(u"\t</Container>"),
            S(u"</Configuration>"),
        });
    }
};

TEST_F(MapPreviewRunTest, EachEntryGetsTheDrawingOfItsView) {
    const QList<TMapViewEntry> entries = LoadViews();
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(views.Drawing(i).ID, entries[i].ID) << i;
    EXPECT_EQ(views.Drawing(0).CoveredBySubViewLink, 1);
    EXPECT_EQ(views.Drawing(3).CoveredBySubViewLink, 0);
    EXPECT_EQ(views.Drawing(1).BackgroundColor, S(u"#d4d0c8"));
    // One before the first and one past the last: each must yield a drawing with an error text,
    // not an out-of-range read.
    for (const int outside : {-1, 4})
        EXPECT_FALSE(views.Drawing(outside).Error.isEmpty()) << outside;
}

TEST_F(MapPreviewRunTest, AfterTheGluingTheChosenViewShowsTheLinkWhereTheDrawingPutIt) {
    const QList<TMapViewEntry> entries = LoadViews();
    const TViewDrawing before = views.Drawing(3);
    Glue(entries, {3, true});
    // The glued file, listed anew.
    LoadViews();
    // Index 3 must still mean B, which holds only if the glued view is not listed ahead of it.
    const TViewDrawing after = views.Drawing(3);
    ASSERT_TRUE(after.Error.isEmpty()) << after.Error.toStdString();
    ASSERT_EQ(after.Objects.size(), before.Objects.size() + 1);
    const TDrawnObject& inserted = after.Objects[0];
    EXPECT_EQ(inserted.AttachedView, S(u"S-ROOT"));
    // Ties the drawn link to the real one: a change to the inserted object's place, pen width or
    // brush without the same change in the drawing's link fails here.
    EXPECT_EQ(inserted.Bounds, before.SubViewLink.Bounds);
    EXPECT_EQ(inserted.PenWidth, before.SubViewLink.PenWidth);
    EXPECT_EQ(inserted.BrushColor, before.SubViewLink.BrushColor);
}

TEST_F(MapPreviewRunTest, TheDrawingsComeFromTheTextTheListWasMadeOf) {
    const QList<TMapViewEntry> entries = LoadViews();
    // The run holds the map's text: a drawing needs no file, and shows the views that were listed.
    ASSERT_TRUE(QFile::remove(dest));
    for (int i = 0; i < entries.size(); ++i) {
        const TViewDrawing drawing = views.Drawing(i);
        EXPECT_TRUE(drawing.Error.isEmpty()) << drawing.Error.toStdString();
        EXPECT_EQ(drawing.ID, entries[i].ID) << i;
    }
}

// The list is read off the map's text, without its tree: it must be the one the document gives.
QStringList DocumentList(const QString& file) {
    QStringList list;
    const map::TXMLContainerType root = LoadMapDocument(file).Container();
    // Added before the null check: a map without a root view still gives one line, and the view
    // list must show the same single entry.
    list << root.title() + u'|' + QString::number(1) + u'|' + root.id();
    if (root.IsNull())
        return list;
    const std::function<void(const map::TXMLContainerType&, const QString&, int)> walk =
        [&](const map::TXMLContainerType& view, const QString& path, int level) {
            for (const map::TXMLContainerType sub : view.Container()) {
                list << path + S(u" : ") + sub.title() + u'|' + QString::number(level) + u'|' + sub.id();
                walk(sub, path + S(u" : ") + sub.title(), level + 1);
            }
        };
    // The root's children start at level 1, the same as the root. With Куда, Первый and Глубокий
    // nested in that order, the lines carry Куда at 1, Куда : Первый at 1 and Куда : Первый :
    // Глубокий at 2.
    walk(root, root.title(), 1);
    return list;
}

TEST(ViewList, ReadsTheViewsOffTheTextAsTheDocumentReadsThem) {
    const QString head = S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<Configuration>\r\n");
    const QString tail = S(u"</Configuration>\r\n");
    // In the first case &#65; must come out as A, and R, A, B and B1 make four. The look-alikes
    // are a Container in a comment, in CDATA and inside an Object, the longer name Containers, and
    // a > within an attribute value, which must not end the tag; R and A remain.
    const struct {
        const char* name;
        QString text;
        // Stated apart from the comparison, so two readers that both miss a view do not pass by
        // agreeing.
        int views;
    } cases[] = {
        {"references, quotes and line breaks in titles",
         head + S(u"<Container title='К&amp;&#1041;\t\r\nx' id=\"R\"><Container id=\"&#65;\" title=\"a\r\nb\"/>"
                  "<Container title=\"&lt;&quot;&gt;\" id='B'><Container id=\"B1\"/></Container></Container>") + tail,
         4},
        {"no title, an empty id",
         head + S(u"<Container id=\"R\"><Container/><Container id=\"\" title=\"\"></Container></Container>") + tail, 3},
        {"look-alikes that are no views",
         head + S(u"<Container id=\"R\"><!-- <Container id=\"c\"> --><Object><Container id=\"o\"/></Object>"
                  "<Object><Label><![CDATA[<Container id=\"d\">]]></Label></Object><Containers id=\"s\"/>"
                  "<Container id=\"A\" note=\"Container>\"/></Container>") + tail,
         2},
        {"a second root view is not listed",
         head + S(u"<Container id=\"R\"><Container id=\"A\"/></Container><Container id=\"Q\"/>") + tail, 2},
        {"no root view", head + S(u"<Other/>") + tail, 1},
    };
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines(file, {c.text});
        TViewList views;
        const QList<TMapViewEntry> entries = views.Load(ReadCheckedSettingsText(file, TSettingsKind::Map), file);
        QStringList listed;
        for (const TMapViewEntry& entry : entries)
            listed << entry.Path + u'|' + QString::number(entry.Level) + u'|' + entry.ID;
        EXPECT_EQ(listed, DocumentList(file));
        EXPECT_EQ(entries.size(), c.views);
        // Title is not part of the compared line, so it is checked against the tail of the path.
        // Entry 0, the root, is left out.
        for (qsizetype i = 1; i < entries.size(); ++i)
            EXPECT_TRUE(entries[i].Path.endsWith(entries[i].Title)) << i;
    }
}

TEST(ViewList, RefusesAMapThatDoesNotLoadNamingIt) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    // 300 views nested inside R: the text is well-formed, so what refuses it has to be its depth.
    const QString deep = S(u"<Configuration><Container id=\"R\">") + S(u"<Container>").repeated(300) +
                         S(u"</Container>").repeated(300) + S(u"</Container></Configuration>");
    for (const QString& text : {S(u"<Configuration><Container id=\"R\"></Configuration>"), deep,
                                S(u"<Map><Container id=\"R\"/></Map>")}) {
        WriteLines(file, {text});
        // Unchecked, the text goes straight to Load, which must refuse the deep map by itself and
        // not lean on ReadCheckedSettingsText.
        for (const bool checked : {true, false}) {
            if (!checked && text != deep)
                continue;  // a text that passed the check is well-formed, with its root
            TViewList views;
            try {
                views.Load(checked ? ReadCheckedSettingsText(file, TSettingsKind::Map) : TSettingsText::Read(file), file);
                ADD_FAILURE() << text.left(60).toStdString();
            } catch (const EMergeError& e) {
                EXPECT_TRUE(e.Message().contains(ShownFileName(file))) << e.Message().toStdString();
            }
        }
    }
}

}  // namespace
