#include "server_merge/controller_selection.h"

#include "documents/merge_error.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

using C = TSelectionTable;

// Decimal digits with an optional sign, nothing else; anything else (and an overflow) counts as 0.
qint64 TailNumber(QStringView tail) {
    const QStringView digits = tail.startsWith(u'+') || tail.startsWith(u'-') ? tail.mid(1) : tail;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qint32 n = tail.toInt(&ok, 10);
    return ok ? n : 0;
}

// Blanks and control characters are trimmed from both ends.
QString TrimmedBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin).toString();
}

// How often each value stands in a column, so that a proposal or a check needs no walk over the
// whole table: a value is free for a row when no destination device and no other source row
// holds it.
template <class T>
class TTaken {
public:
    void Add(const T& Value) { ++FCount[Value]; }
    void Replace(const T& Old, const T& New) {
        if (Old == New)
            return;
        const auto it = FCount.find(Old);
        if (it != FCount.end() && --*it == 0)
            FCount.erase(it);
        Add(New);
    }
    // Free for a row whose own cell holds Own: that one does not count against it.
    bool IsFree(const T& Value, const T& Own, const QSet<T>& Dest) const {
        return !Dest.contains(Value) && FCount.value(Value) == (Value == Own ? 1 : 0);
    }

private:
    QHash<T, int> FCount;
};

}  // namespace

QString NextNumberedName(const QString& S) {
    const qsizetype at = S.indexOf(QStringLiteral("- "));
    const QStringView head = at < 0 ? QStringView(S) : QStringView(S).left(at);
    const QStringView tail = at < 0 ? QStringView() : QStringView(S).mid(at + 2);
    return TrimmedBlanks(head) + QStringLiteral(" - ") + QString::number(TailNumber(tail) + 1);
}

bool TControllerSelection::IsNameFree(const QString& Name, int Row) const {
    for (const VIRMInfo& dest : FDest)
        if (dest.Name == Name)
            return false;
    for (int K = 0; K < FSource.size(); ++K)
        if (K != Row && FTable.Cells(C::colNewName, K + 1) == Name)
            return false;
    return true;
}

bool TControllerSelection::IsBaseIDFree(int ID, int Row) const {
    for (const VIRMInfo& dest : FDest)
        if (dest.LUVERTBaseID == ID)
            return false;
    for (int K = 0; K < FSource.size(); ++K)
        if (K != Row && FTable.Ints(C::colNewID, K + 1) == ID)
            return false;
    return true;
}

bool TControllerSelection::Transfer(int K) const {
    return FTable.GetCheckBoxState(C::colTransfer, K + 1);
}

QString TControllerSelection::NewName(int K) const {
    return FTable.Cells(C::colNewName, K + 1);
}

int TControllerSelection::NewID(int K) const {
    return FTable.Ints(C::colNewID, K + 1);
}

void TControllerSelection::Fill() {
    const int nD = int(FDest.size());
    const int nS = int(FSource.size());
    FTable.Clear();
    FTable.SetRowCount(std::max(nD, nS) + 1);
    for (int i = 0; i < nD; ++i) {
        FTable.SetCells(C::colDestName, i + 1, FDest[i].Name);
        FTable.SetCells(C::colDestIP, i + 1, FDest[i].IP);
        FTable.SetInts(C::colDestID, i + 1, FDest[i].LUVERTBaseID);
    }
    for (int i = 0; i < nS; ++i) {
        FTable.SetCells(C::colSourceName, i + 1, FSource[i].Name);
        FTable.SetCells(C::colSourceIP, i + 1, FSource[i].IP);
        FTable.SetInts(C::colSourceID, i + 1, FSource[i].LUVERTBaseID);
        FTable.AddCheckBox(C::colTransfer, i + 1, true);
    }

    // First proposals: the present name, the local controller (first, number 0) as a numbered
    // networked controller; the present number.
    for (int K = 0; K < nS; ++K) {
        const int row = K + 1;
        if (K == 0 && FSource[0].LUVERTBaseID == 0)
            FTable.SetCells(C::colNewName, row, NextNumberedName(QStringLiteral("ВИРМ-8(4)")));
        else
            FTable.SetCells(C::colNewName, row, FTable.Cells(C::colSourceName, row));
        FTable.SetCells(C::colNewID, row, FTable.Cells(C::colSourceID, row));
    }

    // Unique proposals, row by row: later rows still hold their first proposals while an earlier
    // one is tested (IsNameFree and IsBaseIDFree, answered from counts of the columns).
    QSet<QString> destNames;
    QSet<int> destIDs;
    for (const VIRMInfo& dest : FDest) {
        destNames.insert(dest.Name);
        destIDs.insert(dest.LUVERTBaseID);
    }
    TTaken<QString> names;
    TTaken<int> ids;
    for (int K = 0; K < nS; ++K) {
        names.Add(FTable.Cells(C::colNewName, K + 1));
        ids.Add(FTable.Ints(C::colNewID, K + 1));
    }
    for (int K = 0; K < nS; ++K) {
        const int row = K + 1;
        const QString own = FTable.Cells(C::colNewName, row);
        QString name = own;
        while (!names.IsFree(name, own, destNames))
            name = NextNumberedName(name);
        FTable.SetCells(C::colNewName, row, name);
        names.Replace(own, name);

        const int ownID = FTable.Ints(C::colNewID, row);
        int v = ownID;
        if (v >= 0) {
            if (v == 0)
                v = 1;
            // Past the largest number the search goes on from 1; some number is always free.
            while (!ids.IsFree(v, ownID, destIDs))
                v = v == std::numeric_limits<int>::max() ? 1 : v + 1;
            FTable.SetInts(C::colNewID, row, v);
            ids.Replace(ownID, v);
        }
    }
}

void TControllerSelection::Accept(IRunUi& Ui) {
    for (;;) {
        if (!Ui.EditControllerSelection(FTable))
            throw EMergeError(QStringLiteral("Прервано пользователем"));
        // IsNameFree for every ticked row, answered from counts of the column.
        QSet<QString> destNames;
        for (const VIRMInfo& dest : FDest)
            destNames.insert(dest.Name);
        TTaken<QString> names;
        for (int K = 0; K < FSource.size(); ++K)
            names.Add(NewName(K));
        QString refusal;
        for (int K = 0; K < FSource.size() && refusal.isEmpty(); ++K) {
            if (!Transfer(K))
                continue;
            const QString name = NewName(K);
            if (name.trimmed().isEmpty())
                refusal = QStringLiteral("Пустое имя контроллера");
            else if (!names.IsFree(name, name, destNames))
                refusal = QStringLiteral("Обнаружен повтор имени: ") + name;
        }
        if (refusal.isEmpty())
            return;
        Ui.ShowError(refusal);
    }
}
