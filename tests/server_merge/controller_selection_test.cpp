/*
 * Tests how the source's controllers are offered under names and numbers that clash with nothing,
 * and how the person's edits to those offers are accepted or refused. TControllerSelection takes a
 * destination list, a source list and a TControllerChoice that it writes into: Fill puts the
 * offers there, then Accept shows the same choice until nothing in it is refused. The tests
 * therefore read results from the choice and call Fill before Accept. The dialog is a fake: its
 * OnControllers callback edits the choice and returns true to go on or false to abort.
 */
#include "documents/merge_error.h"
#include "server_merge/controller_selection.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The name is split at its first "- ": the part before it is the head, the rest is the tail. "K1 -
// 9" has the tail 9 and becomes "K1 - 10", while a tail that is no number starts the count again
// at 1. The rows fix the edge cases, such as "K1 - -4", whose tail -4 gives -3.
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

// The argument order differs from the struct's, which holds the address before the number. Each
// device gets the same GUID "G", so no expectation in these tests can depend on it.
TDevice Device(const char* name, qint32 id, const char* ip = "") {
    return TDevice{QString::fromUtf8(name), QString::fromUtf8(ip), id, QStringLiteral("G")};
}

// The expected NewName and NewID of one offer; -1 is the number of a device that has none.
struct TProposal {
    const char* name;
    int id;
};

// Rows give the offers in the order Fill lists them. In the counting row K1 starts at its own 1,
// finds 1, 2 and 3 taken by the destination and gets 4; K2 starts at 2, passes 3 and the 4 just
// given to K1, and gets 5.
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
        TControllerChoice choice;
        TControllerSelection selection(c.dest, c.source, choice);
        selection.Fill();
        // A fatal check, because the loop below indexes Source by the expected rows.
        ASSERT_EQ(choice.Source.size(), c.source.size()) << c.what;
        for (int K = 0; K < int(c.expected.size()); ++K) {
            EXPECT_EQ(choice.Source[K].NewName, QString::fromUtf8(c.expected[K].name)) << c.what << " offer " << K;
            EXPECT_EQ(choice.Source[K].NewID, c.expected[K].id) << c.what << " offer " << K;
            EXPECT_TRUE(choice.Source[K].Transfer) << c.what;
        }
    }
}

TEST(ControllerSelection, OffersEverySourceDeviceBesideTheDestinationsDevices) {
    const TInventory dest{Device("D1", 1, "10.0.0.1"), Device("D2", -1), Device("D3", -1, "10.0.0.3")};
    const TInventory source{Device("S1", 7, "10.0.1.1")};
    TControllerChoice choice;
    // Fill must replace what the choice held, not add to it: nine stale offers shrink to one, and
    // the single destination entry grows to three.
    choice.Source.resize(9);  // a previous run's offers go
    choice.Source[5].NewName = QStringLiteral("old");
    choice.Dest.resize(1);
    // The selection is a temporary that is gone after this statement. The results stay because it
    // works on the caller's choice by reference.
    TControllerSelection(dest, source, choice).Fill();

    ASSERT_EQ(choice.Dest.size(), 3);
    EXPECT_EQ(choice.Dest[0].Name, QStringLiteral("D1"));
    EXPECT_EQ(choice.Dest[0].IP, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(choice.Dest[0].ID, 1);
    EXPECT_EQ(choice.Dest[1].ID, -1);
    EXPECT_EQ(choice.Dest[2].Name, QStringLiteral("D3"));
    ASSERT_EQ(choice.Source.size(), 1);
    const TOfferedController& offer = choice.Source[0];
    EXPECT_EQ(offer.Name, QStringLiteral("S1"));
    EXPECT_EQ(offer.IP, QStringLiteral("10.0.1.1"));
    EXPECT_EQ(offer.ID, 7);
    EXPECT_EQ(offer.NewID, 7);
    EXPECT_EQ(offer.NewName, QStringLiteral("S1"));
    EXPECT_TRUE(offer.Transfer);
}

// The person's edits, one function per showing of the dialog.
class AcceptanceTest : public ::testing::Test {
protected:
    // None of the source names is taken in the destination, so a clash in the tests below comes
    // from an edit and not from the proposals.
    TInventory dest{Device("D", 1), Device("E", 2)};
    TInventory source{Device("A", -1), Device("B", -1), Device("C", -1)};
    TControllerChoice choice;
    // Declared after dest, source and choice, since members are initialised in declaration order
    // and this one is built from those three.
    TControllerSelection selection{dest, source, choice};
    TFakeUi ui;
    QList<std::function<bool(TControllerChoice&)>> shows;

    void SetUp() override {
        selection.Fill();
        ui.OnControllers = [this](TControllerChoice& t) {
            // A showing nobody planned for is a failure. Returning false aborts Accept, which
            // would otherwise go on showing a choice that is still refused.
            if (shows.isEmpty()) {
                ADD_FAILURE() << "the dialog was shown once more than expected";
                return false;
            }
            return shows.takeFirst()(t);
        };
    }

    // The captures are copies because the function runs after Edit has returned. Only the pointer
    // of name is copied, so the text must outlive the showing, as a string literal does.
    static std::function<bool(TControllerChoice&)> Edit(int K, const char* name, bool tick = true) {
        return [=](TControllerChoice& t) {
            t.Source[K].NewName = QString::fromUtf8(name);
            t.Source[K].Transfer = tick;
            return true;
        };
    }
};

TEST_F(AcceptanceTest, RefusedNamesShowTheDialogAgainAsThePersonLeftIt) {
    const struct {
        const char* what;
        int K;
        const char* name;
        const char* refusal;
        int refused;  // the offer the dialog shown again opens for editing
        int clashingOffer = -1;  // what the name clashes with
        int clashingDest = -1;
    } cases[] = {
        {"a destination name", 1, "E", "Обнаружен повтор имени: E", 1, -1, 1},
        // The earlier offer is reported, but the row the person changed is the one shown again.
        {"another offer's new name, given to a later offer", 2, "B", "Обнаружен повтор имени: B", 2, 1},
        {"another offer's new name, given to an earlier offer", 0, "C", "Обнаружен повтор имени: C", 0, 2},
        {"an empty name", 0, "", "Пустое имя контроллера", 0},
        {"a name of blanks only", 0, "  \t", "Пустое имя контроллера", 0},
        // Names the settings files cannot hold; tabs and line breaks they can.
        {"a control character", 0, "A\x01" "B", "В имени контроллера символ, который не может стоять в файлах настроек: U+0001", 0},
        {"U+FFFF", 1, "E\xEF\xBF\xBF", "В имени контроллера символ, который не может стоять в файлах настроек: U+FFFF", 1},
    };
    for (const auto& c : cases) {
        // Each row gets its own UI, choice and selection, so neither edits nor messages pass from
        // one row to the next.
        TFakeUi freshUi;
        TControllerChoice t;
        TControllerSelection s(dest, source, t);
        s.Fill();
        // A second offer is edited as well, to prove that a refusal keeps unrelated edits. It must
        // not be the offer the row clashes with: for K = 2 it is offer 0, which leaves "B" on
        // offer 1, and for K = 0 it is offer 1, which leaves "C" on offer 2.
        const int other = c.K == 0 ? 1 : 0;
        int shown = 0;
        freshUi.OnControllers = [&](TControllerChoice& shownChoice) {
            ++shown;
            if (shown == 1) {
                EXPECT_EQ(shownChoice.RefusedOffer, -1) << c.what;
                shownChoice.Source[c.K].NewName = QString::fromUtf8(c.name);
                shownChoice.Source[other].NewName = QStringLiteral("Другое");
                return true;
            }
            // Shown again with every edit kept and nothing proposed anew.
            EXPECT_EQ(shownChoice.Source[c.K].NewName, QString::fromUtf8(c.name)) << c.what;
            EXPECT_EQ(shownChoice.Source[other].NewName, QStringLiteral("Другое")) << c.what;
            EXPECT_EQ(shownChoice.RefusedOffer, c.refused) << c.what;
            EXPECT_EQ(shownChoice.ClashingOffer, c.clashingOffer) << c.what;
            EXPECT_EQ(shownChoice.ClashingDest, c.clashingDest) << c.what;
            // A free name ends the loop, so exactly two showings and one message are expected.
            shownChoice.Source[c.K].NewName = QStringLiteral("Новое");
            return true;
        };
        s.Accept(freshUi);
        EXPECT_EQ(shown, 2) << c.what;
        EXPECT_EQ(freshUi.Messages, QStringList{QString::fromUtf8(c.refusal)}) << c.what;
        EXPECT_EQ(t.Source[c.K].NewName, QStringLiteral("Новое")) << c.what;
        // A successful Accept leaves no refusal mark behind from the earlier showing.
        EXPECT_EQ(t.RefusedOffer, -1) << c.what;
    }
}

TEST_F(AcceptanceTest, OnlyCarriedOffersAreTestedButEveryOffersNameCounts) {
    // An offer left out may use a taken or empty name; its name still blocks a carried one.
    shows << [](TControllerChoice& t) {
        t.Source[0].Transfer = false;
        t.Source[0].NewName = QStringLiteral("D");
        t.Source[1].Transfer = false;
        t.Source[1].NewName = QString();
        t.Source[2].NewName = QStringLiteral("D");
        return true;
    };
    // Only offer 2 is corrected here. That Accept then returns proves that offers 0 and 1, still
    // named "D" and empty, are not tested while they are left out.
    shows << Edit(2, "X");
    selection.Accept(ui);
    EXPECT_EQ(ui.ControllerDialogShown, 2);
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Обнаружен повтор имени: D")});
    EXPECT_FALSE(choice.Source[0].Transfer);
    EXPECT_TRUE(choice.Source[2].Transfer);
}

// Offers 1 and 2 both clash with destination names after the first showing, yet each refusal gives
// one message. Two clashes therefore take three showings: E is reported first, then D once E has
// been corrected.
TEST_F(AcceptanceTest, OnlyTheFirstOffendingOfferIsReported) {
    shows << [](TControllerChoice& t) {
        t.Source[1].NewName = QStringLiteral("E");
        t.Source[2].NewName = QStringLiteral("D");
        return true;
    };
    shows << Edit(1, "B2") << Edit(2, "C2");
    selection.Accept(ui);
    EXPECT_EQ(ui.ControllerDialogShown, 3);
    EXPECT_EQ(ui.Messages, (QStringList{QStringLiteral("Обнаружен повтор имени: E"),
                                        QStringLiteral("Обнаружен повтор имени: D")}));
}

TEST_F(AcceptanceTest, AbortEndsTheRun) {
    // The first showing leaves a clash, so the abort comes from the dialog shown again. The
    // message of that refusal has been given by then and is the only one expected.
    shows << Edit(1, "E") << [](TControllerChoice&) { return false; };
    try {
        selection.Accept(ui);
        ADD_FAILURE() << "no abort";
    } catch (const EMergeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Прервано пользователем"));
    }
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Обнаружен повтор имени: E")});
}

}  // namespace
