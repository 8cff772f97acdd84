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
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

using namespace gui_testing;
using testing_support::TTempRoot;

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The main window with its dialogs, and a trash of its own: the previous result of a run goes
// there, and never into the trash of the account the tests run under. The remembered answers go
// into the test's data folder with it.
class RunEndTest : public ::testing::Test {
protected:
    TTempRoot data;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    TFreeDesktopLookups trash;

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

// A run that failed before it made a result says so, not that the result must stay behind; a root
// one level too deep (a workstation's own folder) is named with the folder meant. Another root
// clears what the panel said.
TEST_F(RunEndTest, AFailedRunTellsOnlyWhatIsTrueAndHintsAtTheRoot) {
    TTempRoot root;
    root.CopyExample();
    const QString notMade = S(u"Перенос не выполнен: папка КудаНовые не создана.");
    const struct {
        const char* Name;
        QString Root;
        QString Panel;
    } cases[] = {
        {"a root that does not exist", root.Path(S(u"нет такой/")), notMade},
        {"the destination's own folder", root.Path(S(u"Куда/")),
         notMade + S(u"\nПохоже, выбрана папка на уровень ниже: ") + root.Root()},
        {"the source's Scada folder", root.Path(S(u"Откуда/Scada/")), notMade},
    };
    auto* panel = Child<QWidget>(&Window, "resultPanel");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Root()->setText(c.Root);
        Child<QPushButton>(&Window, "runButton")->click();
        EXPECT_EQ(Protocol().constLast(), S(u"Завершено с ошибкой"));
        EXPECT_TRUE(panel->isVisibleTo(&Window));
        EXPECT_EQ(Child<QLabel>(&Window, "resultPathLabel")->text().toStdString(), c.Panel.toStdString());
        EXPECT_FALSE(QFileInfo::exists(root.Path(S(u"КудаНовые")))) << "nothing was made";
        QTest::keyClick(Root(), Qt::Key_End);
        TypeInto(Root(), S(u"x"));
        EXPECT_FALSE(panel->isVisibleTo(&Window)) << "another root: the panel is gone";
    }
    EXPECT_EQ(RootHint(root.Root()), QString()) << "the right root gets no hint";
}

// The local sample's run warns three times, of two kinds: F3 and Shift+F3 say which one of how many
// the selected warning is, and the list of kinds narrows them to one kind.
TEST_F(RunEndTest, WarningsAreCountedAsTheyAreSteppedAndGroupedByKind) {
    TTempRoot root;
    root.CopyExample(S(u"НастройкиЛокальный"));
    Root()->setText(root.Root());
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    {
        TPerson person;
        person.OnControllers = [](TControllerDialog* d) { Later([d] { Child<QPushButton>(d, "okButton")->click(); }); };
        person.OnInput = [](QInputDialog* input) { Later([input] { input->accept(); }); };
        person.OnMap = [](TMapDialog* d) { Later([d] { Child<QPushButton>(d, "okButton")->click(); }); };
        Child<QPushButton>(&Window, "runButton")->click();
    }
    ASSERT_EQ(Protocol().value(Protocol().size() - 2), S(u"Успешно завершено")) << Protocol().join(u'\n').toStdString();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    auto* label = Child<QLabel>(&Window, "warningsLabel");
    auto* kinds = Child<QComboBox>(&Window, "warningKindBox");
    auto* protocol = Child<QPlainTextEdit>(&Window, "protocolView");
    // Grouped by what the steps say the warnings are about.
    EXPECT_EQ(label->text(), S(u"Предупреждений «Внимание»: 3"));
    EXPECT_TRUE(kinds->isVisibleTo(&Window));
    QStringList offered;
    for (int i = 0; i < kinds->count(); ++i)
        offered << kinds->itemText(i);
    EXPECT_EQ(offered, (QStringList{S(u"все виды"), S(u"ID устройства уже есть в [КУДА] (1)"),
                                    S(u"номер контроллера уже есть в [КУДА] (2)")}));

    const auto step = [&](bool forward) {
        QTest::keyClick(protocol, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
        return std::pair(label->text(), protocol->textCursor().selectedText().section(u' ', 0, 2));
    };
    using TSeen = std::pair<QString, QString>;
    EXPECT_EQ(step(true), TSeen(S(u"Предупреждение «Внимание» 1 из 3"), S(u"Внимание: устройство ВИРМ-8(4)")));
    EXPECT_EQ(step(true), TSeen(S(u"Предупреждение «Внимание» 2 из 3"), S(u"Внимание: контроллер ЦТП-1")));
    EXPECT_EQ(step(false), TSeen(S(u"Предупреждение «Внимание» 1 из 3"), S(u"Внимание: устройство ВИРМ-8(4)")));
    EXPECT_EQ(step(false), TSeen(S(u"Предупреждение «Внимание» 3 из 3"), S(u"Внимание: контроллер Насосная-4"))) << "round the start";

    kinds->setCurrentIndex(2);
    EXPECT_EQ(label->text(), S(u"Предупреждений «Внимание»: 2"));
    EXPECT_EQ(step(true), TSeen(S(u"Предупреждение «Внимание» 1 из 2"), S(u"Внимание: контроллер ЦТП-1"))) << "round the end";
    EXPECT_EQ(step(true), TSeen(S(u"Предупреждение «Внимание» 2 из 2"), S(u"Внимание: контроллер Насосная-4")));
    Child<QPushButton>(&Window, "nextWarningButton")->click();
    EXPECT_EQ(label->text(), S(u"Предупреждение «Внимание» 1 из 2"));
}

// A step that works longer than the delay shows its name (its protocol line) and a busy bar while
// the window's events go on; never while a dialog waits for the person, never after the run.
TEST_F(RunEndTest, ALongStepShowsItsNameAndABusyBarButNotWhileADialogWaits) {
    TTempRoot root;
    root.CopyExample(S(u"НастройкиЛокальный"));
    Root()->setText(root.Root());
    Window.SetStepDelay(0);  // every step counts as long
    Window.show();
    auto* step = Child<QLabel>(&Window, "stepLabel");
    auto* bar = Child<QWidget>(&Window, "busyBar");
    EXPECT_FALSE(step->isVisibleTo(&Window));
    QStringList seen;
    bool barWithoutName = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (step->isVisibleTo(&Window) && (seen.isEmpty() || seen.constLast() != step->toolTip()))
            seen << step->toolTip();
        barWithoutName = barWithoutName || bar->isVisibleTo(&Window) != step->isVisibleTo(&Window);
    });
    watch.start(0);
    int dialogs = 0;
    {
        TPerson person;
        const auto noStep = [&] {
            ++dialogs;
            EXPECT_FALSE(step->isVisibleTo(&Window)) << "a dialog waits: nothing works";
        };
        person.OnControllers = [&](TControllerDialog* d) {
            noStep();
            Later([d] { Child<QPushButton>(d, "okButton")->click(); });
        };
        person.OnInput = [&](QInputDialog* input) {
            noStep();
            Later([input] { input->accept(); });
        };
        person.OnMap = [&](TMapDialog* d) {
            noStep();
            Later([d] { Child<QPushButton>(d, "okButton")->click(); });
        };
        Child<QPushButton>(&Window, "runButton")->click();
    }
    watch.stop();
    EXPECT_EQ(dialogs, 3);
    const QStringList protocol = Protocol();
    ASSERT_EQ(protocol.value(protocol.size() - 2), S(u"Успешно завершено"));
    // Which steps were caught depends on the machine; each is a line of the protocol.
    for (const QString& text : std::as_const(seen)) {
        ASSERT_TRUE(text.startsWith(S(u"Выполняется: "))) << text.toStdString();
        const QString line = text.mid(S(u"Выполняется: ").size());
        EXPECT_TRUE(line == u"подготовка" || (protocol.contains(line) && line != u"Ok")) << text.toStdString();
    }
    EXPECT_FALSE(barWithoutName);
    EXPECT_FALSE(step->isVisibleTo(&Window)) << "the run is over";
    EXPECT_FALSE(bar->isVisibleTo(&Window));
}

// A run on a root starts each dialog from the answers of the last run on it, and says so; a
// dialog left with "Прервать" gives nothing to remember, the dialogs before it do.
TEST_F(RunEndTest, ARunStartsFromTheAnswersOfTheLastRunOnItsRoot) {
    TTempRoot root;
    root.CopyExample(S(u"НастройкиЛокальный"));
    TTempRoot other;
    other.CopyExample(S(u"НастройкиЛокальный"));
    const QString note = S(u"Ответы взяты из прошлого запуска на этой папке настроек; проверьте их.");
    const auto noteOf = [](QDialog* d) {
        auto* label = Child<QLabel>(d, "noteLabel");
        return label->isVisible() ? label->text() : QString();
    };
    struct TSeen {
        QString ControllerNote, MapNote;
        QString Name1;
        Qt::CheckState Tick2 = Qt::PartiallyChecked;
        int View = -9;
        bool SubView = true;
    };
    // One run: what the dialogs showed first, then the answers given (when asked to give them).
    const auto run = [&](const QString& rootPath, bool answer, bool abortMap) {
        TSeen seen;
        Root()->setText(rootPath);
        TPerson person;
        person.OnControllers = [&](TControllerDialog* d) {
            auto* grid = Child<QTableWidget>(d, "controllerTable");
            seen.ControllerNote = noteOf(d);
            seen.Name1 = grid->item(1, TControllerDialog::colNewName)->text();
            seen.Tick2 = grid->item(2, TControllerDialog::colTransfer)->checkState();
            if (answer) {
                grid->item(1, TControllerDialog::colNewName)->setText(S(u"Переименованный"));
                grid->item(2, TControllerDialog::colTransfer)->setCheckState(Qt::Unchecked);
            }
            Later([d] { Child<QPushButton>(d, "okButton")->click(); });
        };
        person.OnInput = [](QInputDialog* input) { Later([input] { input->accept(); }); };
        person.OnMap = [&](TMapDialog* d) {
            auto* tree = Child<QTreeWidget>(d, "viewList");
            seen.MapNote = noteOf(d);
            seen.View = SelectedEntry(tree);
            seen.SubView = Child<QCheckBox>(d, "addSubViewCheck")->isChecked();
            if (answer) {
                SelectEntry(tree, 2);
                Child<QCheckBox>(d, "addSubViewCheck")->setChecked(false);
            }
            Later([d, abortMap] {
                if (abortMap)
                    LeaveWithout(d, TWayOut::AbortButton);
                else
                    Child<QPushButton>(d, "okButton")->click();
            });
        };
        Child<QPushButton>(&Window, "runButton")->click();
        return seen;
    };

    const TSeen first = run(root.Root(), true, false);
    EXPECT_EQ(first.ControllerNote, QString()) << "nothing remembered yet";
    EXPECT_EQ(first.MapNote, QString());
    EXPECT_EQ(first.Tick2, Qt::Checked);
    EXPECT_EQ(first.View, 0);
    ASSERT_EQ(Protocol().value(Protocol().size() - 2), S(u"Успешно завершено"));

    const TSeen second = run(root.Root(), false, false);
    EXPECT_EQ(second.ControllerNote, note);
    EXPECT_EQ(second.Name1, S(u"Переименованный"));
    EXPECT_EQ(second.Tick2, Qt::Unchecked);
    EXPECT_EQ(second.MapNote, note);
    EXPECT_EQ(second.View, 2);
    EXPECT_FALSE(second.SubView);

    // Another root remembers nothing of this one; its map dialog, left, gives nothing to keep.
    const TSeen elsewhere = run(other.Root(), true, true);
    EXPECT_EQ(elsewhere.ControllerNote, QString());
    EXPECT_EQ(elsewhere.Name1, first.Name1);
    EXPECT_EQ(Protocol().constLast(), S(u"Завершено с ошибкой"));
    const TSeen again = run(other.Root(), false, false);
    EXPECT_EQ(again.ControllerNote, note) << "the controller dialog was answered";
    EXPECT_EQ(again.Name1, S(u"Переименованный"));
    EXPECT_EQ(again.MapNote, QString()) << "the map dialog was left";
    EXPECT_EQ(again.View, 0);
}

// The OPC server dialog starts from the last run's ticks too: each server by its host and CLSID.
TEST_F(RunEndTest, TheServerDialogStartsFromTheLastRunsTicks) {
    TTempRoot root;
    root.CopyExample(S(u"Настройки"));
    Root()->setText(root.Root());
    const auto run = [&](bool untick) {
        QList<Qt::CheckState> seen;
        TPerson person;
        person.OnOpcServers = [&](TServerDialog* d) {
            auto* grid = Child<QTableWidget>(d, "serverTable");
            for (int row = 0; row < grid->rowCount(); ++row)
                seen << grid->item(row, 1)->checkState();
            if (untick)
                grid->item(1, 1)->setCheckState(Qt::Unchecked);
            Later([d] { Child<QPushButton>(d, "okButton")->click(); });
        };
        person.OnMap = [](TMapDialog* d) { Later([d] { Child<QPushButton>(d, "okButton")->click(); }); };
        Child<QPushButton>(&Window, "runButton")->click();
        return seen;
    };
    EXPECT_EQ(run(true), (QList<Qt::CheckState>{Qt::Checked, Qt::Checked}));
    ASSERT_EQ(Protocol().value(Protocol().size() - 2), S(u"Успешно завершено"));
    EXPECT_EQ(run(false), (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));
}

// A line from a run's thread starts a step: once it works longer than the delay, its name and the
// busy bar show, while the window's events go on; the next line ends it.
TEST_F(RunEndTest, AStepThatWorksLongerThanTheDelayIsShown) {
    Window.SetStepDelay(100);
    Window.show();
    auto* step = Child<QLabel>(&Window, "stepLabel");
    auto* bar = Child<QWidget>(&Window, "busyBar");
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = step->isVisibleTo(&Window) && bar->isVisibleTo(&Window) ? step->text() : QString();
        EXPECT_TRUE(now.isEmpty() || now == step->toolTip()) << "a short line is shown whole";
        if (seen.isEmpty() || seen.constLast() != now)
            seen << now;
    });
    watch.start(5);
    std::unique_ptr<QThread> work(QThread::create([this] {
        Window.RunUi().Log(S(u"Быстрый шаг"));
        Window.RunUi().Log(S(u"Долгий шаг"));
        QThread::msleep(700);
        Window.RunUi().Log(S(u"Ok"));
    }));
    QEventLoop loop;
    QObject::connect(work.get(), &QThread::finished, &loop, &QEventLoop::quit);
    work->start();
    loop.exec();
    work->wait();
    watch.stop();
    EXPECT_FALSE(seen.contains(S(u"Выполняется: Быстрый шаг")));
    const qsizetype shown = seen.indexOf(S(u"Выполняется: Долгий шаг"));
    ASSERT_GE(shown, 0) << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.value(shown + 1), QString()) << "the next line ends the step";
    EXPECT_EQ(Protocol().mid(Protocol().size() - 3), (QStringList{S(u"Быстрый шаг"), S(u"Долгий шаг"), S(u"Ok")}));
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
