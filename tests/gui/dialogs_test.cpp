// The three dialogs of a run, driven through their real widgets.

#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"
#include "gui_test_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace gui_testing;

namespace {

const QList<TWayOut> kWaysOut = {TWayOut::AbortButton, TWayOut::CloseBox, TWayOut::EscapeKey};

// The owner window the dialogs belong to, as the main window in the program.
class DialogTest : public ::testing::Test {
protected:
    QWidget Owner;
};

// ---- OPC server dialog ----

QList<TOpcServerRow> ThreeServers() {
    return {{QStringLiteral("10.0.0.1"), true}, {QStringLiteral("localhost"), true},
            {QStringLiteral("10.0.0.12"), true}};
}

TEST_F(DialogTest, OpcServersShowsTheRowsAndReturnsTheTicksOnOk) {
    TServerDialog dialog(&Owner);
    QList<TOpcServerRow> rows = ThreeServers();
    rows[2].Transfer = false;  // a row may come unticked; the grid shows it so
    OnModal<TServerDialog>([](TServerDialog* shown) {
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("OPC-сервера в SCADA [ОТКУДА]"));
        // The form's size, or more where the platform's font needs it.
        EXPECT_EQ(shown->size(), QSize(524, 298).expandedTo(shown->minimumSizeHint()));
        auto* grid = Child<QTableWidget>(shown, "serverTable");
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("IP-адрес OPC-сервера"));
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Перенос"));
        EXPECT_EQ(grid->columnWidth(0), 403);
        EXPECT_EQ(grid->columnWidth(1), 98);
        EXPECT_EQ(ColumnTexts(grid, 0),
                  (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("localhost"), QStringLiteral("10.0.0.12")}));
        for (int row = 0; row < grid->rowCount(); ++row) {
            EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsEditable);
            EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsUserCheckable);
            EXPECT_EQ(grid->item(row, 0)->background().color(), InactiveCaptionColor());
            EXPECT_TRUE(grid->item(row, 1)->flags() & Qt::ItemIsUserCheckable);
        }
        EXPECT_EQ(grid->item(2, 1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Child<QLabel>(shown, "transferHintLabel")->text(),
                  QStringLiteral("Укажите ОРС-сервера, которые необходимо перенести"));

        ClickCheckBox(grid, 1, 1);  // untick localhost
        ClickCheckBox(grid, 2, 1);  // tick 10.0.0.12
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(rows));
    EXPECT_TRUE(rows[0].Transfer);
    EXPECT_FALSE(rows[1].Transfer);
    EXPECT_TRUE(rows[2].Transfer);
    EXPECT_EQ(rows[1].Host, QStringLiteral("localhost"));
}

TEST_F(DialogTest, OpcServersEnterIsOk) {
    TServerDialog dialog(&Owner);
    QList<TOpcServerRow> rows = ThreeServers();
    OnModal<TServerDialog>([](TServerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "serverTable");
        ClickCheckBox(grid, 0, 1);
        QTest::keyClick(grid, Qt::Key_Return);
    });
    ASSERT_TRUE(dialog.Execute(rows));
    EXPECT_FALSE(rows[0].Transfer);
}

TEST_F(DialogTest, OpcServersEveryOtherWayOutAbortsAndKeepsTheRows) {
    TServerDialog dialog(&Owner);
    for (TWayOut way : kWaysOut) {
        SCOPED_TRACE(WayOutName(way));
        QList<TOpcServerRow> rows = ThreeServers();
        OnModal<TServerDialog>([way](TServerDialog* shown) {
            ClickCheckBox(Child<QTableWidget>(shown, "serverTable"), 0, 1);
            LeaveWithout(shown, way);
        });
        EXPECT_FALSE(dialog.Execute(rows));
        EXPECT_TRUE(rows[0].Transfer);
    }
}

TEST_F(DialogTest, OpcServersRefillsTheGridOnEveryShowing) {
    TServerDialog dialog(&Owner);
    QList<TOpcServerRow> first = ThreeServers();
    OnModal<TServerDialog>([](TServerDialog* shown) { Child<QPushButton>(shown, "okButton")->click(); });
    ASSERT_TRUE(dialog.Execute(first));

    QList<TOpcServerRow> second = {{QStringLiteral("192.168.5.5"), true}, {QStringLiteral("192.168.5.6"), true}};
    OnModal<TServerDialog>([](TServerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "serverTable");
        EXPECT_EQ(ColumnTexts(grid, 0), (QStringList{QStringLiteral("192.168.5.5"), QStringLiteral("192.168.5.6")}));
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(second));
}

// ---- Controller dialog ----

// Three destination devices, two offers: row 3 has no offer and no box.
TControllerChoice SampleChoice() {
    TControllerChoice choice;
    choice.Dest = {{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("192.168.1.10"), 1},
                   {QStringLiteral("Насос"), QStringLiteral("192.168.1.11"), 2},
                   {QStringLiteral("Очень длинное имя контроллера на станции"), QStringLiteral("192.168.1.12"), -1}};
    choice.Source = {{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("localhost"), 0, 3, QStringLiteral("ВИРМ-8(4) - 1")},
                     {QStringLiteral("Насос"), QStringLiteral("10.1.1.2"), 2, 4, QStringLiteral("Насос - 1")}};
    return choice;
}

// The texts a row of the grid must show: the destination's device, then the offer.
QStringList ExpectedRow(const TControllerChoice& choice, int index) {
    QStringList texts(TControllerDialog::kColumnCount);
    if (index < choice.Dest.size()) {
        const TPresentController& d = choice.Dest[index];
        texts[0] = d.Name;
        texts[1] = d.IP;
        texts[2] = QString::number(d.ID);
    }
    if (index < choice.Source.size()) {
        const TOfferedController& o = choice.Source[index];
        texts[3] = o.Name;
        texts[4] = o.IP;
        texts[5] = QString::number(o.ID);
        texts[6] = QString::number(o.NewID);
        texts[7] = o.NewName;
    }
    return texts;
}

QList<Qt::CheckState> BoxStates(QTableWidget* grid) {
    QList<Qt::CheckState> states;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem* item = grid->item(row, TControllerDialog::colTransfer);
        states << (item->flags() & Qt::ItemIsUserCheckable ? item->checkState() : Qt::PartiallyChecked);
    }
    return states;  // PartiallyChecked stands for "no box"
}

TEST_F(DialogTest, ControllersShowExactlyWhatTheTableHolds) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    table.Source[1].Transfer = false;  // as a person left it before
    OnModal<TControllerDialog>([&table](TControllerDialog* shown) {
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Имена контроллеров в адресном пространстве ОРС-серверов"));
        EXPECT_EQ(shown->size(), QSize(793, 458).expandedTo(shown->minimumSizeHint()));
        EXPECT_EQ(Child<QLabel>(shown, "transferHintLabel")->text(),
                  QStringLiteral("Укажите контроллеры, которые необходимо перенести "));
        EXPECT_EQ(Child<QLabel>(shown, "renameHintLabel")->text(),
                  QStringLiteral("По необходимости вы можете изменить имя контроллера в столбце [Новое имя]"));
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        ASSERT_EQ(grid->columnCount(), TControllerDialog::kColumnCount);
        ASSERT_EQ(grid->rowCount(), 3);
        const QFont headerFont = grid->horizontalHeader()->font();
        EXPECT_TRUE(headerFont.bold());
        const QFontMetrics boldMetrics(headerFont);
        const QStringList headers = TControllerDialog::Headers();
        for (int col = 0; col < TControllerDialog::kColumnCount; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(grid->horizontalHeaderItem(col)->text(), headers[col]);
            // Fitted to the contents, header included, with the margin: nothing is cut off.
            EXPECT_GE(grid->columnWidth(col), boldMetrics.horizontalAdvance(headers[col]) + 4);
            for (int row = 0; row < grid->rowCount(); ++row) {
                QTableWidgetItem* item = grid->item(row, col);
                EXPECT_EQ(item->text(), ExpectedRow(table, row)[col]);
                EXPECT_GE(grid->columnWidth(col), grid->fontMetrics().horizontalAdvance(item->text()) + 4);
                const bool box = col == TControllerDialog::colTransfer && row < table.Source.size();
                EXPECT_EQ(bool(item->flags() & Qt::ItemIsUserCheckable), box);
                if (box)
                    EXPECT_EQ(item->checkState() == Qt::Checked, table.Source[row].Transfer);
                else
                    EXPECT_FALSE(item->data(Qt::CheckStateRole).isValid());
                EXPECT_EQ(bool(item->flags() & Qt::ItemIsEditable), col == TControllerDialog::colNewName);
                if (col <= 2)
                    EXPECT_EQ(item->background().color(), InactiveCaptionColor());
                else if (col <= 6)
                    EXPECT_EQ(item->background().color(), ActiveCaptionColor());
                else
                    EXPECT_FALSE(item->data(Qt::BackgroundRole).isValid()) << "the grid's own colour";
            }
        }
        Child<QPushButton>(shown, "okButton")->click();
    });
    const TControllerChoice before = table;
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table, before);  // nothing changed, nothing written differently
}

TEST_F(DialogTest, ControllersOkWritesTheNewNamesAndTicksBack) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        // Type a new name into column 7 of the second source row and confirm it with Enter.
        grid->setCurrentCell(1, TControllerDialog::colNewName);
        grid->editItem(grid->item(1, TControllerDialog::colNewName));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Pump 7"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the editor hands its text over once events run
        EXPECT_EQ(grid->item(1, TControllerDialog::colNewName)->text(), QStringLiteral("Pump 7"));
        EXPECT_TRUE(shown->isVisible()) << "Enter in the editor only ends the editing";
        ClickCheckBox(grid, 0, TControllerDialog::colTransfer);
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("Pump 7"));
    EXPECT_EQ(table.Source[0].NewName, QStringLiteral("ВИРМ-8(4) - 1"));
    EXPECT_FALSE(table.Source[0].Transfer);
    EXPECT_TRUE(table.Source[1].Transfer);
    EXPECT_EQ(table.Source.size(), 2) << "the row without an offer gives none";
    EXPECT_EQ(table.Source[1].Name, QStringLiteral("Насос"));
}

TEST_F(DialogTest, ControllersEnterIsOk) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([](TControllerDialog* shown) { QTest::keyClick(Child<QTableWidget>(shown, "controllerTable"), Qt::Key_Return); });
    EXPECT_TRUE(dialog.Execute(table));
}

// Tab goes from the grid to "Ok" and on, as it does from every other control; the arrows stay
// in the grid.
TEST_F(DialogTest, TabLeavesTheGridsOfBothDialogs) {
    const auto tabOut = [](QDialog* shown, const char* gridName) {
        auto* grid = Child<QTableWidget>(shown, gridName);
        grid->setFocus();
        const int row = grid->currentRow();
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(shown->focusWidget(), Child<QWidget>(shown, "okButton")) << gridName;
        EXPECT_EQ(grid->currentRow(), row) << gridName;
        QTest::keyClick(shown->focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(shown->focusWidget(), grid) << gridName;
        LeaveWithout(shown, TWayOut::AbortButton);
    };
    TServerDialog servers(&Owner);
    QList<TOpcServerRow> rows = {{QStringLiteral("10.0.0.1"), true}, {QStringLiteral("10.0.0.2"), true}};
    OnModal<TServerDialog>([&](TServerDialog* shown) { tabOut(shown, "serverTable"); });
    EXPECT_FALSE(servers.Execute(rows));
    TControllerDialog controllers(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([&](TControllerDialog* shown) { tabOut(shown, "controllerTable"); });
    EXPECT_FALSE(controllers.Execute(table));
}

// Shown again after a refused name, the dialog stands on that name, open for typing.
TEST_F(DialogTest, ControllersOpenTheRefusedNameForEditing) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    table.RefusedOffer = 1;
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(grid->currentColumn(), int(TControllerDialog::colNewName));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the name cell is being edited";
        QTest::keyClicks(editor, QStringLiteral("Pump 9"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("Pump 9")) << "typing replaces the refused name";
}

TEST_F(DialogTest, ControllersEveryOtherWayOutAbortsAndKeepsTheTable) {
    TControllerDialog dialog(&Owner);
    for (TWayOut way : kWaysOut) {
        SCOPED_TRACE(WayOutName(way));
        TControllerChoice table = SampleChoice();
        const TControllerChoice before = table;
        OnModal<TControllerDialog>([way](TControllerDialog* shown) {
            ClickCheckBox(Child<QTableWidget>(shown, "controllerTable"), 0, TControllerDialog::colTransfer);
            LeaveWithout(shown, way);
        });
        EXPECT_FALSE(dialog.Execute(table));
        EXPECT_EQ(table, before);
    }
}

// The header "Перенос" flips every box; the state it gives survives into the next showing,
// where the boxes start ticked again.
TEST_F(DialogTest, ControllersHeaderClickFlipsEveryBoxAndKeepsItsStateBetweenRuns) {
    TControllerDialog dialog(&Owner);
    const QList<Qt::CheckState> allOn = {Qt::Checked, Qt::Checked, Qt::PartiallyChecked};
    const QList<Qt::CheckState> allOff = {Qt::Unchecked, Qt::Unchecked, Qt::PartiallyChecked};

    TControllerChoice first = SampleChoice();
    OnModal<TControllerDialog>([&](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOff);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOff);
        ClickHeader(grid, TControllerDialog::colNewName);  // other headers do nothing
        EXPECT_EQ(BoxStates(grid), allOff);
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(first));
    EXPECT_FALSE(first.Source[0].Transfer);
    EXPECT_FALSE(first.Source[1].Transfer);

    // Three clicks left the state "off": the next click gives "on", which the boxes already are.
    TControllerChoice second = SampleChoice();
    OnModal<TControllerDialog>([&](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOff);
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(second));
    EXPECT_FALSE(second.Source[0].Transfer);
}

// ---- Map dialog ----

QList<TMapViewEntry> SampleViews() {
    return {{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("V0")},
            {QStringLiteral("Главный : Насосная"), QStringLiteral("Насосная"), 1, QStringLiteral("V1")},
            {QStringLiteral("Главный : Насосная : Щит"), QStringLiteral("Щит"), 2, QStringLiteral("V2")}};
}

QTreeWidget* ViewList(QWidget* dialog) {
    return Child<QTreeWidget>(dialog, "viewList");
}

TEST_F(DialogTest, MapListsTheViewsAndGluesTheChosenOne) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;  // the run offers entry 0
    QList<TMapViewChoice> glued;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Склейка карт"));
        EXPECT_GE(shown->width(), 960);  // room for the drawing beside the list
        EXPECT_GE(shown->height(), 600);
        EXPECT_EQ(Child<QLabel>(shown, "viewListLabel")->text(), QStringLiteral("Иерархия видов карты [КУДА]"));
        EXPECT_TRUE(Child<QCheckBox>(shown, "addSubViewCheck")->isChecked());
        for (const char* button : {"okButton", "abortButton"})
            EXPECT_EQ(Child<QWidget>(shown, button)->size(), QSize(75, 25)) << button;
        QTreeWidget* list = ViewList(shown);
        // Each view by its own title under the one it belongs to, the whole path as its tooltip.
        EXPECT_EQ(TreeTexts(list), (QStringList{QStringLiteral("Главный"), QStringLiteral("    Насосная"),
                                                QStringLiteral("        Щит")}));
        QTreeWidgetItem* shield = list->topLevelItem(0)->child(0)->child(0);
        EXPECT_EQ(shield->toolTip(0), QStringLiteral("Главный : Насосная : Щит"));
        EXPECT_TRUE(shield->parent()->isExpanded());
        EXPECT_EQ(SelectedEntry(list), 0);
        SelectEntry(list, 2);
        Child<QPushButton>(shown, "okButton")->click();
    });
    const bool ok = dialog.Execute(SampleViews(), choice, [&glued](const TMapViewChoice& c) {
        glued << c;
        return QString();
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(glued.size(), 1);
    EXPECT_EQ(glued[0].Index, 2);
    EXPECT_TRUE(glued[0].AddSubView);
    EXPECT_EQ(choice.Index, 2);
}

// A big map: the root, 40 boiler houses below it and 99 pumps in each, 4,000 views in all.
QList<TMapViewEntry> ManyViews() {
    const QString root = QStringLiteral("Центральный диспетчерский пункт");
    QList<TMapViewEntry> entries = {{root, root, 1, QStringLiteral("R")}};
    for (int house = 1; house <= 40; ++house) {
        const QString title = QStringLiteral("Котельная №%1").arg(house);
        const QString path = root + QStringLiteral(" : ") + title;
        entries.append({path, title, 1, QStringLiteral("H%1").arg(house)});
        for (int pump = 1; pump <= 99; ++pump) {
            const QString own = QStringLiteral("Насос %1.%2").arg(house).arg(pump);
            entries.append({path + QStringLiteral(" : ") + own, own, 2, QStringLiteral("P%1.%2").arg(house).arg(pump)});
        }
    }
    return entries;
}

TEST_F(DialogTest, MapFilterFindsAViewAmongThousandsByAnyPartOfItsPath) {
    const QList<TMapViewEntry> entries = ManyViews();
    ASSERT_EQ(entries.size(), 4001);
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    int glued = -2;
    OnModal<TMapDialog>([&entries](TMapDialog* shown) {
        QTreeWidget* tree = ViewList(shown);
        auto* filter = Child<QLineEdit>(shown, "filterEdit");
        EXPECT_EQ(TreeTexts(tree).size(), 4001);
        filter->setFocus();
        TypeInto(filter, QStringLiteral("№17 : насос 17.5"));  // any case, across the titles
        const QStringList shownViews = TreeTexts(tree, true);
        EXPECT_EQ(shownViews.value(0), entries[0].Title) << "the views above a match stay, to show where it is";
        EXPECT_EQ(shownViews.value(1), QStringLiteral("    Котельная №17"));
        EXPECT_EQ(shownViews.mid(2), (QStringList{QStringLiteral("        Насос 17.5"), QStringLiteral("        Насос 17.50"),
                                                  QStringLiteral("        Насос 17.51"), QStringLiteral("        Насос 17.52"),
                                                  QStringLiteral("        Насос 17.53"), QStringLiteral("        Насос 17.54"),
                                                  QStringLiteral("        Насос 17.55"), QStringLiteral("        Насос 17.56"),
                                                  QStringLiteral("        Насос 17.57"), QStringLiteral("        Насос 17.58"),
                                                  QStringLiteral("        Насос 17.59")}));
        EXPECT_EQ(Child<QLabel>(shown, "filterLabel")->text(), QStringLiteral("Найдено видов: 11"));
        EXPECT_EQ(entries[SelectedEntry(tree)].ID, QStringLiteral("P17.5")) << "the first match is selected";
        // Down goes into the views found; Enter there glues the one chosen.
        QTest::keyClick(filter, Qt::Key_Down);
        EXPECT_EQ(shown->focusWidget(), tree);
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(entries[SelectedEntry(tree)].ID, QStringLiteral("P17.50"));

        // Nothing found: nothing selected, and it says so.
        filter->setText(QStringLiteral("Котельная №99"));
        EXPECT_EQ(TreeTexts(tree, true), QStringList());
        EXPECT_EQ(Child<QLabel>(shown, "filterLabel")->text(), QStringLiteral("Ни один вид не подходит"));
        filter->clear();
        EXPECT_EQ(TreeTexts(tree, true).size(), 4001) << "an empty filter shows every view again";
        SelectEntry(tree, entries.size() - 1);
        Later([tree] { QTest::keyClick(tree, Qt::Key_Return); });
    });
    ASSERT_TRUE(dialog.Execute(entries, choice, [&glued](const TMapViewChoice& c) {
        glued = c.Index;
        return QString();
    }));
    EXPECT_EQ(glued, 4000);
}

TEST_F(DialogTest, MapTypingInTheTreeFindsAViewByItsOwnTitle) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        QTreeWidget* tree = ViewList(shown);
        EXPECT_EQ(shown->focusWidget(), tree);
        TypeInto(tree, QStringLiteral("Щ"));
        EXPECT_EQ(SelectedEntry(tree), 2) << "every view starts with its own title, not the root's";
        Later([tree] { QTest::keyClick(tree, Qt::Key_Return); });
    });
    ASSERT_TRUE(dialog.Execute(SampleViews(), choice, [](const TMapViewChoice&) { return QString(); }));
    EXPECT_EQ(choice.Index, 2);
}

TEST_F(DialogTest, MapGlueErrorShowsTheBoxAndKeepsTheDialogOpen) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    int calls = 0;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        auto box = AnswerMessageBox();
        Child<QPushButton>(shown, "okButton")->click();
        EXPECT_TRUE(box->Shown);
        EXPECT_EQ(box->Caption, ApplicationTitle());
        EXPECT_EQ(box->Text, QStringLiteral("Вид не найден: V0"));
        EXPECT_EQ(box->Icon, QMessageBox::Critical);
        EXPECT_TRUE(shown->isVisible());
        Child<QPushButton>(shown, "okButton")->click();  // the second try succeeds
    });
    const bool ok = dialog.Execute(SampleViews(), choice, [&calls](const TMapViewChoice&) {
        return ++calls == 1 ? QStringLiteral("Вид не найден: V0") : QString();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 2);
}

TEST_F(DialogTest, MapWithoutSelectionPassesMinusOne) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    int index = 99;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        ViewList(shown)->clearSelection();
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(SampleViews(), choice, [&index](const TMapViewChoice& c) {
        index = c.Index;
        return QString();
    }));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(choice.Index, -1);
}

TEST_F(DialogTest, MapEveryOtherWayOutAbortsWithoutGluing) {
    TMapDialog dialog(&Owner);
    for (TWayOut way : kWaysOut) {
        SCOPED_TRACE(WayOutName(way));
        TMapViewChoice choice;
        bool glued = false;
        OnModal<TMapDialog>([way](TMapDialog* shown) { LeaveWithout(shown, way); });
        EXPECT_FALSE(dialog.Execute(SampleViews(), choice, [&glued](const TMapViewChoice&) {
            glued = true;
            return QString();
        }));
        EXPECT_FALSE(glued);
    }
}

TEST_F(DialogTest, MapSubViewBoxKeepsItsStateBetweenRuns) {
    TMapDialog dialog(&Owner);
    QList<bool> passed;
    const auto glue = [&passed](const TMapViewChoice& c) {
        passed << c.AddSubView;
        return QString();
    };
    TMapViewChoice first;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        Child<QCheckBox>(shown, "addSubViewCheck")->click();
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(SampleViews(), first, glue));
    EXPECT_FALSE(first.AddSubView);

    TMapViewChoice second;  // a new run offers the default again; the box stays as it was left
    OnModal<TMapDialog>([](TMapDialog* shown) {
        EXPECT_FALSE(Child<QCheckBox>(shown, "addSubViewCheck")->isChecked());
        QTest::keyClick(ViewList(shown), Qt::Key_Return);  // Enter is "Ок"
    });
    ASSERT_TRUE(dialog.Execute(SampleViews(), second, glue));
    EXPECT_EQ(passed, (QList<bool>{false, false}));
}

}  // namespace
