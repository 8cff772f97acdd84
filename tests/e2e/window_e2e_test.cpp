// Whole merges of the sample settings through the real main window, answered with the mouse and the
// keyboard the way a person does it. Each run must write the protocol and the result files that the
// batch program writes for the same choices.

#include "gui_test_helpers.h"
#include "e2e_scenarios.h"
#include "gui/controller_dialog.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>

using namespace gui_testing;

namespace {

// Types text key by key; a letter beyond ASCII comes as the text of an unnamed key, the way a
// Russian keyboard layout delivers it.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool Ticked(QTableWidget* grid, int row, int col) {
    return grid->item(row, col) && grid->item(row, col)->checkState() == Qt::Checked;
}

// Types a new name into a cell of the controller grid: F2, the text, Enter. Enter only ends the
// editing; the dialog stays open.
void TypeNewName(QDialog* dialog, QTableWidget* grid, int row, const QString& name) {
    grid->setCurrentCell(row, TControllerDialog::colNewName);
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* editor = nullptr;  // an earlier editor may still wait for its deletion, hidden
    for (QLineEdit* open : grid->viewport()->findChildren<QLineEdit*>()) {
        if (open->isVisible())
            editor = open;
    }
    ASSERT_NE(editor, nullptr) << "F2 opens the cell for editing";
    editor->selectAll();
    TypeText(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible()) << "Enter in a cell being edited does not close the dialog";
    EXPECT_EQ(grid->item(row, TControllerDialog::colNewName)->text(), name);
}

// The tree of the destination's views: each by its own title, four blanks per level.
const QStringList kRemoteServersViews = {
    QStringLiteral("Центральный диспетчерский пункт"),
    QStringLiteral("    Котельная №3"),
    QStringLiteral("        Котлы"),
    QStringLiteral("            Котёл 1"),
    QStringLiteral("        Насосная"),
    QStringLiteral("    Тепловые сети"),
    QStringLiteral("        Магистраль М1"),
    QStringLiteral("    Сводка аварий"),
};

const QStringList kLocalServerViews = {
    QStringLiteral("Теплосеть Восток"),
    QStringLiteral("    Котельная №3"),
    QStringLiteral("        Котлы"),
    QStringLiteral("            Котёл 1"),
    QStringLiteral("    ЦТП-1"),
    QStringLiteral("        Узел учёта"),
    QStringLiteral("    Насосная-2"),
    QStringLiteral("    Котельная №7"),
};

// The same choices as the plan of e2e::RemoteServers(), by keyboard.
void AnswerRemoteServers(TPerson& person) {
    person.OnOpcServers = [](TServerDialog* dialog) {
        auto* grid = Child<QTableWidget>(dialog, "serverTable");
        EXPECT_EQ(ColumnTexts(grid, 0), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.12")}));
        EXPECT_TRUE(Ticked(grid, 0, 1) && Ticked(grid, 1, 1)) << "every server starts ticked";
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_FALSE(Ticked(grid, 1, 1)) << "Space clears the tick of 10.0.0.12";
        EXPECT_TRUE(Ticked(grid, 0, 1));
        Later([grid] { QTest::keyClick(grid, Qt::Key_Return); });
    };
    person.OnMap = [](TMapDialog* dialog) {
        auto* list = Child<QTreeWidget>(dialog, "viewList");
        EXPECT_EQ(TreeTexts(list), kRemoteServersViews);
        EXPECT_EQ(SelectedEntry(list), 0);
        EXPECT_TRUE(Child<QCheckBox>(dialog, "addSubViewCheck")->isChecked());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(SelectedEntry(list), 2);
        Later([list] { QTest::keyClick(list, Qt::Key_Return); });
    };
}

// The same choices as the plan of e2e::LocalServer(): the mouse for the tick, the keyboard for
// the names, the address and the map dialog.
void AnswerLocalServer(TPerson& person) {
    person.OnControllers = [](TControllerDialog* dialog) {
        auto* grid = Child<QTableWidget>(dialog, "controllerTable");
        EXPECT_EQ(ColumnTexts(grid, TControllerDialog::colSourceName),
                  (QStringList{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("Счётчик ТС-1"), QStringLiteral("ЦТП-1"),
                               QStringLiteral("ЦТП-10"), QStringLiteral("Насосная-4"), QStringLiteral("ГЛОР-IP-1"),
                               QStringLiteral("ГЛОР-IP-12"), QStringLiteral("РС-1")}));
        EXPECT_EQ(ColumnTexts(grid, TControllerDialog::colNewID),
                  (QStringList{QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("6"), QStringLiteral("5"),
                               QStringLiteral("7"), QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1")}));
        EXPECT_EQ(ColumnTexts(grid, TControllerDialog::colNewName),
                  (QStringList{QStringLiteral("ВИРМ-8(4) - 2"), QStringLiteral("Счётчик ТС-1 - 1"),
                               QStringLiteral("ЦТП-1 - 1"), QStringLiteral("ЦТП-10"), QStringLiteral("Насосная-4"),
                               QStringLiteral("ГЛОР-IP-1 - 1"), QStringLiteral("ГЛОР-IP-12"), QStringLiteral("РС-1")}));
        // Columns fitted to their contents, headers included: no name is cut off.
        QHeaderView* header = grid->horizontalHeader();
        for (int col = 0; col < TControllerDialog::kColumnCount; ++col) {
            const QString label = grid->horizontalHeaderItem(col)->text();
            EXPECT_GE(grid->columnWidth(col), header->fontMetrics().horizontalAdvance(label)) << label.toStdString();
            for (int row = 0; row < grid->rowCount(); ++row) {
                const int textWidth = grid->fontMetrics().horizontalAdvance(grid->item(row, col)->text());
                EXPECT_GE(grid->columnWidth(col), textWidth) << "column " << col << " row " << row;
            }
        }
        ClickCheckBox(grid, 3, TControllerDialog::colTransfer);
        EXPECT_FALSE(Ticked(grid, 3, TControllerDialog::colTransfer)) << "a click clears the tick of ЦТП-10";
        TypeNewName(dialog, grid, 4, QStringLiteral("Насосная-5"));
        TypeNewName(dialog, grid, 6, QStringLiteral("ГЛОР-IP-20"));
        Later([grid] { QTest::keyClick(grid, Qt::Key_Return); });
    };
    person.OnInput = [](QInputDialog* input) {
        EXPECT_EQ(input->windowTitle(), QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]"));
        EXPECT_EQ(input->labelText(), QStringLiteral("Введите если знаете: "));
        EXPECT_EQ(input->textValue(), QStringLiteral("192.168.1.100"));
        auto* editor = input->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        TypeText(editor, QStringLiteral("10.0.3.99"));
        Later([editor] { QTest::keyClick(editor, Qt::Key_Return); });
    };
    person.OnMap = [](TMapDialog* dialog) {
        auto* list = Child<QTreeWidget>(dialog, "viewList");
        auto* subView = Child<QCheckBox>(dialog, "addSubViewCheck");
        EXPECT_EQ(TreeTexts(list), kLocalServerViews);
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(SelectedEntry(list), 7);
        QTest::keyClick(list, Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), subView) << "Tab goes from the view list to the check box";
        QTest::keyClick(subView, Qt::Key_Space);
        EXPECT_FALSE(subView->isChecked());
        Later([subView] { QTest::keyClick(subView, Qt::Key_Return); });
    };
}

// Empty SCADA: the run is confirmed first, naming the backups of the destination's files; no
// destination devices, every proposal taken with "Ok", the default address.
void AnswerEmptyDestination(TPerson& person) {
    person.OnBox = [](QMessageBox* box) {
        EXPECT_EQ(box->objectName(), QStringLiteral("emptyDestinationQuestion"));
        for (const char* file : {"Server/Settings/hwlayer.conf.bak", "Server/Settings/virm2m.conf.bak",
                                 "Server/Settings/iprslayer.conf.bak", "Scada/Settings/map.conf.bak"})
            EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(QStringLiteral("Куда/") + QString::fromLatin1(file))))
                << file << " in " << box->text().toStdString();
        EXPECT_FALSE(box->text().contains(QStringLiteral("opcclient.conf"))) << "the sample's list is already empty";
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << "a rewrite of [КУДА] is not the default";
        Later([box] { box->button(QMessageBox::Yes)->click(); });
    };
    person.OnControllers = [](TControllerDialog* dialog) {
        auto* grid = Child<QTableWidget>(dialog, "controllerTable");
        EXPECT_EQ(ColumnTexts(grid, TControllerDialog::colDestName), QStringList(8, QString()));
        EXPECT_EQ(ColumnTexts(grid, TControllerDialog::colNewName),
                  (QStringList{QStringLiteral("ВИРМ-8(4) - 1"), QStringLiteral("Счётчик ТС-1"), QStringLiteral("ЦТП-1"),
                               QStringLiteral("ЦТП-10"), QStringLiteral("Насосная-4"), QStringLiteral("ГЛОР-IP-1"),
                               QStringLiteral("ГЛОР-IP-12"), QStringLiteral("РС-1")}));
        auto* ok = Child<QPushButton>(dialog, "okButton");
        Later([ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    };
    person.OnInput = [](QInputDialog* input) {
        auto* editor = input->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        Later([editor] { QTest::keyClick(editor, Qt::Key_Return); });
    };
}

struct TWindowCase {
    const e2e::TScenario* Scenario;
    void (*Answer)(TPerson&);
    QStringList Windows;  // the modal windows the run shows, in order
    QStringList Summary;  // what the merge did, under the protocol
    int Warnings;
};

void PrintTo(const TWindowCase& c, std::ostream* os) {
    *os << c.Scenario->Name;
}

// Stands in for the file manager: the folder the window asked the desktop to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl& url) { Opened << url; }
};

// Under the protocol after a successful run: the result's full path, what the merge did, the
// warnings counted and picked out, and the result folder opened on request.
void CheckRunEnd(TMainWindow& window, const QString& root, const QStringList& summary, int warnings) {
    EXPECT_TRUE(Child<QWidget>(&window, "resultPanel")->isVisible());
    EXPECT_EQ(Child<QLabel>(&window, "resultPathLabel")->text(),
              QStringLiteral("Результат: ") + root + QDir::toNativeSeparators(QStringLiteral("КудаНовые/")));
    EXPECT_EQ(Child<QLabel>(&window, "summaryLabel")->text().split(u'\n'), summary);
    EXPECT_EQ(Child<QLabel>(&window, "warningsLabel")->text(), QStringLiteral("Предупреждений «Внимание»: %1").arg(warnings));

    // The panel takes room from the protocol, whose end stays in sight.
    auto* protocol = Child<QPlainTextEdit>(&window, "protocolView");
    QApplication::processEvents();
    EXPECT_EQ(protocol->verticalScrollBar()->value(), protocol->verticalScrollBar()->maximum());

    // The warning lines stand out, and F3 / Shift+F3 go from one to the next, round the end.
    QStringList seen;
    int coloured = 0;
    for (QTextBlock block = protocol->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(QStringLiteral("Внимание: ")))
            continue;
        const QTextCharFormat format = block.begin().fragment().charFormat();
        coloured += format.foreground().color() != protocol->palette().color(QPalette::Text) &&
                    format.fontWeight() == QFont::Bold;
    }
    EXPECT_EQ(coloured, warnings);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int i = 0; warnings > 0 && i < warnings + 1; ++i) {
        QTest::keyClick(protocol, Qt::Key_F3);
        seen << protocol->textCursor().selectedText();
    }
    for (const QString& line : std::as_const(seen))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Внимание: "))) << line.toStdString();
    if (warnings > 0) {
        EXPECT_EQ(seen.first(), seen.last()) << "round the end to the first again";
        EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), warnings);
        QTest::keyClick(protocol, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(protocol->textCursor().selectedText(), seen.value(seen.size() - 2));
    }

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    auto* open = Child<QPushButton>(&window, "openResultButton");
    EXPECT_TRUE(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(QDir::cleanPath(catcher.Opened[0].toLocalFile()),
              QDir::cleanPath(QDir::fromNativeSeparators(root) + QStringLiteral("/КудаНовые")));
}

class WindowMerge : public ::testing::TestWithParam<TWindowCase> {};

TEST_P(WindowMerge, GivesTheBatchProgramsProtocolAndResult) {
    const TWindowCase& c = GetParam();
    const e2e::TRun run(*c.Scenario);
    TMainWindow window;
    window.SetDialogs(new TControllerDialog(&window), new TServerDialog(&window), new TMapDialog(&window));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The root typed in, the options set, "Выполнить" pressed with the keyboard.
    auto* root = Child<QLineEdit>(&window, "rootEdit");
    root->selectAll();
    TypeText(root, run.Root());
    if (c.Scenario->EmptyDestination) {
        auto* empty = Child<QCheckBox>(&window, "emptyDestinationCheck");
        QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(6, empty->height() / 2));
        ASSERT_TRUE(empty->isChecked());
    }
    TPerson person;
    c.Answer(person);
    auto* runButton = Child<QPushButton>(&window, "runButton");
    runButton->setFocus();
    QTest::keyClick(runButton, Qt::Key_Space);

    EXPECT_EQ(person.Seen, c.Windows);
    QString guid;
    const QStringList protocol = e2e::NormalizeProtocol(
        Child<QPlainTextEdit>(&window, "protocolView")->toPlainText().split(u'\n'), run.Root(), &guid);
    EXPECT_EQ(protocol, e2e::ExpectedProtocol(*c.Scenario));
    e2e::CheckSettingsAfterRun(run, guid);
    EXPECT_EQ(window.focusWidget(), runButton) << "the keyboard can start the next run";
    CheckRunEnd(window, run.Root(), c.Summary, c.Warnings);

    // The batch program, given the same choices, writes the same lines and the same files.
    const e2e::TRun batchRun(*c.Scenario);
    const e2e::TBatchResult batch = e2e::RunBatch(batchRun);
    EXPECT_EQ(batch.ExitCode, 0);
    EXPECT_EQ(e2e::NormalizeProtocol(batch.Protocol, batchRun.Root()), protocol);
    const QMap<QString, QByteArray> windowFiles = e2e::ResultFiles(run);
    const QMap<QString, QByteArray> batchFiles = e2e::ResultFiles(batchRun);
    EXPECT_EQ(windowFiles.keys(), batchFiles.keys());
    for (auto it = batchFiles.begin(); it != batchFiles.end(); ++it)
        EXPECT_TRUE(windowFiles.value(it.key()) == it.value()) << it.key().toStdString() << " differs";
}

INSTANTIATE_TEST_SUITE_P(
    SampleSettings, WindowMerge,
    ::testing::Values(
        TWindowCase{&e2e::RemoteServers(), AnswerRemoteServers,
                    {QStringLiteral("TServerDialog"), QStringLiteral("TMapDialog")},
                    // The server step does not run: no lines about devices.
                    {QStringLiteral("OPC-серверов добавлено: 1 (10.0.0.1)"),
                     QStringLiteral("Видов карты добавлено: 8, удалено при оптимизации: 3 (с вложенными в них)"),
                     QStringLiteral("Проверка ссылок: новых замечаний 3 (в строках «Внимание»)")},
                    // The result's check: links to the views the optimisation removed.
                    3},
        TWindowCase{&e2e::LocalServer(), AnswerLocalServer,
                    {QStringLiteral("TControllerDialog"), QStringLiteral("QInputDialog"), QStringLiteral("TMapDialog")},
                    // The local controller takes a new number; the source's root view is not glued.
                    {QStringLiteral("OPC-серверов добавлено: 0"),
                     QStringLiteral("Устройств перенесено: 7, из них переименовано: 6, перенумеровано: 1"),
                     QStringLiteral("Устройств не перенесено: 1 (ЦТП-10)"),
                     QStringLiteral("Видов карты добавлено: 12, удалено при оптимизации: 2 (с вложенными в них)"),
                     QStringLiteral("Проверка ссылок: новых замечаний 3 (в строках «Внимание»); повторов ID и номеров, "
                                    "о которых сказано выше: 3")},
                    // The merge's own three, and three of the result's check.
                    6},
        TWindowCase{&e2e::EmptyDestination(), AnswerEmptyDestination,
                    {QStringLiteral("QMessageBox"), QStringLiteral("TControllerDialog"), QStringLiteral("QInputDialog")},
                    // The source's whole map of 16 views becomes the result's.
                    {QStringLiteral("OPC-серверов добавлено: 0"),
                     QStringLiteral("Устройств перенесено: 8, из них переименовано: 1, перенумеровано: 1"),
                     QStringLiteral("Устройств не перенесено: 0"),
                     QStringLiteral("Видов карты добавлено: 16, удалено при оптимизации: 0 (с вложенными в них)"),
                     QStringLiteral("Проверка ссылок: новых замечаний нет")},
                    0}),
    [](const ::testing::TestParamInfo<TWindowCase>& info) { return std::string(info.param.Scenario->Name); });

// A merge made once in the window is repeated in batch: the answers saved after the run as a plan
// give the batch program, on a fresh copy, the same result files.
TEST(WindowPlan, SavedAfterTheRunRepeatsItInBatch) {
    const e2e::TRun run(e2e::LocalServer());
    TMainWindow window;
    window.SetDialogs(new TControllerDialog(&window), new TServerDialog(&window), new TMapDialog(&window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* save = Child<QPushButton>(&window, "savePlanButton");
    EXPECT_FALSE(save->isEnabled()) << "no run, no answers";

    auto* root = Child<QLineEdit>(&window, "rootEdit");
    root->selectAll();
    TypeText(root, run.Root());
    {
        // The person answers the run's windows only; the file dialog is answered below.
        TPerson person;
        AnswerLocalServer(person);
        QTest::mouseClick(Child<QPushButton>(&window, "runButton"), Qt::LeftButton);
        ASSERT_EQ(person.Seen, (QStringList{QStringLiteral("TControllerDialog"), QStringLiteral("QInputDialog"),
                                            QStringLiteral("TMapDialog")}));
    }
    ASSERT_TRUE(save->isEnabled());

    QTemporaryDir out;
    const QString plan = out.filePath(QStringLiteral("план.json"));
    auto dialogSeen = std::make_shared<QString>();
    auto proposed = std::make_shared<QString>();
    OnModal<QFileDialog>([out = out.path(), dialogSeen, proposed](QFileDialog* dialog) {
        *dialogSeen = dialog->windowTitle();
        *proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(out + QStringLiteral("/план"));  // no suffix: ".json" is added
        static_cast<QDialog*>(dialog)->accept();  // as "Сохранить" does
    });
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(*dialogSeen, QStringLiteral("Сохранить ответы как план"));
    // Proposed in the settings root, named with the date and time, as the protocol is.
    EXPECT_EQ(QDir::cleanPath(QFileInfo(*proposed).path()), QDir::cleanPath(QDir::fromNativeSeparators(run.Root())));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^План \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.json$"))
                    .match(QFileInfo(*proposed).fileName())
                    .hasMatch())
        << proposed->toStdString();
    ASSERT_TRUE(QFileInfo::exists(plan));

    const e2e::TRun batchRun(e2e::LocalServer());
    const e2e::TBatchResult batch = e2e::RunCli({QStringLiteral("--plan"), plan, batchRun.Root()});
    EXPECT_EQ(batch.ExitCode, 0) << batch.Messages.toStdString();
    EXPECT_EQ(e2e::NormalizeProtocol(batch.Protocol, batchRun.Root()),
              e2e::NormalizeProtocol(Child<QPlainTextEdit>(&window, "protocolView")->toPlainText().split(u'\n'), run.Root()));
    const QMap<QString, QByteArray> windowFiles = e2e::ResultFiles(run);
    const QMap<QString, QByteArray> batchFiles = e2e::ResultFiles(batchRun);
    EXPECT_EQ(windowFiles.keys(), batchFiles.keys());
    for (auto it = batchFiles.begin(); it != batchFiles.end(); ++it)
        EXPECT_TRUE(windowFiles.value(it.key()) == it.value()) << it.key().toStdString() << " differs";
}

}  // namespace

#include "window_e2e_test.moc"
