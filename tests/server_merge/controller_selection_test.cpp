#include "documents/merge_error.h"
#include "server_merge/controller_selection.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

using C = TSelectionTable;

TEST(NextNumberedName, NumbersTheHeadOfTheName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Насос", "Насос - 1"},
        {"Насос - 1", "Насос - 2"},
        {"ВИРМ-8(4)", "ВИРМ-8(4) - 1"},  // its hyphen is not followed by a blank
        {"A - B - 2", "A - 1"},          // the tail "B - 2" is not a number
        {"K1 - 9", "K1 - 10"},
        {"K1 -", "K1 - - 1"},             // no "- ": the whole name is the head
        {"K1 - ", "K1 - 1"},              // an empty tail counts as 0
        {"K1 - +4", "K1 - 5"},
        {"K1 - -4", "K1 - -3"},
        {"K1 - 4 ", "K1 - 1"},            // a trailing blank makes the tail no number
        {"K1 - 99999999999", "K1 - 1"},   // too large for a number
        {" \tНасос \t- 3", "Насос - 4"},  // blanks and control characters around the head go
        {"", " - 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextNumberedName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

VIRMInfo Device(const char* name, qint32 id, const char* ip = "") {
    return VIRMInfo{QString::fromUtf8(name), QString::fromUtf8(ip), id, QStringLiteral("G")};
}

struct TProposal {
    const char* name;
    int id;
};

TEST(ControllerSelection, ProposesNamesAndNumbersThatCollideWithNothing) {
    const struct {
        const char* what;
        TInventory dest;
        TInventory source;
        std::vector<TProposal> expected;
    } cases[] = {
        {"a name the destination has", {Device("A", -1)}, {Device("A", -1)}, {{"A - 1", -1}}},
        {"the next number is taken too", {Device("A", -1), Device("A - 1", -1)}, {Device("A", -1)}, {{"A - 2", -1}}},
        {"two source devices named alike: the first is tested while the second still proposes it",
         {},
         {Device("A", -1), Device("A", -1)},
         {{"A - 1", -1}, {"A", -1}}},
        {"the local controller", {Device("Д", 3)}, {Device("Местный", 0, "localhost")}, {{"ВИРМ-8(4) - 1", 1}}},
        {"the local controller's proposal taken",
         {Device("ВИРМ-8(4) - 1", 1)},
         {Device("Местный", 0, "localhost")},
         {{"ВИРМ-8(4) - 2", 2}}},
        {"a number 0 that is not first is no local controller", {}, {Device("A", -1), Device("B", 0)}, {{"A", -1}, {"B", 1}}},
        {"numbers count up from their own, not from a maximum",
         {Device("D1", 1), Device("D2", 2), Device("D3", 3)},
         {Device("K1", 1), Device("K2", 2)},
         {{"K1", 4}, {"K2", 5}}},
        {"a free own number is kept", {Device("D1", 1), Device("D9", 9)}, {Device("K5", 5)}, {{"K5", 5}}},
        {"a later row's present number blocks an earlier row",
         {Device("D1", 1)},
         {Device("Местный", 0), Device("K2", 2)},
         {{"ВИРМ-8(4) - 1", 3}, {"K2", 2}}},
        {"devices without a number keep -1", {Device("D", -1)}, {Device("Конц", -1)}, {{"Конц", -1}}},
        {"every destination device counts, concentrators too",
         {Device("Конц", -1)},
         {Device("Конц", -1), Device("Конц - 1", -1)},
         {{"Конц - 2", -1}, {"Конц - 1", -1}}},
    };
    for (const auto& c : cases) {
        TSelectionTable table;
        TControllerSelection selection(c.dest, c.source, table);
        selection.Fill();
        ASSERT_EQ(table.RowCount(), std::max(c.dest.size(), c.source.size()) + 1) << c.what;
        for (int K = 0; K < int(c.expected.size()); ++K) {
            EXPECT_EQ(table.Cells(C::colNewName, K + 1), QString::fromUtf8(c.expected[K].name)) << c.what << " row " << K + 1;
            EXPECT_EQ(table.Ints(C::colNewID, K + 1), c.expected[K].id) << c.what << " row " << K + 1;
            EXPECT_TRUE(selection.Transfer(K)) << c.what;
        }
    }
}

TEST(ControllerSelection, ShowsBothInventoriesSideBySide) {
    const TInventory dest{Device("D1", 1, "10.0.0.1"), Device("D2", -1), Device("D3", -1, "10.0.0.3")};
    const TInventory source{Device("S1", 7, "10.0.1.1")};
    TSelectionTable table;
    table.SetRowCount(9);  // a previous run's rows go
    table.SetCells(C::colNewName, 5, QStringLiteral("old"));
    TControllerSelection(dest, source, table).Fill();

    ASSERT_EQ(table.RowCount(), 4);
    const QStringList row1{QStringLiteral("D1"), QStringLiteral("10.0.0.1"), QStringLiteral("1"),
                           QStringLiteral("S1"), QStringLiteral("10.0.1.1"), QStringLiteral("7"),
                           QStringLiteral("7"),  QStringLiteral("S1"),       QString()};
    for (int col = 0; col < C::kColumnCount; ++col)
        EXPECT_EQ(table.Cells(col, 1), row1[col]) << col;
    EXPECT_TRUE(table.GetCheckBoxState(C::colTransfer, 1));
    for (int row = 2; row <= 3; ++row) {
        EXPECT_FALSE(table.HasCheckBox(C::colTransfer, row)) << row;
        for (int col = C::colSourceName; col <= C::colNewName; ++col)
            EXPECT_TRUE(table.Cells(col, row).isEmpty()) << col << ", " << row;
    }
    EXPECT_EQ(table.Cells(C::colDestName, 3), QStringLiteral("D3"));
    EXPECT_EQ(table.Ints(C::colDestID, 2), -1);
}

// The person's edits, one function per showing of the dialog.
class AcceptanceTest : public ::testing::Test {
protected:
    TInventory dest{Device("D", 1), Device("E", 2)};
    TInventory source{Device("A", -1), Device("B", -1), Device("C", -1)};
    TSelectionTable table;
    TControllerSelection selection{dest, source, table};
    TFakeUi ui;
    QList<std::function<bool(TSelectionTable&)>> shows;

    void SetUp() override {
        selection.Fill();
        ui.OnControllers = [this](TSelectionTable& t) {
            if (shows.isEmpty()) {
                ADD_FAILURE() << "the dialog was shown once more than expected";
                return false;
            }
            return shows.takeFirst()(t);
        };
    }

    static std::function<bool(TSelectionTable&)> Edit(int row, const char* name, bool tick = true) {
        return [=](TSelectionTable& t) {
            t.SetCells(C::colNewName, row, QString::fromUtf8(name));
            t.SetCheckBoxState(C::colTransfer, row, tick);
            return true;
        };
    }
};

TEST_F(AcceptanceTest, RefusedNamesShowTheDialogAgainAsThePersonLeftIt) {
    const struct {
        const char* what;
        int row;
        const char* name;
        const char* refusal;
    } cases[] = {
        {"a destination name", 2, "E", "Обнаружен повтор имени: E"},
        {"another row's new name (the earlier row is reported)", 3, "B", "Обнаружен повтор имени: B"},
        {"an empty name", 1, "", "Пустое имя контроллера"},
        {"a name of blanks only", 1, "  \t", "Пустое имя контроллера"},
    };
    for (const auto& c : cases) {
        TFakeUi freshUi;
        TSelectionTable t;
        TControllerSelection s(dest, source, t);
        s.Fill();
        const int otherRow = c.row == 1 ? 2 : 1;
        int shown = 0;
        freshUi.OnControllers = [&](TSelectionTable& shownTable) {
            ++shown;
            if (shown == 1) {
                shownTable.SetCells(C::colNewName, c.row, QString::fromUtf8(c.name));
                shownTable.SetCells(C::colNewName, otherRow, QStringLiteral("Другое"));
                return true;
            }
            // Shown again with every edit kept and nothing proposed anew.
            EXPECT_EQ(shownTable.Cells(C::colNewName, c.row), QString::fromUtf8(c.name)) << c.what;
            EXPECT_EQ(shownTable.Cells(C::colNewName, otherRow), QStringLiteral("Другое")) << c.what;
            shownTable.SetCells(C::colNewName, c.row, QStringLiteral("Новое"));
            return true;
        };
        s.Accept(freshUi);
        EXPECT_EQ(shown, 2) << c.what;
        EXPECT_EQ(freshUi.Messages, QStringList{QString::fromUtf8(c.refusal)}) << c.what;
        EXPECT_EQ(s.NewName(c.row - 1), QStringLiteral("Новое")) << c.what;
    }
}

TEST_F(AcceptanceTest, OnlyTickedRowsAreTestedButEveryRowsNameCounts) {
    // An unticked row may use a taken or empty name; its name still blocks a ticked row.
    shows << [](TSelectionTable& t) {
        t.SetCheckBoxState(C::colTransfer, 1, false);
        t.SetCells(C::colNewName, 1, QStringLiteral("D"));
        t.SetCheckBoxState(C::colTransfer, 2, false);
        t.SetCells(C::colNewName, 2, QString());
        t.SetCells(C::colNewName, 3, QStringLiteral("D"));
        return true;
    };
    shows << Edit(3, "X");
    selection.Accept(ui);
    EXPECT_EQ(ui.ControllerDialogShown, 2);
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Обнаружен повтор имени: D")});
    EXPECT_FALSE(selection.Transfer(0));
    EXPECT_TRUE(selection.Transfer(2));
}

TEST_F(AcceptanceTest, OnlyTheFirstOffendingRowIsReported) {
    shows << [](TSelectionTable& t) {
        t.SetCells(C::colNewName, 2, QStringLiteral("E"));
        t.SetCells(C::colNewName, 3, QStringLiteral("D"));
        return true;
    };
    shows << Edit(2, "B2") << Edit(3, "C2");
    selection.Accept(ui);
    EXPECT_EQ(ui.ControllerDialogShown, 3);
    EXPECT_EQ(ui.Messages, (QStringList{QStringLiteral("Обнаружен повтор имени: E"),
                                        QStringLiteral("Обнаружен повтор имени: D")}));
}

TEST_F(AcceptanceTest, AbortEndsTheRun) {
    shows << Edit(2, "E") << [](TSelectionTable&) { return false; };
    try {
        selection.Accept(ui);
        ADD_FAILURE() << "no abort";
    } catch (const EMergeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Прервано пользователем"));
    }
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Обнаружен повтор имени: E")});
}

}  // namespace
