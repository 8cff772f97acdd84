// What the desktop program offers beyond the run itself: the drawing of the view in the map
// dialog, saving the protocol, Enter in the root box, the wait cursor, the starting root and the icon.

#include "documents/map_drawing.h"
#include "documents/settings_files.h"
#include "gui/app_icon.h"
#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/map_preview.h"
#include "gui/server_dialog.h"
#include "gui_test_helpers.h"
#include "map_merge/view_list.h"
#include "test_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace gui_testing;
using testing_support::TTempRoot;

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// ---- The drawing in the map dialog ----

// A root view with one object where the link of a new sub-view goes, a view below it with its
// objects elsewhere, and an empty one.
const QStringList kDestMap = {
    S(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
    S(u"<Configuration>"),
    S(u"\t<Container id=\"ROOT\" title=\"Главный\" backgroundColor=\"#ffcc00\">"),
    S(u"\t\t<Object type=\"t\"><Rect x=\"200\" y=\"270\" Width=\"60\" Height=\"40\"/><Brush color=\"#00ff00\"/></Object>"),
    S(u"\t\t<Object type=\"t\"><Rect x=\"16\" y=\"8\" Width=\"400\" Height=\"32\"/><Label>Главный</Label></Object>"),
    S(u"\t\t<Container id=\"PUMPS\" title=\"Насосная\" backgroundColor=\"#d4d0c8\">"),
    S(u"\t\t\t<Object type=\"t\"><Rect x=\"300\" y=\"20\" Width=\"100\" Height=\"50\"/><Pen width=\"2\" color=\"#000000\"/></Object>"),
    S(u"\t\t\t<Object type=\"t\"><Points><Point x=\"300\" y=\"100\"/><Point x=\"500\" y=\"100\"/></Points></Object>"),
    S(u"\t\t</Container>"),
    S(u"\t\t<Container id=\"EMPTY\" title=\"Пустой\" backgroundColor=\"#ffffff\">"),
    S(u"\t\t</Container>"),
    S(u"\t</Container>"),
    S(u"</Configuration>"),
};

// The fill of the new link's rectangle over a background, as the painter blends it.
QColor Blended(const QColor& fill, const QColor& background) {
    const qreal a = fill.alphaF();
    return QColor::fromRgbF(fill.redF() * a + background.redF() * (1 - a), fill.greenF() * a + background.greenF() * (1 - a),
                            fill.blueF() * a + background.blueF() * (1 - a));
}

bool Near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

std::string Describe(const QColor& c) {
    return c.name().toStdString();
}

class MapPreviewTest : public ::testing::Test {
protected:
    QWidget Owner;
    TTempRoot root;
    TViewList views;
    QList<TMapViewEntry> entries;

    void SetUp() override {
        const QString map = root.Path(QStringLiteral("map.conf"));
        testing_support::WriteLines(map, kDestMap);
        entries = views.Load(ReadCheckedSettingsText(map, TSettingsKind::Map), map);
        ASSERT_EQ(entries.size(), 3);
    }
    bool Show(TMapViewChoice& choice) {
        TMapDialog dialog(&Owner);
        return dialog.Execute(entries, choice, [](const TMapViewChoice&) { return QString(); },
                              [this](int index) { return views.Drawing(index); });
    }
};

// What the person sees at one spot of the link's place, inside its rectangle but off its caption.
struct TSeen {
    QString ViewID;
    QString Overlap;
    QRectF LinkArea;
    QColor InLink;      // a quarter in from the link's left, near its bottom
    QColor LeftOfLink;  // just left of the link's place
    bool InsideWidget = false;  // whether the link's place is in sight
};

TSeen Look(TMapDialog* dialog) {
    auto* preview = Child<TMapPreview>(dialog, "previewArea");
    TSeen seen;
    seen.ViewID = preview->Drawing().ID;
    seen.Overlap = Child<QLabel>(dialog, "overlapLabel")->text();
    // Where the link goes, in the widget, whether or not it is drawn now.
    const QRectF place = preview->ViewTransform().mapRect(QRectF(32, 192, 208, 96));
    seen.LinkArea = preview->SubViewLinkArea();
    const QImage image = preview->grab().toImage();
    seen.InsideWidget = preview->rect().adjusted(4, 4, -4, -4).contains(place.toAlignedRect());
    seen.InLink = image.pixelColor(QPointF(place.left() + place.width() / 4, place.bottom() - 4).toPoint());
    seen.LeftOfLink = image.pixelColor(QPointF(place.left() - 3, place.bottom() - 4).toPoint());
    return seen;
}

TEST_F(MapPreviewTest, DrawsTheSelectedViewWithTheNewLinkAndSaysWhatItCovers) {
    TMapViewChoice choice;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        QTreeWidget* list = Child<QTreeWidget>(shown, "viewList");
        QCheckBox* subView = Child<QCheckBox>(shown, "addSubViewCheck");
        auto* preview = Child<TMapPreview>(shown, "previewArea");
        EXPECT_TRUE(preview->isVisible());
        EXPECT_GT(preview->width(), list->width() / 2) << "the drawing has room beside the list";

        struct TCase {
            int Row;
            bool Ticked;
            const char* ID;
            QString Overlap;
            QColor Background;
        };
        const TCase cases[] = {
            {0, true, "ROOT", S(u"Ссылка на подвид закроет 1 объект этого вида"), QColor(0xff, 0xcc, 0x00)},
            {1, true, "PUMPS", QString(), QColor(0xd4, 0xd0, 0xc8)},
            {2, true, "EMPTY", QString(), QColor(0xff, 0xff, 0xff)},
            {0, false, "ROOT", QString(), QColor(0xff, 0xcc, 0x00)},
            {1, false, "PUMPS", QString(), QColor(0xd4, 0xd0, 0xc8)},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.ID) + (c.Ticked ? " ticked" : " not ticked"));
            if (subView->isChecked() != c.Ticked)
                subView->click();
            SelectEntry(list, c.Row);
            const TSeen seen = Look(shown);
            EXPECT_EQ(seen.ViewID, QString::fromLatin1(c.ID)) << "the drawing follows the selection at once";
            EXPECT_EQ(seen.Overlap, c.Overlap);
            if (seen.InsideWidget)
                EXPECT_TRUE(Near(seen.LeftOfLink, c.Background)) << Describe(seen.LeftOfLink);
            if (c.Ticked) {
                EXPECT_TRUE(seen.InsideWidget);
                EXPECT_FALSE(seen.LinkArea.isEmpty());
                EXPECT_TRUE(preview->rect().contains(seen.LinkArea.toAlignedRect()));
                const QColor expected = Blended(TMapPreview::SubViewLinkFill(), c.Background);
                EXPECT_TRUE(Near(seen.InLink, expected)) << Describe(seen.InLink) << " instead of " << Describe(expected);
            } else {
                EXPECT_TRUE(seen.LinkArea.isEmpty());
                // Without the link only the view's own objects are fitted; its place may lie outside.
                if (seen.InsideWidget)
                    EXPECT_TRUE(Near(seen.InLink, c.Background)) << Describe(seen.InLink);
            }
        }

        // The drawing follows the window's size and keeps its proportions.
        subView->setChecked(true);
        SelectEntry(list, 2);
        const QRectF before = Look(shown).LinkArea;
        shown->resize(shown->width() + 300, shown->height() + 200);
        QApplication::processEvents();
        const QRectF after = Look(shown).LinkArea;
        EXPECT_GT(after.width(), before.width() * 1.2);
        EXPECT_NEAR(after.width() / after.height(), 208.0 / 96.0, 0.02);

        AnswerMessageBox(QMessageBox::Yes);
        QTest::keyClick(list, Qt::Key_Escape);  // Escape is still "Прервать"
    });
    EXPECT_FALSE(Show(choice));
}

// The drawing fits what the view draws, not its whole canvas; the wheel zooms at the cursor,
// a drag moves the drawing, Ctrl+0 fits it again.
TEST_F(MapPreviewTest, FitsTheContentAndZoomsAndPans) {
    TMapViewChoice choice;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        QTreeWidget* list = Child<QTreeWidget>(shown, "viewList");
        auto* preview = Child<TMapPreview>(shown, "previewArea");
        Child<QCheckBox>(shown, "addSubViewCheck")->setChecked(false);
        SelectEntry(list, 1);  // Насосная: its objects lie between x 300 and 500, far from the corner
        const QRectF box = preview->ViewTransform().mapRect(QRectF(300, 20, 100, 50));
        const QRectF line = preview->ViewTransform().mapRect(QRectF(300, 20, 200, 80));
        EXPECT_GT(line.width(), preview->width() * 0.8) << "the objects fill the drawing";
        EXPECT_TRUE(preview->rect().contains(line.toAlignedRect()));

        const QPointF at = box.center();
        QWheelEvent wheel(at, preview->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &wheel);
        const QRectF zoomed = preview->ViewTransform().mapRect(QRectF(300, 20, 100, 50));
        EXPECT_NEAR(zoomed.width() / box.width(), 1.5625, 0.01) << "two notches in";
        EXPECT_NEAR(zoomed.center().x(), at.x(), 1) << "the point under the cursor stays";
        EXPECT_NEAR(zoomed.center().y(), at.y(), 1);

        QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 80), preview->mapToGlobal(QPointF(130, 80)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &move);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(130, 80));
        const QRectF dragged = preview->ViewTransform().mapRect(QRectF(300, 20, 100, 50));
        EXPECT_NEAR(dragged.left() - zoomed.left(), 30, 1);
        EXPECT_NEAR(dragged.top() - zoomed.top(), -20, 1);

        QTest::keyClick(list, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(preview->ViewTransform().mapRect(QRectF(300, 20, 100, 50)), box) << "Ctrl+0 fits it again";
        LeaveWithout(shown, TWayOut::EscapeKey);
    });
    EXPECT_FALSE(Show(choice));
}

// A value's label laid out for Tahoma is drawn whole in whatever font this machine has: narrowed
// to its box, measured with the font that is drawn, rather than cut off at the box's edge.
TEST(MapPreviewLabel, IsNarrowedToItsBoxInTheFontThereIs) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine's font engine does not narrow a font by its stretch";
    TDrawnObject value;
    value.Label = QStringLiteral("Т обратной");
    value.FontFace = QStringLiteral("Tahoma");
    value.FontHeight = 12;
    value.FontBold = true;
    const qreal natural = QFontMetricsF(TMapPreview::LabelFont(value)).horizontalAdvance(value.Label);
    ASSERT_GT(natural, 0);
    for (const qreal box : {natural * 0.7, natural * 0.9, natural + 10}) {
        SCOPED_TRACE(box);
        const QFont font = TMapPreview::LabelFont(value, box);
        EXPECT_EQ(font.pixelSize(), 12) << "the height stays";
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(value.Label), box + 0.5);
        EXPECT_GT(QFontMetricsF(font).horizontalAdvance(value.Label), qMin(box, natural) * 0.9) << "no narrower than needed";
    }
}

TEST_F(MapPreviewTest, AViewThatCannotBeReadIsSaidInTheDrawing) {
    TMapViewChoice choice;
    TMapDialog dialog(&Owner);
    OnModal<TMapDialog>([](TMapDialog* shown) {
        auto* preview = Child<TMapPreview>(shown, "previewArea");
        EXPECT_EQ(preview->Drawing().Error, S(u"Файл карты не читается"));
        EXPECT_TRUE(preview->SubViewLinkArea().isEmpty());
        EXPECT_TRUE(Child<QLabel>(shown, "overlapLabel")->text().isEmpty());
        LeaveWithout(shown, TWayOut::AbortButton);
    });
    TViewDrawing broken;
    broken.Error = S(u"Файл карты не читается");
    EXPECT_FALSE(dialog.Execute(entries, choice, [](const TMapViewChoice&) { return QString(); },
                                [broken](int) { return broken; }));
}

TEST(MapPreviewText, TheOverlapLineCountsInRussian) {
    const std::pair<int, const char16_t*> cases[] = {
        {0, u""},
        {1, u"Ссылка на подвид закроет 1 объект этого вида"},
        {2, u"Ссылка на подвид закроет 2 объекта этого вида"},
        {4, u"Ссылка на подвид закроет 4 объекта этого вида"},
        {5, u"Ссылка на подвид закроет 5 объектов этого вида"},
        {11, u"Ссылка на подвид закроет 11 объектов этого вида"},
        {12, u"Ссылка на подвид закроет 12 объектов этого вида"},
        {21, u"Ссылка на подвид закроет 21 объект этого вида"},
        {22, u"Ссылка на подвид закроет 22 объекта этого вида"},
        {111, u"Ссылка на подвид закроет 111 объектов этого вида"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TMapDialog::OverlapText(count), S(text)) << count;
}

// ---- The main window ----

// The main window with its dialogs, and a documents folder of its own, so that where the window
// starts does not depend on the machine.
class DesktopWindowTest : public ::testing::Test {
protected:
    TTempRoot home;
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    QString documents = home.Path(QStringLiteral("Документы"));

    DesktopWindowTest() {
        QDir().mkpath(home.Path(QStringLiteral("config")));
        testing_support::WriteBytes(home.Path(QStringLiteral("config/user-dirs.dirs")),
                                    (QStringLiteral("XDG_DOCUMENTS_DIR=\"") + documents + QStringLiteral("\"\n")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.Path(QStringLiteral("config")).toUtf8());
        {
            const TFreeDesktopLookups documentsFolder;  // the window looks it up as it starts
            Window = std::make_unique<TMainWindow>();
        }
        Window->SetDialogs(new TControllerDialog(Window.get()), new TServerDialog(Window.get()), new TMapDialog(Window.get()));
    }
    ~DesktopWindowTest() override {
        Window.reset();
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    QLineEdit* Root() { return Child<QLineEdit>(Window.get(), "rootEdit"); }
    QPlainTextEdit* ProtocolBox() { return Child<QPlainTextEdit>(Window.get(), "protocolView"); }
    QStringList Protocol() { return ProtocolBox()->toPlainText().split(u'\n'); }

    // What a run through the window ended with: its protocol (the root written "<root>/"), the plan
    // saved from it and the files of its result.
    struct TRunEnd {
        QStringList Protocol;
        QByteArray Plan;
        QMap<QString, QByteArray> Result;
    };
    TRunEnd RunEnd(const TTempRoot& temp);
    // A run that went back ends as one answered straight through: the same protocol, plan and files.
    static void ExpectSameEnd(const TRunEnd& back, const TRunEnd& straight) {
        EXPECT_EQ(back.Protocol.join(u'\n').toStdString(), straight.Protocol.join(u'\n').toStdString());
        EXPECT_FALSE(back.Plan.isEmpty());
        EXPECT_EQ(back.Plan, straight.Plan);
        ASSERT_FALSE(straight.Result.isEmpty());
        EXPECT_EQ(back.Result.keys(), straight.Result.keys());
        for (auto it = straight.Result.cbegin(); it != straight.Result.cend(); ++it)
            EXPECT_TRUE(back.Result.value(it.key()) == it.value()) << it.key().toStdString();
    }

    std::unique_ptr<TMainWindow> Window;
};

TEST(InitialRoot, IsBesideTheProgramOrElseInTheDocuments) {
    TTempRoot temp;
    const QString program = temp.Path(QStringLiteral("bin"));
    const QString documents = temp.Path(QStringLiteral("Документы"));
    QDir().mkpath(program);
    const QString beside = QDir::toNativeSeparators(program + QStringLiteral("/Настройки/"));
    const QString inDocuments = QDir::toNativeSeparators(documents + QStringLiteral("/Настройки/"));

    EXPECT_EQ(InitialSettingsRoot(program, documents), inDocuments) << "nothing beside the program";
    EXPECT_EQ(InitialSettingsRoot(program, QString()), beside) << "no documents folder known";
    testing_support::WriteBytes(program + QStringLiteral("/Настройки"), "a file, not a folder");
    EXPECT_EQ(InitialSettingsRoot(program, documents), inDocuments) << "a file by that name";
    QFile::remove(program + QStringLiteral("/Настройки"));
    QDir().mkpath(program + QStringLiteral("/Настройки"));
    EXPECT_EQ(InitialSettingsRoot(program, documents), beside) << "the folder beside the program";
}

TEST_F(DesktopWindowTest, AnInstalledProgramStartsInTheDocumentsFolder) {
    // Like an installed program, the tests have no "Настройки" beside them.
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Настройки")));
#ifdef Q_OS_WIN
    // Windows tells its documents folder itself.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    const QString folder = documents;
#endif
    EXPECT_EQ(Root()->text(), QDir::toNativeSeparators(folder + QStringLiteral("/Настройки/")));
}

TEST_F(DesktopWindowTest, EnterAnywhereInTheWindowStartsTheRun) {
    EXPECT_TRUE(Child<QPushButton>(Window.get(), "runButton")->isDefault());
    TTempRoot temp;
    QDir().mkpath(temp.Path(QStringLiteral("Куда/Scada/Settings")));
    Root()->setText(temp.Root());
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // The root box, the folder button after a pick, a check box, the protocol itself.
    for (const char* name : {"rootEdit", "chooseRootButton", "optimizeMapCheck", "emptyDestinationCheck", "protocolView"}) {
        auto* target = Child<QWidget>(Window.get(), name);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Enter ? " Enter" : " Return"));
            ProtocolBox()->setPlainText(QStringLiteral("прежний протокол"));
            target->setFocus();
            QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(Protocol().value(0), S(u"Проверка настроек..."));
            EXPECT_EQ(Protocol().value(2), S(u"Завершено с ошибкой"));
            EXPECT_EQ(Protocol().size(), 3) << "one run, not two";
        }
    }
    // A tick box stays as it was: Enter is not Space.
    EXPECT_TRUE(Child<QCheckBox>(Window.get(), "optimizeMapCheck")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(Window.get(), "emptyDestinationCheck")->isChecked());
}

TEST(FolderDialogStart, IsTheNearestFolderThatExists) {
    TTempRoot temp;
    const QString base = QDir::cleanPath(temp.Root());
    QDir().mkpath(base + QStringLiteral("/Объект/Настройки"));
    EXPECT_EQ(NearestExistingFolder(base + QStringLiteral("/Объект/Настройки/")), base + QStringLiteral("/Объект/Настройки"));
    EXPECT_EQ(NearestExistingFolder(QDir::toNativeSeparators(base + QStringLiteral("/Объект/Новые/Настройки/"))),
              base + QStringLiteral("/Объект"));
    EXPECT_EQ(NearestExistingFolder(QString()), QDir::currentPath());
}

TEST_F(DesktopWindowTest, TheFolderDialogStartsFromTheNearestExistingFolder) {
    TTempRoot temp;
    QDir().mkpath(temp.Path(QStringLiteral("Объект")));
    Root()->setText(QDir::toNativeSeparators(temp.Path(QStringLiteral("Объект/Настройки"))));
    QString started;
    OnModal<QFileDialog>([&started](QFileDialog* dialog) {
        started = dialog->directory().absolutePath();
        dialog->reject();
    });
    Child<QPushButton>(Window.get(), "chooseRootButton")->click();
    EXPECT_EQ(QDir::cleanPath(started), QDir::cleanPath(temp.Path(QStringLiteral("Объект"))));
}

// Chooses fileName in the next file dialog and records what it proposed.
struct TProposal {
    bool Shown = false;
    QString Directory;
    QString Name;
    bool Saves = false;
};
std::shared_ptr<TProposal> AnswerFileDialog(const QString& fileName) {
    auto seen = std::make_shared<TProposal>();
    OnModal<QFileDialog>([seen, fileName](QFileDialog* dialog) {
        seen->Shown = true;
        seen->Directory = dialog->directory().absolutePath();
        seen->Name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        seen->Saves = dialog->acceptMode() == QFileDialog::AcceptSave;
        if (fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(fileName);
        // Selecting a file that exists is done by the dialog's list later; the name box takes it now.
        if (auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nameBox->setText(fileName);
        if (QFileInfo::exists(fileName))
            AnswerMessageBox(QMessageBox::Yes);  // the file dialog's own "replace it?"
        QMetaObject::invokeMethod(dialog, "accept");
    });
    return seen;
}

// The bytes a saved protocol must hold: the mark, then every line followed by CR LF.
QByteArray SavedBytes(const QStringList& lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

TEST_F(DesktopWindowTest, CtrlSSavesTheProtocolLineForLine) {
    TTempRoot temp;
    Root()->setText(temp.Root());
    // The help text: empty lines and lines ending in blanks, which must come out as they are.
    const QStringList shown = Protocol();
    ASSERT_GT(shown.size(), 10);
    ASSERT_TRUE(shown[0].endsWith(u' '));
    const QString file = temp.Path(QStringLiteral("протокол.txt"));

    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    auto proposal = AnswerFileDialog(file);
    QTest::keyClick(Root(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(proposal->Shown);
    EXPECT_TRUE(proposal->Saves);
    EXPECT_EQ(QDir::cleanPath(proposal->Directory), QDir::cleanPath(QDir::fromNativeSeparators(temp.Root())));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Протокол \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.txt$"))
                    .match(proposal->Name)
                    .hasMatch())
        << proposal->Name.toStdString();
    EXPECT_EQ(testing_support::ReadBytes(file), SavedBytes(shown));

    // The button saves what the protocol shows now, over the file picked.
    AnswerFileDialog(QString());
    Child<QPushButton>(Window.get(), "saveProtocolButton")->click();  // cancelled: nothing written
    EXPECT_EQ(testing_support::ReadBytes(file), SavedBytes(shown));
    const QStringList run = {S(u"Проверка настроек..."), S(u"Ошибка - Папка не существует: ") + temp.Root() + S(u"Куда"),
                             S(u"Завершено с ошибкой")};
    ProtocolBox()->setPlainText(run.join(u'\n'));
    AnswerFileDialog(file);
    Child<QPushButton>(Window.get(), "saveProtocolButton")->click();
    EXPECT_EQ(testing_support::ReadBytes(file), SavedBytes(run));
}

// After a run the saved protocol is a commissioning record: a header with the date and time, the
// program, the root and the options (and the view glued into), the protocol line for line, and the
// run's end as the panel beside the protocol tells it.
TEST_F(DesktopWindowTest, TheSavedProtocolOfARunHasAHeaderAndEndsWithTheSummary) {
    TTempRoot temp;
    temp.CopyExample();
    const QString file = temp.Path(QStringLiteral("протокол.txt"));
    const auto saved = [&] {
        AnswerFileDialog(file);
        Child<QPushButton>(Window.get(), "saveProtocolButton")->click();
        const QByteArray bytes = testing_support::ReadBytes(file);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    };
    const QRegularExpression when(QStringLiteral("^Дата и время запуска: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

    // A run that fails at once: no result, no view.
    Root()->setText(temp.Path(QStringLiteral("Куда/")));
    Window->findChild<QCheckBox*>(QStringLiteral("optimizeMapCheck"))->setChecked(false);
    Child<QPushButton>(Window.get(), "runButton")->click();
    QStringList shown = ProtocolBox()->toPlainText().split(u'\n');
    QStringList lines = saved();
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines[0], ApplicationTitle() + S(u": протокол"));
    EXPECT_TRUE(when.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(S(u"Программа: luvert-merge "))) << lines[2].toStdString();
    EXPECT_GT(lines[2].size(), S(u"Программа: luvert-merge ").size()) << "with its version";
    EXPECT_EQ(lines.mid(3, 4), (QStringList{S(u"Папка с настройками: ") + temp.Path(QStringLiteral("Куда/")),
                                            S(u"Оптимизировать карту [ОТКУДА] перед добавлением: нет"),
                                            S(u"Перенести настройки в пустую SCADA: нет"), QString()}));
    EXPECT_EQ(lines.mid(7, shown.size()), shown) << "the window's protocol, line for line";
    EXPECT_EQ(lines.mid(7 + shown.size()),
              (QStringList{QString(), S(u"Итог:"), S(u"Перенос не выполнен: папка КудаНовые не создана."),
                           S(u"Похоже, выбрана папка на уровень ниже: ") + temp.Root(),
                           S(u"Предупреждений «Внимание»: 0"), QString()}));
    EXPECT_EQ(ProtocolBox()->toPlainText().split(u'\n'), shown) << "the window's lines stay as they were";

    // A whole run on the sample: the view glued into and what the merge did.
    Root()->setText(temp.Root());
    Window->findChild<QCheckBox*>(QStringLiteral("optimizeMapCheck"))->setChecked(true);
    {
        TPerson person;
        person.OnOpcServers = [](TServerDialog* d) { Later([d] { Child<QPushButton>(d, "okButton")->click(); }); };
        person.OnMap = [](TMapDialog* d) {
            Later([d] {
                SelectEntry(Child<QTreeWidget>(d, "viewList"), 1);
                Child<QPushButton>(d, "okButton")->click();
            });
        };
        Child<QPushButton>(Window.get(), "runButton")->click();
    }
    shown = ProtocolBox()->toPlainText().split(u'\n');
    ASSERT_EQ(shown.value(shown.size() - 2), S(u"Успешно завершено"));
    lines = saved();
    ASSERT_GT(lines.size(), 9);
    EXPECT_EQ(lines.mid(3, 3), (QStringList{S(u"Папка с настройками: ") + temp.Root(),
                                            S(u"Оптимизировать карту [ОТКУДА] перед добавлением: да"),
                                            S(u"Перенести настройки в пустую SCADA: нет")}));
    EXPECT_TRUE(lines[6].startsWith(S(u"Вид для склейки: "))) << lines[6].toStdString();
    EXPECT_TRUE(lines[6].endsWith(S(u", подвид: да"))) << lines[6].toStdString();
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines.mid(8, shown.size()), shown);
    const QStringList end = lines.mid(8 + shown.size());
    ASSERT_GE(end.size(), 5);
    EXPECT_EQ(end.mid(0, 3), (QStringList{QString(), S(u"Итог:"), S(u"Результат: ") + temp.Path(S(u"КудаНовые/"))}));
    EXPECT_TRUE(end[3].startsWith(S(u"OPC-серверов добавлено: "))) << end[3].toStdString();
    EXPECT_EQ(end.value(end.size() - 2), S(u"Предупреждений «Внимание»: 0"));
}

// A plan saved after a run that stopped on the way says first which answers it lacks.
TEST_F(DesktopWindowTest, APlanOfAnUnfinishedRunSaysWhichAnswersItLacks) {
    TTempRoot temp;
    temp.CopyExample();
    Root()->setText(temp.Root());
    {
        TPerson person;
        person.OnOpcServers = [](TServerDialog* d) { Later([d] { LeaveWithout(d, TWayOut::AbortButton); }); };
        Child<QPushButton>(Window.get(), "runButton")->click();
    }
    auto* save = Child<QPushButton>(Window.get(), "savePlanButton");
    ASSERT_TRUE(save->isEnabled());
    const QString file = temp.Path(QStringLiteral("план.json"));
    auto refused = AnswerMessageBox(QMessageBox::No);
    save->click();
    ASSERT_TRUE(refused->Shown);
    EXPECT_EQ(refused->Text, S(u"Последний запуск не дошёл до конца. В плане не будет ответов:\n"
                               u"- «OPC-сервера в SCADA [ОТКУДА]»: окно прервано\n"
                               u"- «Имена контроллеров в адресном пространстве ОРС-серверов»: окно не показывалось\n"
                               u"- «Склейка карт»: окно не показывалось\n\n"
                               u"Пакетная программа ответит на них по умолчанию. Сохранить план?"));
    EXPECT_EQ(refused->DefaultButton, S(u"Нет"));
    EXPECT_FALSE(QFileInfo::exists(file)) << "no file dialog after Нет";

    AnswerMessageBox(QMessageBox::Yes);
    auto proposal = AnswerFileDialog(file);
    save->click();
    EXPECT_TRUE(proposal->Shown);
    EXPECT_TRUE(QFileInfo::exists(file)) << "saved once the person agrees";
}

DesktopWindowTest::TRunEnd DesktopWindowTest::RunEnd(const TTempRoot& temp) {
    TRunEnd end;
    for (QString line : ProtocolBox()->toPlainText().split(u'\n'))
        end.Protocol << line.replace(temp.Root(), S(u"<root>/"));
    const QString plan = temp.Path(S(u"план.json"));
    AnswerFileDialog(plan);
    Child<QPushButton>(Window.get(), "savePlanButton")->click();
    end.Plan = testing_support::ReadBytes(plan);
    const QDir result(temp.Path(S(u"КудаНовые")));
    QDirIterator files(result.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        end.Result[result.relativeFilePath(file)] = testing_support::ReadBytes(file);
    }
    return end;
}

// "Назад" in the map dialog returns to the dialog before it (the controller dialog of the local
// sample, the OPC server dialog of the other) with every answer kept; the run starts again from
// the inputs and ends exactly as a run answered straight through: the same protocol, the same
// saved plan, the same result files.
TEST_F(DesktopWindowTest, BackFromTheMapDialogEndsAsARunAnsweredStraightThrough) {
    struct TRunSeen {
        QStringList Windows;
        TRunEnd End;
        QList<bool> BackShown;  // controller dialog, map dialog, in order
        QStringList KeptNames;  // the renamed row as each controller dialog showed it
        QList<Qt::CheckState> ServerTicks;  // the second server's box as each OPC dialog showed it
    };
    const auto run = [this](const QString& sample, bool goBack) {
        TTempRoot temp;
        temp.CopyExample(sample);
        Root()->setText(temp.Root());
        TRunSeen seen;
        int maps = 0;
        {
            TPerson person;
            person.OnControllers = [&](TControllerDialog* d) {
                auto* grid = Child<QTableWidget>(d, "controllerTable");
                seen.BackShown << Child<QPushButton>(d, "backButton")->isVisible();
                seen.KeptNames << grid->item(1, TControllerDialog::colNewName)->text();
                EXPECT_EQ(grid->item(2, TControllerDialog::colTransfer)->checkState(),
                          seen.KeptNames.size() == 1 ? Qt::Checked : Qt::Unchecked);
                grid->item(1, TControllerDialog::colNewName)->setText(S(u"Переименованный"));
                grid->item(2, TControllerDialog::colTransfer)->setCheckState(Qt::Unchecked);
                Later([d] { Child<QPushButton>(d, "okButton")->click(); });
            };
            person.OnInput = [](QInputDialog* input) { Later([input] { input->accept(); }); };
            person.OnOpcServers = [&](TServerDialog* d) {
                auto* grid = Child<QTableWidget>(d, "serverTable");
                seen.ServerTicks << grid->item(1, 1)->checkState();
                grid->item(1, 1)->setCheckState(Qt::Unchecked);
                Later([d] { Child<QPushButton>(d, "okButton")->click(); });
            };
            person.OnMap = [&](TMapDialog* d) {
                auto* tree = Child<QTreeWidget>(d, "viewList");
                seen.BackShown << Child<QPushButton>(d, "backButton")->isVisible();
                if (++maps == 2) {
                    EXPECT_EQ(SelectedEntry(tree), 2) << "the view chosen before going back";
                    EXPECT_FALSE(Child<QCheckBox>(d, "addSubViewCheck")->isChecked());
                }
                SelectEntry(tree, 2);
                Child<QCheckBox>(d, "addSubViewCheck")->setChecked(false);
                const bool back = goBack && maps == 1;
                Later([d, back] { Child<QPushButton>(d, back ? "backButton" : "okButton")->click(); });
            };
            Child<QPushButton>(Window.get(), "runButton")->click();
            seen.Windows = person.Seen;
        }
        seen.End = RunEnd(temp);
        return seen;
    };
    const TRunSeen straight = run(S(u"НастройкиЛокальный"), false);
    const TRunSeen back = run(S(u"НастройкиЛокальный"), true);
    ASSERT_EQ(straight.End.Protocol.value(straight.End.Protocol.size() - 2), S(u"Успешно завершено"));
    EXPECT_EQ(straight.Windows, (QStringList{S(u"TControllerDialog"), S(u"QInputDialog"), S(u"TMapDialog")}));
    EXPECT_EQ(back.Windows, (QStringList{S(u"TControllerDialog"), S(u"QInputDialog"), S(u"TMapDialog"), S(u"TControllerDialog"),
                                         S(u"QInputDialog"), S(u"TMapDialog")}));
    EXPECT_EQ(back.KeptNames, (QStringList{straight.KeptNames.value(0), S(u"Переименованный")})) << "the answers are kept";
    // The controller dialog is the first here: nothing to go back to; the map dialog has it.
    EXPECT_EQ(back.BackShown, (QList<bool>{false, true, false, true}));
    ExpectSameEnd(back.End, straight.End);

    const TRunSeen remoteStraight = run(S(u"Настройки"), false);
    const TRunSeen remoteBack = run(S(u"Настройки"), true);
    ASSERT_EQ(remoteStraight.End.Protocol.value(remoteStraight.End.Protocol.size() - 2), S(u"Успешно завершено"));
    EXPECT_EQ(remoteBack.Windows, (QStringList{S(u"TServerDialog"), S(u"TMapDialog"), S(u"TServerDialog"), S(u"TMapDialog")}));
    EXPECT_EQ(remoteBack.ServerTicks, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked})) << "the ticks are kept";
    EXPECT_EQ(remoteBack.BackShown, (QList<bool>{true, true}));
    ExpectSameEnd(remoteBack.End, remoteStraight.End);
}

// The local sample whose source also reads from a remote OPC server, 10.0.0.1, that one tag on its
// map names: a run first asks which servers to carry, then, its own server carried, names the
// controllers.
void CopyServersThenControllers(TTempRoot& temp) {
    temp.CopyExample(S(u"НастройкиЛокальный"));
    const QString clsid = S(u"188D08EC-72CB-425B-8EA8-EE2308736440");
    const QString list = temp.Path(S(u"Откуда/Scada/Settings/opcclient.conf"));
    QStringList servers = testing_support::ReadLines(list);
    const qsizetype end = servers.indexOf(S(u"\t</opc_da_server_list>"));
    ASSERT_GT(end, 0) << servers.join(u'\n').toStdString();
    servers.insert(end, S(u"\t\t<server host=\"10.0.0.1\" catid=\"63D5F432-CFE4-11D1-B2C8-0060083BA1FB\" clsid=\"%1\" "
                         u"enabled=\"1\">").arg(clsid));
    servers.insert(end + 1, S(u"\t\t\t<authInfo/>"));
    servers.insert(end + 2, S(u"\t\t</server>"));
    testing_support::WriteLines(list, servers);
    const QString map = temp.Path(S(u"Откуда/Scada/Settings/map.conf"));
    QStringList views = testing_support::ReadLines(map);
    const QString local = S(u"DA.[localhost{%1}].ЦТП-10.Авария").arg(clsid);
    const auto tag = std::find_if(views.begin(), views.end(), [&](const QString& line) { return line.contains(local); });
    ASSERT_NE(tag, views.end());
    tag->replace(local, S(u"DA.[10.0.0.1{%1}].ЦТП-10.Авария").arg(clsid));
    testing_support::WriteLines(map, views);
}

// "Назад" in the controller dialog returns to the OPC server dialog with its ticks as they were
// left; an answer changed there, the run goes on from the inputs and ends exactly as a run answered
// straight through with the final answers, the controller dialog keeping what was typed into it.
TEST_F(DesktopWindowTest, BackFromTheControllerDialogEndsAsARunAnsweredStraightThrough) {
    struct TRunSeen {
        QStringList Windows;
        TRunEnd End;
        QList<Qt::CheckState> RemoteTicks;  // the remote server's box as each OPC dialog showed it
        QStringList KeptNames;              // the renamed row as each controller dialog showed it
        QList<bool> BackShown;              // each controller dialog's "Назад"
    };
    const auto run = [this](bool goBack) {
        TTempRoot temp;
        EXPECT_NO_FATAL_FAILURE(CopyServersThenControllers(temp));
        Root()->setText(temp.Root());
        TRunSeen seen;
        {
            TPerson person;
            person.OnOpcServers = [&](TServerDialog* d) {
                auto* grid = Child<QTableWidget>(d, "serverTable");
                const qsizetype remote = ColumnTexts(grid, 0).indexOf(S(u"10.0.0.1"));
                ASSERT_GE(remote, 0) << ColumnTexts(grid, 0).join(u'|').toStdString();
                seen.RemoteTicks << grid->item(int(remote), 1)->checkState();
                // The final answer leaves the remote server out; the run that goes back first carries it.
                if (!goBack || seen.RemoteTicks.size() == 2)
                    grid->item(int(remote), 1)->setCheckState(Qt::Unchecked);
                Later([d] { Child<QPushButton>(d, "okButton")->click(); });
            };
            person.OnControllers = [&](TControllerDialog* d) {
                auto* grid = Child<QTableWidget>(d, "controllerTable");
                seen.BackShown << Child<QPushButton>(d, "backButton")->isVisible();
                seen.KeptNames << grid->item(1, TControllerDialog::colNewName)->text();
                grid->item(1, TControllerDialog::colNewName)->setText(S(u"Переименованный"));
                const bool back = goBack && seen.KeptNames.size() == 1;
                Later([d, back] { Child<QPushButton>(d, back ? "backButton" : "okButton")->click(); });
            };
            person.OnInput = [](QInputDialog* input) { Later([input] { input->accept(); }); };
            person.OnMap = [](TMapDialog* d) { Later([d] { Child<QPushButton>(d, "okButton")->click(); }); };
            Child<QPushButton>(Window.get(), "runButton")->click();
            seen.Windows = person.Seen;
        }
        seen.End = RunEnd(temp);
        return seen;
    };
    const TRunSeen straight = run(false);
    const TRunSeen back = run(true);
    ASSERT_EQ(straight.End.Protocol.value(straight.End.Protocol.size() - 2), S(u"Успешно завершено"))
        << straight.End.Protocol.join(u'\n').toStdString();
    EXPECT_TRUE(straight.End.Protocol.contains(S(u"10.0.0.1 - не выбран"))) << "the final answer is the one that counts";
    EXPECT_EQ(straight.Windows, (QStringList{S(u"TServerDialog"), S(u"TControllerDialog"), S(u"QInputDialog"), S(u"TMapDialog")}));
    EXPECT_EQ(back.Windows, (QStringList{S(u"TServerDialog"), S(u"TControllerDialog"), S(u"TServerDialog"),
                                         S(u"TControllerDialog"), S(u"QInputDialog"), S(u"TMapDialog")}));
    EXPECT_EQ(back.RemoteTicks, (QList<Qt::CheckState>{Qt::Checked, Qt::Checked})) << "the ticks as they were left";
    EXPECT_EQ(back.KeptNames, (QStringList{straight.KeptNames.value(0), S(u"Переименованный")})) << "the names are kept";
    EXPECT_EQ(back.BackShown, (QList<bool>{true, true})) << "the OPC server dialog was answered";
    ExpectSameEnd(back.End, straight.End);
}

TEST(SavedFileName, GetsTheSuffixWhenItHasNone) {
    const struct {
        const char* picked;
        const char* saved;
    } cases[] = {
        {"/tmp/протокол", "/tmp/протокол.txt"},
        {"/tmp/протокол.", "/tmp/протокол.txt"},
        {"/tmp/протокол.txt", "/tmp/протокол.txt"},
        {"/tmp/протокол.log", "/tmp/протокол.log"},
        {"/tmp/папка.1/протокол", "/tmp/папка.1/протокол.txt"},
        {"", ""},  // cancelled
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithSuffix(QString::fromUtf8(c.picked), QStringLiteral("txt")), QString::fromUtf8(c.saved)) << c.picked;
}

TEST_F(DesktopWindowTest, AProtocolSavedWithoutASuffixBecomesATextFile) {
    TTempRoot temp;
    Root()->setText(temp.Root());
    AnswerFileDialog(temp.Path(QStringLiteral("протокол")));
    Child<QPushButton>(Window.get(), "saveProtocolButton")->click();
    EXPECT_TRUE(QFileInfo::exists(temp.Path(QStringLiteral("протокол.txt"))));
    EXPECT_FALSE(QFileInfo::exists(temp.Path(QStringLiteral("протокол"))));
}

TEST_F(DesktopWindowTest, ASaveThatFailsIsAnErrorBox) {
#ifdef Q_OS_WIN
    // The case takes the folder away while the file dialog shows it, which Windows may refuse
    // for as long as the dialog watches it; the box would then never come.
    GTEST_SKIP() << "Windows keeps a folder that the file dialog watches";
#endif
    TTempRoot temp;
    const QString folder = temp.Path(QStringLiteral("исчезнет"));
    QDir().mkpath(folder);
    OnModal<QFileDialog>([folder](QFileDialog* dialog) {
        dialog->selectFile(folder + QStringLiteral("/протокол.txt"));
        QDir(folder).removeRecursively();  // gone before the protocol is written
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto box = std::make_shared<TBoxSeen>();
    // The box comes after the file dialog; answered once it is up.
    QTimer::singleShot(0, [box] {
        OnModal<QMessageBox>([box](QMessageBox* shown) {
            box->Shown = true;
            box->Text = shown->text();
            box->Icon = shown->icon();
            shown->close();
        });
    });
    Child<QPushButton>(Window.get(), "saveProtocolButton")->click();
    EXPECT_TRUE(box->Shown);
    EXPECT_TRUE(box->Text.startsWith(S(u"Протокол не сохранён: "))) << box->Text.toStdString();
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Opens the protocol's context menu and hands it to the action before closing it.
void WithProtocolMenu(QPlainTextEdit* box, const std::function<void(QMenu*)>& action) {
    bool shown = false;
    QTimer::singleShot(50, [&shown, action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return;
        shown = true;
        action(menu);
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), box->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(box->viewport(), &event);
    EXPECT_TRUE(shown);
}

QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

TEST_F(DesktopWindowTest, TheProtocolMenuCopiesSelectsAllAndSaves) {
    QPlainTextEdit* box = ProtocolBox();
    Window->show();
    WithProtocolMenu(box, [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        EXPECT_EQ(texts, (QStringList{S(u"Копировать"), S(u"Выделить всё"), S(u"Сохранить протокол...")}));
        EXPECT_FALSE(MenuAction(menu, S(u"Копировать"))->isEnabled()) << "nothing selected yet";
        MenuAction(menu, S(u"Выделить всё"))->trigger();
    });
    EXPECT_EQ(box->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'), box->toPlainText());

    QApplication::clipboard()->clear();
    WithProtocolMenu(box, [](QMenu* menu) { MenuAction(menu, S(u"Копировать"))->trigger(); });
    EXPECT_EQ(QApplication::clipboard()->text(), box->toPlainText());

    TTempRoot temp;
    const QString file = temp.Path(QStringLiteral("из меню.txt"));
    WithProtocolMenu(box, [file](QMenu* menu) {
        QAction* save = MenuAction(menu, S(u"Сохранить протокол..."));
        EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
        AnswerFileDialog(file);
        // The save runs once the menu is closed, as a click on the entry would have it.
        QTimer::singleShot(0, save, &QAction::trigger);
    });
    QTest::qWait(300);
    EXPECT_EQ(testing_support::ReadBytes(file), SavedBytes(Protocol()));
}

// A whole run from the window: the wait cursor shows while the steps work and never while a window
// waits for an answer, and the map dialog draws the view it offers.
TEST_F(DesktopWindowTest, AWholeRunWaitsOnlyWhileItWorksAndDrawsTheMapView) {
    TTempRoot temp;
    temp.CopyExample(QStringLiteral("НастройкиЛокальный"));
    Root()->setText(temp.Root());
    QList<int> atLines;    // the cursor each time a protocol line arrives
    QStringList atWindows;  // the windows that came up while a wait cursor showed
    QObject::connect(ProtocolBox(), &QPlainTextEdit::textChanged, [&atLines] {
        const QCursor* cursor = QApplication::overrideCursor();
        atLines << (cursor ? int(cursor->shape()) : -1);
    });
    TPerson person;
    const auto check = [&atWindows](QWidget* window) {
        if (QApplication::overrideCursor())
            atWindows << QString::fromLatin1(window->metaObject()->className());
    };
    person.OnControllers = [check](TControllerDialog* dialog) {
        check(dialog);
        Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); });
    };
    person.OnInput = [check](QInputDialog* input) {
        check(input);
        Later([input] { input->accept(); });
    };
    QString drawnView;
    person.OnMap = [check, &drawnView](TMapDialog* dialog) {
        check(dialog);
        auto* preview = Child<TMapPreview>(dialog, "previewArea");
        if (preview->isVisible())
            drawnView = preview->Drawing().Title;
        Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); });
    };
    person.OnBox = [check](QMessageBox* box) {
        check(box);
        Later([box] { box->close(); });
    };
    Child<QPushButton>(Window.get(), "runButton")->click();

    EXPECT_EQ(Protocol().value(Protocol().size() - 2), S(u"Успешно завершено")) << Protocol().join(u'\n').toStdString();
    EXPECT_TRUE(person.Seen.contains(QStringLiteral("TMapDialog"))) << person.Seen.join(u' ').toStdString();
    EXPECT_EQ(drawnView, S(u"Теплосеть Восток")) << "a run's map dialog draws the view offered first";
    EXPECT_TRUE(atWindows.isEmpty()) << atWindows.join(u' ').toStdString();
    ASSERT_FALSE(atLines.isEmpty());
    EXPECT_EQ(atLines.count(int(Qt::WaitCursor)), atLines.size()) << "every protocol line came with the wait cursor";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "none left once the run is over";
}

TEST(ApplicationIcon, IsDrawnFromTheInstalledSvg) {
    EXPECT_TRUE(QFileInfo::exists(ApplicationIconResource()));
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_GT(image.pixelColor(size / 2, size / 2).alpha(), 200) << size << ": drawn, not empty";
    }
}

}  // namespace
