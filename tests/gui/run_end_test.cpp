// How a run ends in the main window: what a failed run leaves and says, the previous result kept in
// the trash, the question before a merge into an empty SCADA, a refused name shown again ready to
// edit, and the user guide behind "Справка" and F1.

#include "gui/controller_dialog.h"
#include "gui/help_dialog.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"
#include "gui_test_helpers.h"
#include "test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

using namespace gui_testing;
using testing_support::TTempRoot;

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The main window with its dialogs, and a trash of its own: the previous result of a run goes
// there, and never into the trash of the account the tests run under.
class RunEndTest : public ::testing::Test {
protected:
    TTempRoot data;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");

    RunEndTest() {
        qputenv("XDG_DATA_HOME", QDir::cleanPath(data.Root()).toUtf8());
        Window.SetDialogs(new TControllerDialog(&Window), new TServerDialog(&Window), new TMapDialog(&Window));
    }
    ~RunEndTest() override { qputenv("XDG_DATA_HOME", savedDataHome); }

    QString Trashed(const QString& name) const { return data.Path(QStringLiteral("Trash/files/") + name); }
    QLineEdit* Root() { return Child<QLineEdit>(&Window, "rootEdit"); }
    QStringList Protocol() { return Child<QPlainTextEdit>(&Window, "protocolView")->toPlainText().split(u'\n'); }

    // A previous result with a file edited by hand, then a run of the sample that the person ends
    // in the OPC server dialog. Returns the edited file.
    QString RunOverAnEditedResult(TTempRoot& root, const QString& relative) {
        root.CopyExample();
        const QString edited = root.Path(relative);
        QDir().mkpath(QFileInfo(edited).path());
        testing_support::WriteBytes(edited, "поправлено вручную");
        Root()->setText(root.Root());
        TPerson person;
        person.OnOpcServers = [](TServerDialog* dialog) { Later([dialog] { LeaveWithout(dialog, TWayOut::AbortButton); }); };
        Child<QPushButton>(&Window, "runButton")->click();
        return edited;
    }

    TMainWindow Window;
};

// A second run keeps the first one's result, with what was changed in it by hand, in the trash;
// a run that ends on the way says what it leaves and that the inputs are as they were.
TEST_F(RunEndTest, APreviousResultGoesToTheTrashAndAFailedRunSaysWhatItLeaves) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the trash this test sets up is the free desktops' (XDG_DATA_HOME); Windows has its recycle bin";
#endif
    TTempRoot root;
    const QString edited = RunOverAnEditedResult(root, S(u"КудаНовые/Scada/Settings/правка.txt"));

    const QStringList protocol = Protocol();
    const QString result = root.Path(S(u"КудаНовые/"));
    EXPECT_TRUE(protocol.contains(S(u"Перемещаем в корзину прежнюю папку: ") + result)) << protocol.join(u'\n').toStdString();
    EXPECT_FALSE(protocol.contains(S(u"Удаляем tmp-файлы: ") + result));
    EXPECT_EQ(testing_support::ReadBytes(Trashed(S(u"КудаНовые/Scada/Settings/правка.txt"))), QByteArray("поправлено вручную"));
    EXPECT_FALSE(QFileInfo::exists(edited)) << "the new result starts from the destination alone";

    EXPECT_EQ(protocol.mid(protocol.size() - 5).join(u'\n').toStdString(),
              (QStringList{S(u"Ошибка: Прервано пользователем"),
                           S(u"Папка КудаНовые заполнена не до конца, переносить её нельзя: ") + result,
                           S(u"Остались рабочие копии (следующий запуск их заменит): ") +
                               root.Path(S(u"Откуда/Scada/Settings/map.tmp")) + S(u", ") +
                               root.Path(S(u"Откуда/Scada/Settings/opcclient.tmp")),
                           S(u"Папки [КУДА] и [ОТКУДА] не изменены"), S(u"Завершено с ошибкой")})
                  .join(u'\n')
                  .toStdString());
    EXPECT_TRUE(Child<QWidget>(&Window, "resultPanel")->isVisibleTo(&Window));
    EXPECT_EQ(Child<QLabel>(&Window, "resultPathLabel")->text(),
              S(u"Перенос не завершён: папку КудаНовые переносить на АРМ нельзя."));
    EXPECT_FALSE(Child<QWidget>(&Window, "openResultButton")->isVisibleTo(&Window)) << "nothing to open after a failure";
    EXPECT_FALSE(Child<QWidget>(&Window, "summaryLabel")->isVisibleTo(&Window));
}

// Where there is no trash (a network drive, say), the previous result stays in the root under a
// name of its own, and the protocol names it.
TEST_F(RunEndTest, WithoutATrashThePreviousResultIsKeptBesideIt) {
    const QString noTrash = data.Path(QStringLiteral("not-a-folder"));
    testing_support::WriteBytes(noTrash, "a file where the trash would go");
    qputenv("XDG_DATA_HOME", noTrash.toUtf8());
    TTempRoot root;
    RunOverAnEditedResult(root, S(u"КудаНовые/правка.txt"));

    const QStringList kept = QDir(root.Root()).entryList({S(u"КудаНовые (прежняя *)")}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1) << Protocol().join(u'\n').toStdString();
    EXPECT_EQ(testing_support::ReadBytes(root.Path(kept[0] + S(u"/правка.txt"))), QByteArray("поправлено вручную"));
    EXPECT_TRUE(Protocol().contains(S(u"Корзина недоступна, прежняя папка сохранена как: ") + root.Path(kept[0])))
        << Protocol().join(u'\n').toStdString();
    EXPECT_EQ(Protocol().value(Protocol().size() - 2), S(u"Папки [КУДА] и [ОТКУДА] не изменены")) << "the run went on";
}

// "Перенести настройки в пустую SCADA" rewrites "Куда": the run starts only once the person agrees.
TEST_F(RunEndTest, AMergeIntoAnEmptyScadaIsConfirmedFirst) {
    TTempRoot root;
    root.CopyExample(S(u"НастройкиЛокальный"));
    const QString hwlayer = root.Path(S(u"Куда/Server/Settings/hwlayer.conf"));
    const QByteArray before = testing_support::ReadBytes(hwlayer);
    Root()->setText(root.Root());
    Child<QCheckBox>(&Window, "emptyDestinationCheck")->setChecked(true);
    Child<QPlainTextEdit>(&Window, "protocolView")->setPlainText(S(u"прежний протокол"));

    auto box = AnswerMessageBox(QMessageBox::No);
    Child<QPushButton>(&Window, "runButton")->click();
    ASSERT_TRUE(box->Shown);
    EXPECT_EQ(box->Icon, QMessageBox::Question);
    EXPECT_TRUE(box->Text.contains(hwlayer + S(u".bak"))) << box->Text.toStdString();
    EXPECT_EQ(Protocol(), QStringList{S(u"прежний протокол")}) << "no run, and the protocol stays";
    EXPECT_EQ(testing_support::ReadBytes(hwlayer), before);
    EXPECT_FALSE(QFileInfo::exists(hwlayer + S(u".bak")));

    // A backup already there: the question names the next free name, as the run will write it.
    testing_support::WriteBytes(hwlayer + S(u".bak"), "older");
    box = AnswerMessageBox(QMessageBox::No);
    Child<QPushButton>(&Window, "runButton")->click();
    EXPECT_TRUE(box->Text.contains(hwlayer + S(u".1.bak"))) << box->Text.toStdString();
}

// After "Обнаружен повтор имени" the dialog comes back on the offending name, open for typing; the
// run then goes on with the name typed.
TEST_F(RunEndTest, ARefusedNameComesBackReadyToEdit) {
    TTempRoot root;
    root.CopyExample(S(u"НастройкиЛокальный"));
    Root()->setText(root.Root());
    TPerson person;
    int shown = 0;
    QString taken;
    person.OnControllers = [&shown, &taken](TControllerDialog* dialog) {
        auto* grid = Child<QTableWidget>(dialog, "controllerTable");
        if (++shown == 1) {
            // Row 5 takes a name the destination already has.
            taken = grid->item(0, TControllerDialog::colDestName)->text();
            grid->item(5, TControllerDialog::colNewName)->setText(taken);
            Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); });
            return;
        }
        Later([dialog, grid] {
            EXPECT_EQ(grid->currentRow(), 5);
            EXPECT_EQ(grid->currentColumn(), int(TControllerDialog::colNewName));
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr) << "the refused name is open for editing";
            editor->selectAll();
            TypeInto(editor, S(u"ГЛОР-IP-77"));
            QTest::keyClick(editor, Qt::Key_Return);
            Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); });
        });
    };
    QStringList boxes;
    person.OnBox = [&boxes](QMessageBox* box) {
        boxes << box->text();
        Later([box] { box->close(); });
    };
    person.OnInput = [](QInputDialog* input) { Later([input] { input->reject(); }); };
    person.OnMap = [](TMapDialog* dialog) { Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); }); };
    Child<QPushButton>(&Window, "runButton")->click();

    EXPECT_EQ(shown, 2);
    EXPECT_EQ(boxes, QStringList{S(u"Обнаружен повтор имени: ") + taken});
    const QStringList protocol = Protocol();
    EXPECT_EQ(protocol.value(protocol.size() - 2), S(u"Успешно завершено")) << protocol.join(u'\n').toStdString();
    EXPECT_TRUE(protocol.contains(S(u"Name=\"ГЛОР-IP-1\" --> Name=\"ГЛОР-IP-77\""))) << "the name typed is the one carried";
    // Cancel in the address box gives the default, and the protocol says so.
    EXPECT_TRUE(protocol.contains(S(u"IP-адрес ПК OPC-сервера [ОТКУДА]: 192.168.1.100 (по умолчанию)")));
}

// "Справка" and F1 open the guide, carried inside the program, in a window beside the main one.
TEST_F(RunEndTest, HelpShowsTheGuide) {
    const QString guide = THelpDialog::GuideText();
    ASSERT_TRUE(guide.startsWith(S(u"# Объединение настроек ЛУВЕРТ.SCADA"))) << "the guide is a resource of the program";
    for (const char* part : {"## Папки, которые нужны программе", "### Склейка карт", "## Что значат строки протокола",
                             "## Что делать с папкой КудаНовые", "## Пакетная программа и план"})
        EXPECT_TRUE(guide.contains(QString::fromUtf8(part))) << part;

    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QTest::keyClick(Root(), Qt::Key_F1);
    auto* help = Window.findChild<THelpDialog*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal()) << "the guide stays open beside the work";
    auto* browser = Child<QTextBrowser>(help, "helpBrowser");
    EXPECT_TRUE(browser->toPlainText().contains(S(u"Что делать с папкой КудаНовые")));
    EXPECT_FALSE(browser->toPlainText().contains(S(u"## "))) << "the Markdown is rendered, not shown as text";
    help->close();
    Child<QPushButton>(&Window, "helpButton")->click();
    EXPECT_TRUE(help->isVisible()) << "the button opens the same window again";
    EXPECT_EQ(Window.findChildren<THelpDialog*>().size(), 1);
}

}  // namespace

namespace {

// Every label, button and check box of a window shows its whole text at the window's smallest size.
QStringList ClippedTexts(QWidget* window) {
    window->show();
    window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
    QApplication::processEvents();
    QStringList clipped;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap()) {
            text = label->text();
            room = label->contentsRect().width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            text = button->text();
            room = button->width() - (qobject_cast<QCheckBox*>(button) ? 20 : 8);
        }
        if (auto* grid = qobject_cast<QTableWidget*>(child)) {
            // A grid of few columns shows each header whole, without scrolling sideways.
            int columns = 0;
            for (int col = 0; col < grid->columnCount(); ++col) {
                columns += grid->columnWidth(col);
                const QString header = grid->horizontalHeaderItem(col) ? grid->horizontalHeaderItem(col)->text() : QString();
                if (grid->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 8 > grid->columnWidth(col))
                    clipped << grid->objectName() + u':' + header;
            }
            if (grid->columnCount() <= 3 && columns > grid->viewport()->width())
                clipped << grid->objectName() + QStringLiteral(": scrolls sideways");
        }
        if (!text.isEmpty() && child->fontMetrics().horizontalAdvance(text) > room)
            clipped << child->objectName() + u':' + QString::number(child->fontMetrics().horizontalAdvance(text)) + u'>' +
                           QString::number(room);
    }
    window->hide();
    return clipped;
}

TEST(SmallestWindows, ShowEveryTextWhole) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine draws the forms in DejaVu Sans instead of Tahoma, which is wider than Windows' own fonts";
    TMainWindow main;
    EXPECT_EQ(ClippedTexts(&main), QStringList());
    TServerDialog servers(&main);
    EXPECT_EQ(ClippedTexts(&servers), QStringList());
    TControllerDialog controllers(&main);
    EXPECT_EQ(ClippedTexts(&controllers), QStringList());
    TMapDialog map(&main);
    EXPECT_EQ(ClippedTexts(&map), QStringList());
}

}  // namespace
