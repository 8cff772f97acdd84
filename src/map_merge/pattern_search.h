#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// Finds many plain, case-sensitive patterns in one pass over a text (Aho–Corasick automaton
// over UTF-16 code units). Built once for a list of tag prefixes, then run over a whole map.
class TPatternSearch {
public:
    // Empty patterns are left out: they would stand for nothing and match everywhere.
    explicit TPatternSearch(const QStringList& Patterns);

    bool IsEmpty() const { return FStates <= 1; }

    // Calls Found(Start, End) for every position of Text where at least one pattern ends; of the
    // patterns ending there, the shortest is reported ([Start, End) lies inside every other one).
    // Positions come in increasing order of End.
    template <class F>
    void Scan(QStringView Text, F&& Found) const {
        if (IsEmpty())
            return;
        const char16_t* p = Text.utf16();
        const qsizetype n = Text.size();
        const int* next = FNext.data();
        const quint16* classOf = FClassOf.data();
        const int* shortest = FShortest.data();
        const size_t classes = FClasses;
        size_t state = 0;
        for (qsizetype i = 0; i < n; ++i) {
            state = size_t(next[state * classes + classOf[p[i]]]);
            if (const int len = shortest[state])
                Found(i + 1 - len, i + 1);
        }
    }

private:
    std::vector<quint16> FClassOf;  // code unit -> class; 0 is every unit that no pattern holds
    size_t FClasses = 1;
    int FStates = 0;
    std::vector<int> FNext;         // state * FClasses + class -> state (complete automaton)
    std::vector<int> FShortest;     // length of the shortest pattern ending in a state; 0: none
};
