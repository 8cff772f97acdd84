// The main window: its texts, the root fix, "Создать каталоги", a run from "Выполнить" and the
// questions and dialogs it shows for a run.

#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"
#include "gui_test_helpers.h"
#include "test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

using namespace gui_testing;
using testing_support::TTempRoot;

namespace {

// Protocol lines name folders with the platform's separator, a backslash on Windows and a slash
// elsewhere, so expected lines are built with this instead of a fixed character.
QString Sep() {
    return QString(QDir::separator());
}

// The main window with its three dialogs, created in the program's order.
class MainWindowTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no text, tick or size carries over from
    // one test to the next. The dialogs are children of Window, which deletes them; nothing here
    // may delete them too.
    MainWindowTest() {
        Window.SetDialogs(new TControllerDialog(&Window), new TServerDialog(&Window), new TMapDialog(&Window));
    }
    // Widgets are found by object name at each call, so a name changed in the window must be
    // changed here as well.
    QLineEdit* Root() { return Child<QLineEdit>(&Window, "rootEdit"); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(&Window, name); }
    // The split keeps empty lines: an empty view gives a list of one empty string, not an empty
    // list, and indexes in the tests count blank lines too.
    QStringList Protocol() { return Child<QPlainTextEdit>(&Window, "protocolView")->toPlainText().split(u'\n'); }

    TMainWindow Window;
};

TEST_F(MainWindowTest, StartsWithItsTextsAndTheDefaultRoot) {
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Объединение настроек ЛУВЕРТ.SCADA"));
    // The designed form or larger, for the protocol (below), always within the screen.
    const QRect available = Window.screen()->availableGeometry();
    // The designed width holds unless the screen is too small for it: 800 available pixels give
    // min(663, 760) = 663, while 640 give min(663, 600) = 600.
    EXPECT_GE(Window.width(), std::min(663, available.width() - 40));
    // The same rule for the height: 560 available pixels lower the bound to min(558, 520) = 520.
    EXPECT_GE(Window.height(), std::min(558, available.height() - 40));
    // Within the screen, unless the screen is narrower than the form can be (Wine's offscreen
    // screen is 800 pixels, its fonts wider).
    EXPECT_LE(Window.width(), std::max(available.width(), Window.minimumSizeHint().width()));
    EXPECT_LE(Window.height(), available.height());
    // Compared line for line, trailing spaces and blank lines included, so a change of the help
    // text in the window has to be repeated here exactly.
    const QStringList help = {
        QStringLiteral("Объединение настроек двух АРМ ЛУВЕРТ.SCADA "),
        QString(),
        QStringLiteral("[КУДА] - АРМ куда будут переноситься настройки"),
        QStringLiteral("[ОТКУДА] - АРМ откуда будут переноситься настройки"),
        QString(),
        QStringLiteral("Настройки АРМ должны быть созданы в версии ЛУВЕРТ.SCADA 2.3.1 и выше"),
        QStringLiteral("(в противном случае не будут перенесены настройки IP-, RS-концентраторов)."),
        QString(),
        QStringLiteral("Допускается: "),
        QStringLiteral("- полный перенос настроек"),
        QStringLiteral("- перенос выбранных контроллеров (ВИРМ, ГЛОР-IP)"),
        QString(),
        QStringLiteral("Ограничения в работе:"),
        QStringLiteral("- не переносятся Контейнеры оборудования  "),
        QStringLiteral("- не переносится БД original.gdb"),
        QString(),
        QStringLiteral("Выберите папку с каталогами настроек и нажимите Выполнить."),
        QString(),
        QStringLiteral("Новые настройки для АРМ [КУДА] будут созданы в папке [КУДАНовые]"),
        QString(),
        QStringLiteral("Программа не меняет файлов настроек в исходных папках [КУДА], [ОТКУДА]."),
    };
    EXPECT_EQ(Protocol(), help);
    auto* protocol = Child<QPlainTextEdit>(&Window, "protocolView");
    EXPECT_TRUE(protocol->isReadOnly());
    EXPECT_EQ(protocol->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The expectation calls the same function as the program, so it checks which two folders the
    // window passes to it, not which root the function picks.
    EXPECT_EQ(Root()->text(), InitialSettingsRoot(QCoreApplication::applicationDirPath(),
                                                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    EXPECT_TRUE(Child<QCheckBox>(&Window, "optimizeMapCheck")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&Window, "emptyDestinationCheck")->isChecked());
    EXPECT_EQ(Child<QLabel>(&Window, "protocolLabel")->font().pointSize(), 10);
    EXPECT_EQ(Child<QLabel>(&Window, "rootLabel")->font().pointSize(), 10);
    EXPECT_EQ(Window.font().pointSize(), 8);

    Child<QCheckBox>(&Window, "emptyDestinationCheck")->setFocus();  // FocusRoot moves it to the root
    Window.show();
    Window.activateWindow();
    // The application has a focus widget only while one of its windows is active, so the focus
    // cannot be checked before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    EXPECT_EQ(QApplication::focusWidget(), Root()) << "the root edit box has the focus once shown";
}

// On a 1366×768 screen (a task bar takes 40 pixels) the window first shows about forty protocol
// lines; a smaller screen gets a window that fits it.
TEST_F(MainWindowTest, TheFirstSizeShowsAboutFortyProtocolLines) {
    auto* protocol = Child<QPlainTextEdit>(&Window, "protocolView");
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    // Showing the window may leave it larger than designed. Going back to the designed size first
    // makes the viewport height measured below belong to the window size passed with it.
    Window.resize(663, 558);
    QApplication::processEvents();
    // Pixels from one line of text to the next; it turns viewport heights into numbers of lines
    // below.
    const int spacing = protocol->fontMetrics().lineSpacing();
    // The screen is passed as a rectangle, so the result does not depend on the machine's own
    // screen. 728 is the 768 pixels less the task bar's 40.
    const QSize laptop = DefaultWindowSize(Window.size(), protocol->viewport()->height(), spacing, QRect(0, 0, 1366, 728));
    EXPECT_LE(laptop.width(), 1366);
    EXPECT_LE(laptop.height(), 728 - 30) << "room for the title bar";
    Window.resize(laptop);
    QApplication::processEvents();
    // The whole-number division drops a line that is only partly visible, and 38 leaves a little
    // leeway under the forty aimed at.
    EXPECT_GE(protocol->viewport()->height() / spacing, 38) << laptop.height();
    // Here the numbers are made up and no window is resized: the screen is only 2 pixels higher
    // than the designed 558, so growing towards forty lines has to stop at 560.
    const QSize small = DefaultWindowSize(QSize(663, 558), 200, spacing, QRect(0, 0, 800, 560));
    EXPECT_LE(small.height(), 560);
    EXPECT_LE(small.width(), 800);
}

TEST_F(MainWindowTest, RunOnARootMissingAFolderGivesTheCheckError) {
    TTempRoot temp;
    // One of the four input folders exists. Three are missing, yet the protocol below has a single
    // error line: the check stops at the first missing folder, the destination's Server settings.
    QDir().mkpath(temp.Path(QStringLiteral("Куда/Scada/Settings")));
    QString typed = temp.Root();
    typed.chop(1);  // typed without its trailing separator
    Root()->setText(typed);

    // The click returns only when the run is over, so the root, the protocol and the button can be
    // read right after it.
    Button("runButton")->click();

    EXPECT_EQ(Root()->text(), temp.Root()) << "the root fix is written back";
    EXPECT_EQ(Protocol(), (QStringList{QStringLiteral("Проверка настроек..."),
                                       QStringLiteral("Ошибка - Папка не существует: ") + temp.Root() +
                                           QStringLiteral("Куда") + Sep() + QStringLiteral("Server") + Sep() +
                                           QStringLiteral("Settings") + Sep(),
                                       QStringLiteral("Завершено с ошибкой")}));
    EXPECT_TRUE(Button("runButton")->isEnabled());

    Button("runButton")->click();  // a second run starts from a cleared protocol
    // A protocol that was appended to would have six lines here.
    EXPECT_EQ(Protocol().size(), 3);
}

// Input folders and the server files in place, no concentrator file: the run asks whether to go on.
void PrepareRootWithoutConcentrators(const TTempRoot& temp) {
    // Both sides get the same folders and files, so no check of one side alone can stop the run
    // before the question.
    for (const char* side : {"Куда", "Откуда"}) {
        const QString server = temp.Path(QString::fromUtf8(side) + QStringLiteral("/Server/Settings/"));
        QDir().mkpath(server);
        QDir().mkpath(temp.Path(QString::fromUtf8(side) + QStringLiteral("/Scada/Settings")));
        for (const char* file : {"hwlayer.conf", "virm2m.conf"}) {
            // Opening for writing creates the file and leaves it empty; its presence is enough to
            // get the run as far as the question. The QFile closes itself at the end of each pass.
            QFile f(server + QString::fromUtf8(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
}

TEST_F(MainWindowTest, QuestionDuringARunIsAYesNoBoxAndTheRunCannotStartTwice) {
    struct TCase {
        const char* Name;
        QMessageBox::StandardButton Answer;
        // Only the beginning of the second protocol line: after "Нет файла: " comes a path inside
        // the temporary root, which differs from run to run.
        QString SecondLine;
    };
    // Closing the box must count as "no", hence the same error in the first two cases.
    const TCase cases[] = {
        {"no", QMessageBox::No, QStringLiteral("Ошибка - Ошибка настроек ГЛОР-IP")},
        {"close box", QMessageBox::NoButton, QStringLiteral("Ошибка - Ошибка настроек ГЛОР-IP")},
        // Yes goes on to the next check, which misses the maps.
        {"yes", QMessageBox::Yes, QStringLiteral("Ошибка - Нет файла: ")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has a root of its own but shares the window, so a button left disabled or a
        // protocol left uncleared by one case shows up in the next.
        TTempRoot temp;
        PrepareRootWithoutConcentrators(temp);
        Root()->setText(temp.Root());
        bool checkedWhileAsking = false;
        // Set up before the click, because the click does not return while the box is open. The
        // action runs inside that click, so the locals it captures by reference are still alive.
        OnModal<QMessageBox>([&](QMessageBox* box) {
            checkedWhileAsking = true;
            EXPECT_EQ(box->windowTitle(), ApplicationTitle());
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_FALSE(box->text().contains(u'\r'));
            EXPECT_TRUE(box->text().contains(QStringLiteral("\nПродолжить?")));
            // The run is waiting for the answer: the button is off, and a press does nothing.
            EXPECT_FALSE(Button("runButton")->isEnabled());
            const QStringList before = Protocol();
            // Called directly, since a disabled button would swallow a click: the guard against a
            // second run has to be in RunMerge itself. A run that started would clear or extend
            // the protocol.
            Window.RunMerge();
            EXPECT_EQ(Protocol(), before);
            if (c.Answer == QMessageBox::NoButton)
                box->close();
            else
                box->button(c.Answer)->click();
        });
        Button("runButton")->click();
        // Without a box the expectations in the action would be skipped unnoticed and the click
        // would simply return; the flag turns that into a failure.
        EXPECT_TRUE(checkedWhileAsking);
        const QStringList protocol = Protocol();
        // Three lines whatever the answer: the question and its answer leave no line of their own
        // in the protocol.
        ASSERT_EQ(protocol.size(), 3) << protocol.join(u'|').toStdString();
        EXPECT_EQ(protocol[0], QStringLiteral("Проверка настроек..."));
        EXPECT_TRUE(protocol[1].startsWith(c.SecondLine)) << protocol[1].toStdString();
        EXPECT_EQ(protocol[2], QStringLiteral("Завершено с ошибкой"));
        EXPECT_TRUE(Button("runButton")->isEnabled());
    }
}

TEST_F(MainWindowTest, CreateFoldersMakesTheFourInputFolders) {
    TTempRoot temp;
    const QString root = temp.Root() + QStringLiteral("Новая папка");  // does not exist yet
    Root()->setText(root);
    const QStringList expected = {QString(), QStringLiteral("В каталоге создана структура папок настроек: Настройки") + Sep()};
    // The second press finds the folders in place. It has to end as the first did: no second
    // separator after the root, no error, and the message replacing the old one instead of
    // following it.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        Button("createFoldersButton")->click();
        EXPECT_EQ(Root()->text(), root + Sep());
        EXPECT_EQ(Protocol(), expected);
        for (const char* folder : {"Куда/Scada/Settings", "Куда/Server/Settings", "Откуда/Scada/Settings",
                                   "Откуда/Server/Settings"})
            EXPECT_TRUE(QFileInfo(root + u'/' + QString::fromUtf8(folder)).isDir()) << folder;
    }
    // The result folder belongs to a run; this button prepares the inputs alone.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/КудаНовые")));
}

TEST_F(MainWindowTest, CreateFoldersFailureShowsAnErrorBox) {
    TTempRoot temp;
    // An ordinary file stands where the root folder should be, so no folder can be created under
    // it on any platform.
    const QString blocker = temp.Root() + QStringLiteral("файл");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Root()->setText(blocker);
    auto box = AnswerMessageBox();
    Button("createFoldersButton")->click();
    EXPECT_TRUE(box->Shown);
    EXPECT_EQ(box->Caption, ApplicationTitle());
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
    EXPECT_FALSE(box->Text.isEmpty());
    // value(1) gives an empty string when the protocol is shorter, so the test fails instead of
    // reading past the end of the list.
    EXPECT_EQ(Protocol().value(1), QStringLiteral("В каталоге создана структура папок настроек: Настройки") + Sep());
}

TEST_F(MainWindowTest, FolderButtonPutsThePickedFolderIntoTheRoot) {
    TTempRoot temp;
    const QString picked = temp.Root() + QStringLiteral("Настройки");
    QDir().mkpath(picked);
    OnModal<QFileDialog>([&picked](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(picked);
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object. Nothing is selected inside the folder, so the dialog returns the folder it
        // stands in.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Button("chooseRootButton")->click();
    EXPECT_EQ(Root()->text(), QDir::toNativeSeparators(picked));

    // The text is not a path on purpose: whatever the window might put back from the dialog after
    // a cancel would differ from it.
    Root()->setText(QStringLiteral("как было"));
    OnModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    Button("chooseRootButton")->click();
    EXPECT_EQ(Root()->text(), QStringLiteral("как было"));
}

// Answers every window of a run the way the batch program does without a plan: "Ok" in each
// dialog, "no" to each question, the default in each input box.
void AnswerByDefault(TPerson& person) {
    person.OnBox = [](QMessageBox* box) {
        // Some boxes have no "no" button, such as an error with "Ok" alone; those are closed, so
        // that they cannot hold up the run.
        Later([box] {
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->close();
        });
    };
    // Accepted untouched, an input box returns the default text it was opened with.
    person.OnInput = [](QInputDialog* input) { Later([input] { input->accept(); }); };
    person.OnOpcServers = [](TServerDialog* dialog) { Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); }); };
    person.OnControllers = [](TControllerDialog* dialog) { Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); }); };
    person.OnMap = [](TMapDialog* dialog) { Later([dialog] { Child<QPushButton>(dialog, "okButton")->click(); }); };
}

// A whole run of the sample settings from "Выполнить" writes the protocol that the batch
// program prints for the same settings.
TEST_F(MainWindowTest, WholeRunOnTheSampleMatchesTheBatchProgram) {
    // Two copies, because a run writes into its root: the second program on the same folder would
    // find the first one's result and working copies, and its protocol would differ.
    TTempRoot windowRoot;
    windowRoot.CopyExample();
    TTempRoot batchRoot;
    batchRoot.CopyExample();

    Root()->setText(windowRoot.Root());
    // Has to outlive the click: it answers the windows during the run, and its list of the windows
    // seen is read at the end.
    TPerson answers;
    AnswerByDefault(answers);
    Button("runButton")->click();
    QStringList protocol = Protocol();
    // The two roots have different paths, so both protocols get the same placeholder before they
    // are compared.
    protocol.replaceInStrings(windowRoot.Root(), QStringLiteral("<root>"));

    const testing_support::TProgramRun batch =
        testing_support::RunProgram(QStringLiteral(LUVERT_CLI_PATH), {batchRoot.Root()}, 60000);
    ASSERT_TRUE(batch.Finished);
    QStringList expected = QString::fromUtf8(batch.Out).split(u'\n');
    // Output that ends with a line break splits into one empty string too many: "a\nb\n" gives
    // "a", "b" and "". The window's text has no such last line.
    if (expected.value(expected.size() - 1).isEmpty())
        expected.removeLast();
    expected.replaceInStrings(batchRoot.Root(), QStringLiteral("<root>"));

    EXPECT_EQ(protocol, expected) << "window:\n" << protocol.join(u'\n').toStdString() << "\nbatch:\n"
                                  << expected.join(u'\n').toStdString();
    // The server dialog must appear exactly when the protocol has its step, so the test holds
    // whether or not the sample has servers to choose.
    EXPECT_EQ(answers.Seen.contains(QStringLiteral("TServerDialog")),
              protocol.contains(QStringLiteral("Следует выбрать ОРС-сервера, которые будут перенесены")));
    EXPECT_EQ(answers.Seen.contains(QStringLiteral("TMapDialog")),
              protocol.contains(QStringLiteral("Удаление tmp-файлов...")));
    // Success is not assumed: the batch program's exit code decides which last line the window
    // must show, so both have to end the same way.
    EXPECT_EQ(protocol.last(), batch.ExitCode == 0
                                   ? QStringLiteral("Создана новая папка конфигурации: КудаНовые") + Sep()
                                   : QStringLiteral("Завершено с ошибкой"));
}

// What the run asks of the window: message boxes with the title and the three dialogs.
TEST_F(MainWindowTest, RunInterfaceShowsTheRightWindows) {
    // Each answer is set up before the call it belongs to, since the call blocks until its window
    // is closed.
    auto error = AnswerMessageBox();
    Window.RunUi().ShowError(QStringLiteral("Первая строка\r\nВторая строка"));
    EXPECT_EQ(error->Caption, ApplicationTitle());
    EXPECT_EQ(error->Text, QStringLiteral("Первая строка\nВторая строка"));
    EXPECT_EQ(error->Icon, QMessageBox::Critical);

    // Closing the box without an answer has to count as a refusal, so it gives false just as "no"
    // does.
    for (auto [answer, expected] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false},
                                    std::pair{QMessageBox::NoButton, false}}) {
        auto question = AnswerMessageBox(answer);
        EXPECT_EQ(Window.RunUi().Confirm(TQuestion::OwnServerHost, QStringLiteral("10.0.0.1"),
                               QStringLiteral("Это IP-адрес машины SCADA?"), TDialogIcon::Question),
                  expected);
        EXPECT_EQ(question->Caption, ApplicationTitle());
        EXPECT_EQ(question->Icon, QMessageBox::Question);
    }

    OnModal<QInputDialog>([](QInputDialog* input) {
        EXPECT_EQ(input->windowTitle(), QStringLiteral("Заголовок"));
        EXPECT_EQ(input->labelText(), QStringLiteral("Адрес"));
        EXPECT_EQ(input->textValue(), QStringLiteral("192.168.1.100"));
        input->setTextValue(QStringLiteral("10.9.9.9"));
        input->accept();
    });
    EXPECT_EQ(Window.RunUi().InputText(QStringLiteral("Заголовок"), QStringLiteral("Адрес"), QStringLiteral("192.168.1.100")),
              QStringLiteral("10.9.9.9"));
    OnModal<QInputDialog>([](QInputDialog* input) {
        // The text is changed before the cancel, so getting the default back proves that the typed
        // text is dropped, not merely that nothing was typed.
        input->setTextValue(QStringLiteral("10.9.9.9"));
        input->reject();
    });
    EXPECT_EQ(Window.RunUi().InputText(QStringLiteral("Заголовок"), QStringLiteral("Адрес"), QStringLiteral("192.168.1.100")),
              QStringLiteral("192.168.1.100"));

    QList<TOpcServerRow> rows = {{QStringLiteral("10.0.0.1"), true}};
    OnModal<TServerDialog>([this](TServerDialog* shown) {
        EXPECT_EQ(shown->parentWidget(), &Window);
        EXPECT_TRUE(shown->isModal());
        Child<QPushButton>(shown, "okButton")->click();
    });
    EXPECT_TRUE(Window.RunUi().SelectOpcServers(rows));

    TControllerChoice table;
    OnModal<TControllerDialog>([this](TControllerDialog* shown) {
        EXPECT_EQ(shown->parentWidget(), &Window);
        LeaveWithout(shown, TWayOut::AbortButton);
    });
    EXPECT_FALSE(Window.RunUi().EditControllerSelection(table));

    TMapViewChoice choice;
    OnModal<TMapDialog>([this](TMapDialog* shown) {
        EXPECT_EQ(shown->parentWidget(), &Window);
        Child<QPushButton>(shown, "okButton")->click();
    });
    EXPECT_TRUE(Window.RunUi().ChooseMapView({{QStringLiteral("Безымянный"), QStringLiteral("Безымянный"), 1, QStringLiteral("X")}}, choice,
                                   [](const TMapViewChoice&) { return QString(); }, {}));
}

// The result panel stands beside the protocol and costs none of its lines: on a 1366×768 screen
// the window still shows forty of them once a run has ended. The panel is as wide as the longest
// path it names, which its lines cannot wrap.
TEST_F(MainWindowTest, AfterARunTheProtocolKeepsItsFortyLinesBesideTheResult) {
    auto* protocol = Child<QPlainTextEdit>(&Window, "protocolView");
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.resize(663, 558);
    QApplication::processEvents();
    const int spacing = protocol->fontMetrics().lineSpacing();
    // The full 768 pixels this time, with no task bar taken off, so the test can ask for forty
    // whole lines instead of 38.
    Window.resize(DefaultWindowSize(Window.size(), protocol->viewport()->height(), spacing, QRect(0, 0, 1366, 768)));
    QApplication::processEvents();
    // Measured in the final size but before the run, so that a panel taking even one pixel of
    // height from the protocol is noticed.
    const int before = protocol->viewport()->height();

    TTempRoot temp;
    // Two levels of long names make the result path wide enough to be cut off if the panel did not
    // grow with it.
    const QString folders = QStringLiteral("Объект-с-длинным-названием/Настройки-рабочих-станций-диспетчерской");
    testing_support::CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR "/Настройки"), temp.Path(folders));
    Root()->setText(temp.Path(folders));
    TPerson answers;
    AnswerByDefault(answers);
    Button("runButton")->click();
    QApplication::processEvents();
    ASSERT_TRUE(Child<QWidget>(&Window, "resultPanel")->isVisible());
    // The summary stays hidden after a failed run, so this also makes sure that the run succeeded;
    // if it did not, the protocol is printed to show why.
    ASSERT_TRUE(Child<QWidget>(&Window, "summaryLabel")->isVisible()) << Protocol().join(u'\n').toStdString();
    EXPECT_EQ(protocol->viewport()->height(), before) << "the panel takes no protocol lines";
    EXPECT_GE(protocol->viewport()->height() / spacing, 40);
    auto* path = Child<QLabel>(&Window, "resultPathLabel");
    // Drops the label's first word and keeps the rest, spaces included: "a: b c" gives "b c". What
    // remains is the path.
    const QString shown = path->text().section(u' ', 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Настройки-рабочих-станций-диспетчерской"))) << shown.toStdString();
    // The width of the drawn text is compared with the room inside the label's margins, because a
    // label that is too narrow cuts its text while text() still returns all of it.
    EXPECT_GE(path->contentsRect().width(), path->fontMetrics().horizontalAdvance(shown)) << "the path is shown whole";
}

}  // namespace

