#include "server_merge/controller_selection.h"

#include "documents/merge_error.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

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

// How often each value is proposed, so that a proposal or a check needs no walk over the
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

// The first character of the name that XML 1.0 cannot hold, escaped or not (control characters
// other than tab and line breaks, U+FFFE, U+FFFF, a lone surrogate); -1 when there is none. The
// settings files could not carry such a name.
int NonXmlCharacter(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            return c;
    }
    return -1;
}

}  // namespace

bool IsIPv4Address(const QString& Text) {
    const QStringList parts = Text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QString NotIPv4Message(const QString& Text) {
    return QStringLiteral("«%1» не IP-адрес: нужны четыре числа от 0 до 255 через точку, например 192.168.1.100")
        .arg(Text);
}

QString NextNumberedName(const QString& S) {
    const qsizetype at = S.indexOf(QStringLiteral("- "));
    const QStringView head = at < 0 ? QStringView(S) : QStringView(S).left(at);
    const QStringView tail = at < 0 ? QStringView() : QStringView(S).mid(at + 2);
    return TrimmedBlanks(head) + QStringLiteral(" - ") + QString::number(TailNumber(tail) + 1);
}

bool TControllerSelection::IsNameFree(const QString& Name, int K) const {
    for (const TDevice& dest : FDest)
        if (dest.Name == Name)
            return false;
    for (int other = 0; other < FChoice.Source.size(); ++other)
        if (other != K && FChoice.Source[other].NewName == Name)
            return false;
    return true;
}

bool TControllerSelection::IsBaseIDFree(int ID, int K) const {
    for (const TDevice& dest : FDest)
        if (dest.BaseID == ID)
            return false;
    for (int other = 0; other < FChoice.Source.size(); ++other)
        if (other != K && FChoice.Source[other].NewID == ID)
            return false;
    return true;
}

void TControllerSelection::Fill() {
    FChoice = {};
    for (const TDevice& dest : FDest)
        FChoice.Dest << TPresentController{dest.Name, dest.IP, dest.BaseID};

    // First proposals: the present name, the local controller (first, number 0) as a numbered
    // networked controller; the present number.
    for (int K = 0; K < FSource.size(); ++K) {
        const TDevice& source = FSource[K];
        const bool local = K == 0 && source.BaseID == 0;
        FChoice.Source << TOfferedController{source.Name, source.IP, source.BaseID, source.BaseID,
                                             local ? NextNumberedName(QStringLiteral("ВИРМ-8(4)")) : source.Name};
    }

    // Unique proposals, offer by offer: later offers still hold their first proposals while an
    // earlier one is tested (IsNameFree and IsBaseIDFree, answered from counts).
    QSet<QString> destNames;
    QSet<int> destIDs;
    for (const TDevice& dest : FDest) {
        destNames.insert(dest.Name);
        destIDs.insert(dest.BaseID);
    }
    TTaken<QString> names;
    TTaken<int> ids;
    for (const TOfferedController& offer : std::as_const(FChoice.Source)) {
        names.Add(offer.NewName);
        ids.Add(offer.NewID);
    }
    for (TOfferedController& offer : FChoice.Source) {
        const QString own = offer.NewName;
        QString name = own;
        while (!names.IsFree(name, own, destNames))
            name = NextNumberedName(name);
        offer.NewName = name;
        names.Replace(own, name);

        const int ownID = offer.NewID;
        int v = ownID;
        if (v >= 0) {
            if (v == 0)
                v = 1;
            // Past the largest number the search goes on from 1; some number is always free.
            while (!ids.IsFree(v, ownID, destIDs))
                v = v == std::numeric_limits<int>::max() ? 1 : v + 1;
            offer.NewID = v;
            ids.Replace(ownID, v);
        }
    }
}

void TControllerSelection::Accept(IRunUi& Ui) {
    for (;;) {
        // The names as shown, so that a clash is reported at the row the person changed.
        QStringList shown;
        for (const TOfferedController& offer : std::as_const(FChoice.Source))
            shown << offer.NewName;
        if (!Ui.EditControllerSelection(FChoice))
            throw EMergeError(QStringLiteral("Прервано пользователем"));
        // IsNameFree for every carried-over offer, answered from counts.
        QSet<QString> destNames;
        for (const TDevice& dest : FDest)
            destNames.insert(dest.Name);
        TTaken<QString> names;
        for (const TOfferedController& offer : std::as_const(FChoice.Source))
            names.Add(offer.NewName);
        QString refusal;
        FChoice.RefusedOffer = -1;
        FChoice.ClashingOffer = -1;
        FChoice.ClashingDest = -1;
        for (const TOfferedController& offer : std::as_const(FChoice.Source)) {
            ++FChoice.RefusedOffer;
            if (!offer.Transfer)
                continue;
            if (offer.NewName.trimmed().isEmpty())
                refusal = QStringLiteral("Пустое имя контроллера");
            else if (const int c = NonXmlCharacter(offer.NewName); c >= 0)
                refusal = QStringLiteral("В имени контроллера символ, который не может стоять в файлах настроек: U+") +
                          QString::number(c, 16).rightJustified(4, u'0').toUpper();
            else if (!names.IsFree(offer.NewName, offer.NewName, destNames))
                refusal = QStringLiteral("Обнаружен повтор имени: ") + offer.NewName;
            if (!refusal.isEmpty())
                break;
        }
        if (refusal.isEmpty()) {
            FChoice.RefusedOffer = -1;
            return;
        }
        if (refusal.startsWith(u"Обнаружен"))
            NameClash(shown);
        Ui.ShowError(refusal);
    }
}

void TControllerSelection::NameClash(const QStringList& shown) {
    const int K = FChoice.RefusedOffer;
    const QString name = FChoice.Source[K].NewName;
    const auto changed = [&](int row) { return row < shown.size() && FChoice.Source[row].NewName != shown[row]; };
    for (int dest = 0; dest < FDest.size(); ++dest)
        if (FDest[dest].Name == name) {
            FChoice.ClashingDest = dest;
            return;
        }
    for (int other = 0; other < FChoice.Source.size(); ++other) {
        if (other == K || FChoice.Source[other].NewName != name)
            continue;
        // The row that took the name now is the one to edit, not the one that had it.
        if (!changed(K) && changed(other)) {
            FChoice.RefusedOffer = other;
            FChoice.ClashingOffer = K;
            return;
        }
        if (FChoice.ClashingOffer < 0)
            FChoice.ClashingOffer = other;
    }
}
