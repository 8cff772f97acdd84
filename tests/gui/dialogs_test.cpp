// The three dialogs of a run, driven through their real widgets.

#include "gui/controller_dialog.h"
#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/map_preview.h"
#include "gui/server_dialog.h"
#include "gui_test_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>

using namespace gui_testing;

namespace {

// The ways to leave a dialog without Ok. Tests that loop over this list name the current way with
// SCOPED_TRACE, so a failure says which of the three it came from. A way added here reaches the
// abort tests of all three dialogs and the test of the question they ask.
const QList<TWayOut> kWaysOut = {TWayOut::AbortButton, TWayOut::CloseBox, TWayOut::EscapeKey};

// The owner window the dialogs belong to, as the main window in the program.
class DialogTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no test sees another's owner. The dialogs
    // are locals of the test bodies and are destroyed before this member; a QWidget owner that
    // died first would try to delete children living on the stack.
    QWidget Owner;
};

// ---- OPC server dialog ----

QList<TOpcServerRow> ThreeServers() {
    // A new list on each call, because Execute writes the ticks back into the list it is given.
    // The order matters: tests address rows by index, and index 1 is expected to be localhost.
    return {{QStringLiteral("10.0.0.1"), true}, {QStringLiteral("localhost"), true},
            {QStringLiteral("10.0.0.12"), true}};
}

// The callback is handed to OnModal before Execute, since Execute returns only once the dialog has
// ended; whatever is to happen inside the dialog must be arranged by then. The ticks go in as
// true, true, false and must come out as true, false, true.
TEST_F(DialogTest, OpcServersShowsTheRowsAndReturnsTheTicksOnOk) {
    TServerDialog dialog(&Owner);
    QList<TOpcServerRow> rows = ThreeServers();
    // With one row unticked from the start, the clicks below can go both ways: one clears a box,
    // the other sets one.
    rows[2].Transfer = false;  // a row may come unticked; the grid shows it so
    OnModal<TServerDialog>([](TServerDialog* shown) {
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("OPC-сервера в SCADA [ОТКУДА]"));
        // The form's size, or more where the platform's font needs it.
        EXPECT_EQ(shown->size(), QSize(524, 298).expandedTo(shown->minimumSizeHint()));
        // The grid and buttons are looked up by object name, so renaming a widget in the dialog
        // breaks these tests even when its behaviour is unchanged.
        auto* grid = Child<QTableWidget>(shown, "serverTable");
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("IP-адрес OPC-сервера"));
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Перенос"));
        EXPECT_EQ(grid->columnWidth(0), 403);
        EXPECT_EQ(grid->columnWidth(1), 98);
        EXPECT_EQ(ColumnTexts(grid, 0),
                  (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("localhost"), QStringLiteral("10.0.0.12")}));
        // The address column is a plain label: not editable, without a box and in the caption
        // colour. The box belongs to column 1 alone.
        for (int row = 0; row < grid->rowCount(); ++row) {
            EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsEditable);
            EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsUserCheckable);
            EXPECT_EQ(grid->item(row, 0)->background().color(), InactiveCaptionColor());
            EXPECT_TRUE(grid->item(row, 1)->flags() & Qt::ItemIsUserCheckable);
        }
        EXPECT_EQ(grid->item(2, 1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Child<QLabel>(shown, "transferHintLabel")->text(),
                  QStringLiteral("Укажите ОРС-сервера, которые необходимо перенести"));

        // A click inverts a box, so row 1 goes from true to false and row 2 from false to true.
        // Row 0 is left alone and must come back ticked.
        ClickCheckBox(grid, 1, 1);  // untick localhost
        ClickCheckBox(grid, 2, 1);  // tick 10.0.0.12
        Child<QPushButton>(shown, "okButton")->click();
    });
    // ASSERT rather than EXPECT: the rows are written back on Ok, so after any other ending the
    // checks below would say nothing.
    ASSERT_TRUE(dialog.Execute(rows));
    EXPECT_TRUE(rows[0].Transfer);
    EXPECT_FALSE(rows[1].Transfer);
    EXPECT_TRUE(rows[2].Transfer);
    // The host is checked as well as the tick, to show that row 1 is still the same server after
    // the write-back.
    EXPECT_EQ(rows[1].Host, QStringLiteral("localhost"));
}

// Enter is sent to the grid, not to the button, because that is where the keyboard is while
// ticking. The tick cleared just before shows that Enter also writes the rows back, as a click on
// Ok does, and does not merely close the dialog.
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

// A tick is changed before leaving, so that there is something to lose: row 0 is unticked in the
// grid, yet the caller's row must still say true. One dialog serves all three passes, so it must
// also work again after an abort.
TEST_F(DialogTest, OpcServersEveryOtherWayOutAbortsAndKeepsTheRows) {
    TServerDialog dialog(&Owner);
    for (TWayOut way : kWaysOut) {
        SCOPED_TRACE(WayOutName(way));
        // Built anew in each pass, so that a row changed by one way out cannot hide or cause a
        // failure in the next.
        QList<TOpcServerRow> rows = ThreeServers();
        OnModal<TServerDialog>([way](TServerDialog* shown) {
            ClickCheckBox(Child<QTableWidget>(shown, "serverTable"), 0, 1);
            LeaveWithout(shown, way);
        });
        EXPECT_FALSE(dialog.Execute(rows));
        EXPECT_TRUE(rows[0].Transfer);
    }
}

// The same dialog object is shown twice. The second list is shorter, two rows after three, so a
// row left over from the first showing would appear as a third text and fail the comparison.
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
    // An offer and a destination device with the same index share a grid row. Transfer and the
    // refusal fields keep their defaults; the tests rely on the offers starting ticked and on
    // nothing being refused.
    TControllerChoice choice;
    // The third name is long so that the width check has a column whose contents, not its header,
    // may decide the width. Its ID of -1 is shown as the text "-1".
    choice.Dest = {{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("192.168.1.10"), 1},
                   {QStringLiteral("Насос"), QStringLiteral("192.168.1.11"), 2},
                   {QStringLiteral("Очень длинное имя контроллера на станции"), QStringLiteral("192.168.1.12"), -1}};
    // Both new names are free: neither equals a destination name nor the other new name. Tests
    // that expect no mark at the start depend on this.
    choice.Source = {{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("localhost"), 0, 3, QStringLiteral("ВИРМ-8(4) - 1")},
                     {QStringLiteral("Насос"), QStringLiteral("10.1.1.2"), 2, 4, QStringLiteral("Насос - 1")}};
    return choice;
}

// The texts a row of the grid must show: the destination's device, then the offer.
QStringList ExpectedRow(const TControllerChoice& choice, int index) {
    // Starts with one empty string per column, so whatever is not filled below is expected to be
    // empty in the grid. Index 2 of the sample gives three texts from the destination and then
    // empty cells, as there is no third offer. Columns after 7 are never filled.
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

// Reads the tick column from top to bottom as one list, so a test can compare all rows at once and
// also notice a box that appeared where none belongs.
QList<Qt::CheckState> BoxStates(QTableWidget* grid) {
    QList<Qt::CheckState> states;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem* item = grid->item(row, TControllerDialog::colTransfer);
        // The flag is asked first because checkState() of an item without check data returns
        // Unchecked, which would look the same as an unticked box.
        states << (item->flags() & Qt::ItemIsUserCheckable ? item->checkState() : Qt::PartiallyChecked);
    }
    return states;  // PartiallyChecked stands for "no box"
}

// Walks over every cell and compares text, width, box, editability and colour with the table that
// went in, then presses Ok without touching anything. The table must come back equal, so showing
// and reading back lose nothing.
TEST_F(DialogTest, ControllersShowExactlyWhatTheTableHolds) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    table.Source[1].Transfer = false;  // as a person left it before
    // The table is captured by reference and read while Execute is still running, so the
    // comparisons see the very object the dialog was given.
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
        // Headers are measured in the header's own bold font. Measured in the grid's normal font
        // they could come out narrower, and a cut-off header would pass.
        const QFontMetrics boldMetrics(headerFont);
        const QStringList headers = TControllerDialog::Headers();
        for (int col = 0; col < TControllerDialog::kColumnCount; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(grid->horizontalHeaderItem(col)->text(), headers[col]);
            // Fitted to the contents, header included, with the margin: nothing is cut off.
            EXPECT_GE(grid->columnWidth(col), boldMetrics.horizontalAdvance(headers[col]) + 4);
            for (int row = 0; row < grid->rowCount(); ++row) {
                // Each cell must hold an item, even where its text is empty: the pointer is used
                // at once, and a cell without an item would give null.
                QTableWidgetItem* item = grid->item(row, col);
                EXPECT_EQ(item->text(), ExpectedRow(table, row)[col]);
                EXPECT_GE(grid->columnWidth(col), grid->fontMetrics().horizontalAdvance(item->text()) + 4);
                // True for rows 0 and 1 of the tick column and nowhere else; row 2 has no offer,
                // hence nothing to carry.
                const bool box = col == TControllerDialog::colTransfer && row < table.Source.size();
                EXPECT_EQ(bool(item->flags() & Qt::ItemIsUserCheckable), box);
                // Clearing the checkable flag is not enough to have no box: Qt's item delegate
                // draws one as soon as the check role holds a value. Cells without a box must
                // therefore have no value there at all.
                if (box)
                    EXPECT_EQ(item->checkState() == Qt::Checked, table.Source[row].Transfer);
                else
                    EXPECT_FALSE(item->data(Qt::CheckStateRole).isValid());
                // Only the new name can be typed over. The rule goes by column, so the cell in row
                // 3 is editable too, although that row has no offer.
                EXPECT_EQ(bool(item->flags() & Qt::ItemIsEditable), col == TControllerDialog::colNewName);
                // Three bands of colour: 0 to 2 for the destination device, 3 to 6 for the offer,
                // and from 7 on no background of its own. The last case asks for the role itself,
                // as a cell explicitly painted in the default colour would otherwise pass.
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
    // Copied after Transfer was changed above and before Execute runs, so the comparison is with
    // exactly what the dialog received.
    const TControllerChoice before = table;
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table, before);  // nothing changed, nothing written differently
}

// The two changes are made in different rows: the name in row 1, the tick in row 0. The name of
// row 0 and the tick of row 1 must stay as they were, which shows that each value is written to
// its own offer.
TEST_F(DialogTest, ControllersOkWritesTheNewNamesAndTicksBack) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        // Type a new name into column 7 of the second source row and confirm it with Enter.
        grid->setCurrentCell(1, TControllerDialog::colNewName);
        // Opens the cell's editor directly instead of by a double click or key, so the test does
        // not depend on which triggers the grid accepts.
        grid->editItem(grid->item(1, TControllerDialog::colNewName));
        // The focus widget may be null or something other than a line edit, for example when the
        // window is not active. The cast gives null in either case, and the editor is then
        // searched for in the viewport, where item views place their editors.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // With the old text selected, the first key replaces it; otherwise the new name would be
        // joined to the old one.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Pump 7"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the editor hands its text over once events run
        EXPECT_EQ(grid->item(1, TControllerDialog::colNewName)->text(), QStringLiteral("Pump 7"));
        EXPECT_TRUE(shown->isVisible()) << "Enter in the editor only ends the editing";
        // Done after the editing, so the tick is changed in a grid whose row 1 already has the new
        // name.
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

// Enter goes to the grid itself with no editor open. While a name is being typed the same key only
// ends the editing, which the previous test checks.
TEST_F(DialogTest, ControllersEnterIsOk) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([](TControllerDialog* shown) { QTest::keyClick(Child<QTableWidget>(shown, "controllerTable"), Qt::Key_Return); });
    EXPECT_TRUE(dialog.Execute(table));
}

// Tab goes from the grid to "Ok" and on, as it does from every other control; the arrows stay
// in the grid.
TEST_F(DialogTest, TabLeavesTheGridsOfBothDialogs) {
    // Shared by both dialogs, which differ only in the name of the grid. It ends by aborting, so
    // that Execute returns and is expected to give false.
    const auto tabOut = [](QDialog* shown, const char* gridName) {
        auto* grid = Child<QTableWidget>(shown, gridName);
        grid->setFocus();
        // Remembered before the key is sent: a Qt table normally uses Tab to move between its
        // cells, and a changed current row would show that it still does.
        const int row = grid->currentRow();
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(shown->focusWidget(), Child<QWidget>(shown, "okButton")) << gridName;
        EXPECT_EQ(grid->currentRow(), row) << gridName;
        // Backtab is sent to the widget that now has the focus, so this also proves the way back
        // from the button to the grid.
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
    // RefusedOffer is an index into Source, here 1, which the grid shows in its second row. The
    // dialog must act on it by itself: nothing in the callback selects a cell or opens an editor.
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    table.RefusedOffer = 1;
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        // Lets pending events run first, so that an editor opened through the event queue is also
        // there when the checks start.
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(grid->currentColumn(), int(TControllerDialog::colNewName));
        // No search in the viewport here, unlike in the test that opens the editor itself: the
        // point is that the editor already has the keyboard.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the name cell is being edited";
        // Typed without selecting anything first. The result is "Pump 9" and not the old name with
        // "Pump 9" added, so the dialog must have opened the editor with its text selected.
        QTest::keyClicks(editor, QStringLiteral("Pump 9"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("Pump 9")) << "typing replaces the refused name";
}

// A box is cleared before each way out, so the table in the dialog differs from the caller's.
// Comparing with the copy covers all of its fields that take part in the equality, not just the
// tick.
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

// A name that would be refused is marked while it is typed and once it is in the grid; the ticked
// rows are counted.
TEST_F(DialogTest, ControllersMarkARefusedNameAsItIsTypedAndCountTheTicks) {
    // The steps build on each other: row 0 is unticked first and stays so through the typing, and
    // the later counts and header clicks start from that state. Moving a step changes the numbers
    // expected after it.
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        auto* count = Child<QLabel>(shown, "countLabel");
        // The total counts offers, not grid rows: there are three rows, but the third has no box,
        // hence "2 из 2".
        EXPECT_EQ(count->text(), QStringLiteral("Отмечено для переноса: 2 из 2"));
        EXPECT_FALSE(Child<QLabel>(shown, "clashLabel")->isVisible()) << "nothing was refused";
        ClickCheckBox(grid, 0, TControllerDialog::colTransfer);
        EXPECT_EQ(count->text(), QStringLiteral("Отмечено для переноса: 1 из 2"));

        QTableWidgetItem* name = grid->item(1, TControllerDialog::colNewName);
        grid->setCurrentItem(name);
        grid->editItem(name);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // The texts are typed in turn into one open editor, so a mark has to go as well as come.
        // The first equals a destination name, the next two are empty or only spaces, the fourth
        // is the new name of row 0, and the last is free. The free one must stay last, because
        // Enter then puts it into the grid.
        const struct {
            const char* Typed;
            const char* Problem;  // empty: not marked
        } typed[] = {
            {"Насос", "Такое имя уже есть в [КУДА]"},
            {"", "Пустое имя"},
            {"   ", "Пустое имя"},
            // Another row's name blocks this one even while that row is not carried.
            {"ВИРМ-8(4) - 1", "Такое имя уже у строки 1 (ВИРМ-8(4))"},
            {"Насос 2", ""},
        };
        for (const auto& t : typed) {
            // Clears the text of the case before. Typing alone would add to it, and for the empty
            // case nothing is typed at all.
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            TypeInto(editor, QString::fromUtf8(t.Typed));
            // The first character of an empty literal is the terminating zero, so an empty Problem
            // gives false and any message gives true.
            const bool marked = *t.Problem;
            EXPECT_EQ(editor->palette().color(QPalette::Base) == TControllerDialog::ClashColor(), marked) << t.Typed;
            // Compared for the unmarked case too: there the tooltip must be empty again, not still
            // hold the last message.
            EXPECT_EQ(editor->toolTip(), QString::fromUtf8(t.Problem)) << t.Typed;
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(name->text(), QStringLiteral("Насос 2"));
        EXPECT_EQ(name->background().style(), Qt::NoBrush);

        // Set on the item without an editor, so the mark must follow the contents of the cell and
        // not only the keys typed.
        name->setText(QStringLiteral("Насос"));
        EXPECT_EQ(name->background().color(), TControllerDialog::ClashColor()) << "a taken name in the grid";
        EXPECT_EQ(name->toolTip(), QStringLiteral("Такое имя уже есть в [КУДА]"));
        // Unticks row 1. Row 0 has been unticked since the start, so the count falls to 0, and the
        // mark goes although the name in the cell is still taken.
        ClickCheckBox(grid, 1, TControllerDialog::colTransfer);
        EXPECT_EQ(name->background().style(), Qt::NoBrush) << "a row left out is not refused";
        EXPECT_EQ(count->text(), QStringLiteral("Отмечено для переноса: 0 из 2"));
        // Two clicks are needed because the header keeps its own state and does not look at the
        // boxes. That state starts as "on", so the first click gives "off" even though both boxes
        // are already clear, and the second gives "on". The mark returns with the tick.
        ClickHeader(grid, TControllerDialog::colTransfer);  // clears every box
        ClickHeader(grid, TControllerDialog::colTransfer);  // ticks every box
        EXPECT_EQ(count->text(), QStringLiteral("Отмечено для переноса: 2 из 2"));
        EXPECT_EQ(name->background().color(), TControllerDialog::ClashColor());
        // A free name again before Ok, and the value expected in the table at the end.
        name->setText(QStringLiteral("Насос 2"));
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(table));
    EXPECT_EQ(table.Source[1].NewName, QStringLiteral("Насос 2"));
}

// Hundreds of devices: the filter finds rows by any name or address, in any case, "ё" as "е";
// Escape clears it and Enter goes to the rows, neither ends the dialog.
TEST_F(DialogTest, ControllersFilterFindsRowsAndItsKeysLoseNothing) {
    TControllerDialog dialog(&Owner);
    TControllerChoice table = SampleChoice();
    // A name written with "ё", so that the first case, typed in small letters with "е", tests both
    // the folding of the letter and the case at once.
    table.Source[1].NewName = QStringLiteral("Котёл");
    OnModal<TControllerDialog>([](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        auto* filter = Child<QLineEdit>(shown, "filterEdit");
        // Gives the indices of the visible rows. The filter hides rows and does not remove them,
        // so indices still match those of the table.
        const auto shownRows = [grid] {
            QList<int> rows;
            for (int row = 0; row < grid->rowCount(); ++row)
                if (!grid->isRowHidden(row))
                    rows << row;
            return rows;
        };
        // Between them the cases match a new name, the start of a name, a destination address and
        // part of an offer's address. The third row has no offer and is found by its destination
        // alone. The last two cases show no row at all and then all rows again, and the empty text
        // leaves the filter ready for the typing below.
        const struct {
            const char* Text;
            QList<int> Rows;
        } cases[] = {
            {"котел", {1}}, {"ВИРМ", {0}}, {"192.168.1.12", {2}}, {"10.1.1", {1}}, {"нет такого", {}}, {"", {0, 1, 2}},
        };
        for (const auto& c : cases) {
            filter->setText(QString::fromUtf8(c.Text));
            EXPECT_EQ(shownRows(), c.Rows) << c.Text;
        }
        filter->setFocus();
        TypeInto(filter, QStringLiteral("насос"));
        // Escape would otherwise end the dialog; with text in the filter it is used up by clearing
        // that text, and all rows come back.
        QTest::keyClick(filter, Qt::Key_Escape);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(filter->text().isEmpty());
        EXPECT_EQ(shownRows(), (QList<int>{0, 1, 2}));
        TypeInto(filter, QStringLiteral("10.1"));
        QTest::keyClick(filter, Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible()) << "Enter in the filter is not Ok";
        EXPECT_EQ(shown->focusWidget(), grid);
        // Ok is pressed while the filter still holds text and hides rows 0 and 2; hidden rows must
        // not keep the dialog from ending with Ok.
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(table));
}

// Shown again after a refusal, the dialog says over the grid which rows clash.
TEST_F(DialogTest, ControllersNameBothRowsOfARefusal) {
    TControllerDialog dialog(&Owner);
    // The three kinds of refusal: a clash with another offer, a clash with a destination device,
    // and an empty name, for which both clash fields are -1. The fields count from 0 and the
    // messages from 1, so Refused = 1 and ClashingOffer = 0 are reported as "строка 2" and "строка
    // 1".
    const struct {
        const char* Name;
        int Refused, ClashingOffer, ClashingDest;
        QString NewName;
        QString Said;
    } cases[] = {
        {"two offers", 1, 0, -1, QStringLiteral("ВИРМ-8(4) - 1"),
         QStringLiteral("Имя «ВИРМ-8(4) - 1» повторяется: строка 2 (Насос) и строка 1 (ВИРМ-8(4)). Измените одно из них.")},
        {"a destination device", 1, -1, 1, QStringLiteral("Насос"),
         QStringLiteral("Имя «Насос» (строка 2 (Насос)) уже есть в [КУДА], строка 2.")},
        {"an empty name", 0, -1, -1, QString(), QStringLiteral("Пустое имя: строка 1 (ВИРМ-8(4)).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TControllerChoice table = SampleChoice();
        // The name is put into the table together with the refusal, as it would be after a real
        // one: the message quotes it, and the cell is expected to carry the clash colour.
        table.Source[c.Refused].NewName = c.NewName;
        table.RefusedOffer = c.Refused;
        table.ClashingOffer = c.ClashingOffer;
        table.ClashingDest = c.ClashingDest;
        OnModal<TControllerDialog>([&c](TControllerDialog* shown) {
            auto* label = Child<QLabel>(shown, "clashLabel");
            // The label is hidden when nothing was refused, as another test checks, so its
            // visibility matters here as well as its text.
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), c.Said);
            auto* grid = Child<QTableWidget>(shown, "controllerTable");
            EXPECT_EQ(grid->item(c.Refused, TControllerDialog::colNewName)->background().color(),
                      TControllerDialog::ClashColor());
            LeaveWithout(shown, TWayOut::AbortButton);
        });
        EXPECT_FALSE(dialog.Execute(table));
    }
}

// The header "Перенос" flips every box; the state it gives survives into the next showing,
// where the boxes start ticked again.
TEST_F(DialogTest, ControllersHeaderClickFlipsEveryBoxAndKeepsItsStateBetweenRuns) {
    TControllerDialog dialog(&Owner);
    // The third entry stands for the row without an offer. Having it in both lists checks that
    // flipping all boxes never gives that row one.
    const QList<Qt::CheckState> allOn = {Qt::Checked, Qt::Checked, Qt::PartiallyChecked};
    const QList<Qt::CheckState> allOff = {Qt::Unchecked, Qt::Unchecked, Qt::PartiallyChecked};

    TControllerChoice first = SampleChoice();
    // The header alternates off, on, off over three clicks, starting from "on". The dialog object
    // outlives this showing, so the state after the third click is what the second half of the
    // test starts with.
    OnModal<TControllerDialog>([&](TControllerDialog* shown) {
        auto* grid = Child<QTableWidget>(shown, "controllerTable");
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOff);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOn);
        ClickHeader(grid, TControllerDialog::colTransfer);
        EXPECT_EQ(BoxStates(grid), allOff);
        // Clicked while the boxes are off, so a flip caused by the wrong header would show at once
        // as "on".
        ClickHeader(grid, TControllerDialog::colNewName);  // other headers do nothing
        EXPECT_EQ(BoxStates(grid), allOff);
        Child<QPushButton>(shown, "okButton")->click();
    });
    ASSERT_TRUE(dialog.Execute(first));
    EXPECT_FALSE(first.Source[0].Transfer);
    EXPECT_FALSE(first.Source[1].Transfer);

    // Three clicks left the state "off": the next click gives "on", which the boxes already are.
    TControllerChoice second = SampleChoice();
    // The boxes come from the new table and start ticked, while the header still remembers "off".
    // The first click therefore turns it to "on" and changes nothing visible; the second clears
    // both boxes.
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
    // Each entry has its whole path, joined with " : ", and its own title, the last part of that
    // path. The position in the list is the index that a choice carries, and the ID is "V" and
    // that same number, which makes a wrong view easy to spot.
    return {{QStringLiteral("Главный"), QStringLiteral("Главный"), 1, QStringLiteral("V0")},
            {QStringLiteral("Главный : Насосная"), QStringLiteral("Насосная"), 1, QStringLiteral("V1")},
            {QStringLiteral("Главный : Насосная : Щит"), QStringLiteral("Щит"), 2, QStringLiteral("V2")}};
}

QTreeWidget* ViewList(QWidget* dialog) {
    return Child<QTreeWidget>(dialog, "viewList");
}

// The way of a choice through the dialog: entry 0 is offered and selected, the test selects entry
// 2, and Ok passes index 2 to the glue callback and then back to the caller's choice.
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
        // Reached by parentage, root, then pump house, then shield, so a wrong nesting would fail
        // here and not only in the indented texts.
        QTreeWidgetItem* shield = list->topLevelItem(0)->child(0)->child(0);
        EXPECT_EQ(shield->toolTip(0), QStringLiteral("Главный : Насосная : Щит"));
        EXPECT_TRUE(shield->parent()->isExpanded());
        EXPECT_EQ(SelectedEntry(list), 0);
        SelectEntry(list, 2);
        Child<QPushButton>(shown, "okButton")->click();
    });
    // The callback does the gluing and answers with an error text. An empty string means success
    // and lets the dialog end with true; any other answer is shown and keeps it open, as the test
    // of a glue error checks.
    const bool ok = dialog.Execute(SampleViews(), choice, [&glued](const TMapViewChoice& c) {
        glued << c;
        return QString();
    });
    ASSERT_TRUE(ok);
    // ASSERT guards the index below, and the exact count shows that one press of Ok glues once.
    ASSERT_EQ(glued.size(), 1);
    EXPECT_EQ(glued[0].Index, 2);
    EXPECT_TRUE(glued[0].AddSubView);
    EXPECT_EQ(choice.Index, 2);
}

// A big map: the root, 40 boiler houses below it and 99 pumps in each, 4,000 views in all.
QList<TMapViewEntry> ManyViews() {
    // Parents come before their children. The root is entry 0, house h is entry 1 + (h - 1) * 100,
    // and its pump p is p entries further on. The last one, house 40 and pump 99, is 1 + 3900 + 99
    // = 4000, so the list has 4001 entries.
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
    // Neither the index of an entry nor -1, which stands for no selection, so a callback that was
    // never called can be told apart from one that got a bad index.
    int glued = -2;
    OnModal<TMapDialog>([&entries](TMapDialog* shown) {
        QTreeWidget* tree = ViewList(shown);
        auto* filter = Child<QLineEdit>(shown, "filterEdit");
        EXPECT_EQ(TreeTexts(tree).size(), 4001);
        filter->setFocus();
        // The text spans the separator between two titles, so no title alone contains it and the
        // match must be made on the path. In house 17 it fits pump 5 and pumps 50 to 59, eleven in
        // all.
        TypeInto(filter, QStringLiteral("№17 : насос 17.5"));  // any case, across the titles
        const QStringList shownViews = TreeTexts(tree, true);
        // value() gives an empty string when the list is too short, so a filter that finds nothing
        // fails the check instead of reading past the end.
        EXPECT_EQ(shownViews.value(0), entries[0].Title) << "the views above a match stay, to show where it is";
        EXPECT_EQ(shownViews.value(1), QStringLiteral("    Котельная №17"));
        EXPECT_EQ(shownViews.mid(2), (QStringList{QStringLiteral("        Насос 17.5"), QStringLiteral("        Насос 17.50"),
                                                  QStringLiteral("        Насос 17.51"), QStringLiteral("        Насос 17.52"),
                                                  QStringLiteral("        Насос 17.53"), QStringLiteral("        Насос 17.54"),
                                                  QStringLiteral("        Насос 17.55"), QStringLiteral("        Насос 17.56"),
                                                  QStringLiteral("        Насос 17.57"), QStringLiteral("        Насос 17.58"),
                                                  QStringLiteral("        Насос 17.59")}));
        // Counts the matches only: 13 lines are visible, but the root and the house are there just
        // to show the place.
        EXPECT_EQ(Child<QLabel>(shown, "filterLabel")->text(), QStringLiteral("Найдено видов: 11"));
        // The selection passes over the two parents shown above and goes to the first real match.
        EXPECT_EQ(entries[SelectedEntry(tree)].ID, QStringLiteral("P17.5")) << "the first match is selected";
        // Down goes into the views found; Enter there glues the one chosen.
        QTest::keyClick(filter, Qt::Key_Down);
        EXPECT_EQ(shown->focusWidget(), tree);
        // The first Down only moved the focus, and pump 5 is still selected. This one goes to the
        // next visible line, pump 50, so the hidden pumps 6 to 49 are stepped over.
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(entries[SelectedEntry(tree)].ID, QStringLiteral("P17.50"));

        // Nothing found: nothing selected, and it says so.
        filter->setText(QStringLiteral("Котельная №99"));
        EXPECT_EQ(TreeTexts(tree, true), QStringList());
        EXPECT_EQ(Child<QLabel>(shown, "filterLabel")->text(), QStringLiteral("Ни один вид не подходит"));
        filter->clear();
        EXPECT_EQ(TreeTexts(tree, true).size(), 4001) << "an empty filter shows every view again";
        // The last entry, index 4000, lies far from the former matches; gluing it shows that the
        // index is right at the end of the list as well.
        SelectEntry(tree, entries.size() - 1);
        Later([tree] { QTest::keyClick(tree, Qt::Key_Return); });
    });
    ASSERT_TRUE(dialog.Execute(entries, choice, [&glued](const TMapViewChoice& c) {
        glued = c.Index;
        return QString();
    }));
    EXPECT_EQ(glued, 4000);
}

// The tree must have the keyboard as soon as the dialog opens. Typing then uses the search built
// into Qt's item views, which compares the beginning of the item texts; the selection moves from
// entry 0 to entry 2 with one letter.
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

// One showing with two tries: the callback fails on the first call and succeeds on the second.
// Execute must return once, with true, after both.
TEST_F(DialogTest, MapGlueErrorShowsTheBoxAndKeepsTheDialogOpen) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    int calls = 0;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        // Arranged before the click, because the click runs the glue callback and shows the error
        // box before it returns. Right after the click the answer is therefore already complete
        // and can be checked.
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
        // The counter is raised before the comparison: call 1 gives the error text, call 2 the
        // empty string that means success.
        return ++calls == 1 ? QStringLiteral("Вид не найден: V0") : QString();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 2);
}

// "Ок" glues only into a view the list shows selected: not with nothing selected, not with a
// filter that matches nothing (nothing is drawn then either).
TEST_F(DialogTest, MapOkOnlyWhileAListedViewIsSelected) {
    // Goes through the states in which Ok must be off and on again, trying both the button and
    // Enter in the disabled ones. The preview is watched alongside, since it must show the
    // selected view or nothing.
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    QList<int> glued;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        QTreeWidget* tree = ViewList(shown);
        auto* ok = Child<QPushButton>(shown, "okButton");
        auto* preview = Child<TMapPreview>(shown, "previewArea");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(preview->Drawing().ID, QStringLiteral("V0"));

        // In Qt this removes the selection but leaves the current item, so the test tells apart a
        // dialog that follows the selection from one that follows the current item.
        tree->clearSelection();
        EXPECT_FALSE(ok->isEnabled()) << "nothing selected";
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible());

        SelectEntry(tree, 1);
        EXPECT_TRUE(ok->isEnabled());
        auto* filter = Child<QLineEdit>(shown, "filterEdit");
        // None of the sample paths contains this word, so the filter hides the whole tree and the
        // selection must go with it.
        filter->setText(QStringLiteral("Котельная"));
        EXPECT_EQ(SelectedEntry(tree), -1);
        EXPECT_FALSE(ok->isEnabled()) << "a filter that matches nothing";
        EXPECT_TRUE(preview->Drawing().ID.isEmpty()) << "and nothing is drawn";
        // A disabled button ignores click(), but Enter in the tree reaches the dialog by another
        // path and needs the same check; hence both are tried.
        ok->click();
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible());

        // One view matches, so the filter itself selects it, and Ok and the preview come back
        // without a click in the tree.
        filter->setText(QStringLiteral("щит"));
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(preview->Drawing().ID, QStringLiteral("V2"));
        ok->click();
    });
    ASSERT_TRUE(dialog.Execute(
        SampleViews(), choice,
        [&glued](const TMapViewChoice& c) {
            glued << c.Index;
            return QString();
        },
        [](int index) {
            // A drawing with nothing but its ID, taken from the entry asked for. That is enough
            // for the preview checks above to see which view was requested.
            TViewDrawing drawing;
            drawing.ID = SampleViews()[index].ID;
            return drawing;
        }));
    // The list holds each call, so an earlier Enter or click that got through would appear here as
    // an extra index.
    EXPECT_EQ(glued, QList<int>{2}) << "glued once, into the view found";
    EXPECT_EQ(choice.Index, 2);
}

// Keys in the filter box lose nothing: Escape clears it, Enter goes into the views found; "ё"
// and "е" are one letter there.
TEST_F(DialogTest, MapFilterKeysNeverEndOrGlue) {
    TMapDialog dialog(&Owner);
    TMapViewChoice choice;
    QList<TMapViewEntry> views = SampleViews();
    // A fourth view, index 3, whose title has "ё". The other three paths do not match "котел", so
    // finding it depends on the two letters being treated as one.
    views.append({QStringLiteral("Главный : Котёл №2"), QStringLiteral("Котёл №2"), 1, QStringLiteral("V3")});
    int glued = 0;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        QTreeWidget* tree = ViewList(shown);
        auto* filter = Child<QLineEdit>(shown, "filterEdit");
        filter->setFocus();
        TypeInto(filter, QStringLiteral("котел"));
        EXPECT_EQ(SelectedEntry(tree), 3) << "ё is found as е";
        // Added to the text already in the box, which becomes "котелё" and fits no view, so the
        // selection is dropped.
        TypeInto(filter, QStringLiteral("ё"));
        EXPECT_EQ(SelectedEntry(tree), -1);
        filter->setText(QStringLiteral("КОТЁЛ"));
        EXPECT_EQ(SelectedEntry(tree), 3);

        QTest::keyClick(filter, Qt::Key_Escape);
        EXPECT_TRUE(shown->isVisible()) << "Escape in a filter with text does not end the run";
        EXPECT_TRUE(filter->text().isEmpty());
        EXPECT_EQ(TreeTexts(tree, true).size(), 4);

        // Fits two views, the pump house and the shield below it, because the shield's path
        // contains the same word. The first of them, index 1, is selected.
        filter->setText(QStringLiteral("Насосная"));
        QTest::keyClick(filter, Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible()) << "Enter in the filter does not glue";
        EXPECT_EQ(shown->focusWidget(), tree);
        EXPECT_EQ(SelectedEntry(tree), 1);

        // An empty filter passes Escape on to the dialog, which asks first.
        filter->clear();
        filter->setFocus();
        // With no text to clear, Escape does reach the dialog. The question is answered with
        // "Нет", so the dialog must still be there for the last step.
        auto question = LeaveWithout(shown, TWayOut::EscapeKey, QMessageBox::No);
        EXPECT_TRUE(question->Shown);
        EXPECT_TRUE(shown->isVisible());
        // The same key that only moved the focus in the filter glues when it is pressed in the
        // tree. The counter below must be exactly 1, so none of the earlier keys glued anything.
        Later([tree] { QTest::keyClick(tree, Qt::Key_Return); });
    });
    ASSERT_TRUE(dialog.Execute(views, choice, [&glued](const TMapViewChoice&) {
        ++glued;
        return QString();
    }));
    EXPECT_EQ(glued, 1);
    EXPECT_EQ(choice.Index, 1);
}

// Every way out of every run dialog asks "Прервать объединение?" with "Нет" as the default;
// "Нет" (or Enter) keeps the dialog and what was done in it.
TEST_F(DialogTest, EveryWayOutAsksFirstAndNoKeepsTheDialog) {
    // The dialogs are made once, outside the loop, so each is shown three times and must ask again
    // after it has been aborted before.
    TServerDialog servers(&Owner);
    TControllerDialog controllers(&Owner);
    TMapDialog map(&Owner);
    for (TWayOut way : kWaysOut) {
        SCOPED_TRACE(WayOutName(way));
        // Tries to leave three times: once in the way under test, answered "Нет"; once by the
        // button, answered with Enter; and once for real. The last one is needed for Execute to
        // return. Taking QDialog lets all three dialogs share the steps.
        const auto stayThenLeave = [way](QDialog* shown) {
            auto no = LeaveWithout(shown, way, QMessageBox::No);
            EXPECT_TRUE(no->Shown);
            EXPECT_EQ(no->Caption, ApplicationTitle());
            EXPECT_EQ(no->Text, QStringLiteral("Прервать объединение?"));
            EXPECT_EQ(no->Icon, QMessageBox::Question);
            EXPECT_EQ(no->DefaultButton, QStringLiteral("Нет"));
            EXPECT_TRUE(shown->isVisible());
            // Enter on the question is "Нет" too.
            OnModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
            Child<QAbstractButton>(shown, "abortButton")->click();
            EXPECT_TRUE(shown->isVisible());
            LeaveWithout(shown, way);
        };
        QList<TOpcServerRow> rows = ThreeServers();
        OnModal<TServerDialog>([&](TServerDialog* shown) { stayThenLeave(shown); });
        EXPECT_FALSE(servers.Execute(rows));
        TControllerChoice table = SampleChoice();
        OnModal<TControllerDialog>([&](TControllerDialog* shown) { stayThenLeave(shown); });
        EXPECT_FALSE(controllers.Execute(table));
        TMapViewChoice choice;
        OnModal<TMapDialog>([&](TMapDialog* shown) { stayThenLeave(shown); });
        EXPECT_FALSE(map.Execute(SampleViews(), choice, [](const TMapViewChoice&) { return QString(); }));
    }
}

// Besides the false result, the callback must not have run at all. A dialog that glued first and
// then reported an abort would pass a check of the result alone.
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
    // Collects what the callback received in both runs, so that the value passed to the gluing is
    // checked and not just the one written to the choice.
    QList<bool> passed;
    const auto glue = [&passed](const TMapViewChoice& c) {
        passed << c.AddSubView;
        return QString();
    };
    TMapViewChoice first;
    OnModal<TMapDialog>([](TMapDialog* shown) {
        // The box starts ticked, so this click clears it, and Ok carries false both to the
        // callback and into the caller's choice.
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
    // The second run adds false although its choice came in with the default: the box left by the
    // person wins over the value offered.
    EXPECT_EQ(passed, (QList<bool>{false, false}));
}

// F1 and "Справка" in every run dialog open the guide at that dialog's section, beside the dialog,
// which stays open and waits for its answer.
TEST_F(DialogTest, HelpOpensTheDialogsOwnSectionAndKeepsTheDialog) {
    // Runs inside an open dialog and leaves it open; each caller then presses Ok. An ASSERT in
    // here ends only this helper, so the caller still closes the dialog and the test does not wait
    // for ever.
    const auto checkHelp = [](QDialog* shown) {
        // The title of the dialog is also the name of its section in the guide. Changing a window
        // title therefore needs the same change in the heading of the guide.
        const QString section = shown->windowTitle();
        // Both ways are tried in the same showing, so the second pass also proves that the guide
        // can be opened again after it was closed.
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(byKey ? "F1" : "Справка");
            // A shortcut reaches the window the keyboard is in.
            shown->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            // The key goes to the widget that has the focus, as a real key press would, or to the
            // dialog itself if none has it.
            if (byKey)
                QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown, Qt::Key_F1);
            else
                Child<QPushButton>(shown, "helpButton")->click();
            // Searched for among the children of the dialog, so finding it proves the ownership
            // too. Qt keeps a modal dialog from blocking its own child windows.
            auto* help = shown->findChild<THelpDialog*>();
            ASSERT_NE(help, nullptr) << "the guide belongs to the dialog, so that the dialog does not block it";
            EXPECT_TRUE(help->isVisible());
            EXPECT_FALSE(help->isModal());
            EXPECT_EQ(help->Section(), section);
            auto* browser = Child<QTextBrowser>(help, "helpBrowser");
            // The text cursor must stand in the block that is the heading itself, which shows that
            // the guide was moved to the section and does not merely report its name.
            EXPECT_EQ(browser->textCursor().block().text(), section);
            EXPECT_TRUE(shown->isVisible()) << "the dialog stays";
            // The guide is visible beside the dialog, but the dialog remains the modal window that
            // the run is waiting for.
            EXPECT_EQ(QApplication::activeModalWidget(), shown);
            help->close();
        }
    };
    TServerDialog servers(&Owner);
    QList<TOpcServerRow> rows = ThreeServers();
    OnModal<TServerDialog>([&](TServerDialog* shown) {
        checkHelp(shown);
        Child<QPushButton>(shown, "okButton")->click();
    });
    EXPECT_TRUE(servers.Execute(rows));
    TControllerDialog controllers(&Owner);
    TControllerChoice table = SampleChoice();
    OnModal<TControllerDialog>([&](TControllerDialog* shown) {
        checkHelp(shown);
        Child<QPushButton>(shown, "okButton")->click();
    });
    EXPECT_TRUE(controllers.Execute(table));
    TMapDialog map(&Owner);
    TMapViewChoice choice;
    OnModal<TMapDialog>([&](TMapDialog* shown) {
        checkHelp(shown);
        Child<QPushButton>(shown, "okButton")->click();
    });
    // The gluing succeeds at once, so the result true shows that a visit to the guide does not
    // disturb the ending with Ok.
    EXPECT_TRUE(map.Execute(SampleViews(), choice, [](const TMapViewChoice&) { return QString(); }));
}

}  // namespace
