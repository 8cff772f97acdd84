#pragma once

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

// Finds many plain, case-sensitive patterns in one pass over a text (Aho–Corasick automaton).
// Built once for a list of tag prefixes, then run over a whole map in UTF-8, the form in which the
// document layer holds its text (the patterns are converted; positions count bytes).
class TPatternSearchUtf8 {
public:
    // Empty patterns are left out: they would stand for nothing and match everywhere. So is a
    // pattern with a lone surrogate, which no text decoded from UTF-8 can hold.
    explicit TPatternSearchUtf8(const QStringList& Patterns);

    bool IsEmpty() const { return FStates <= 1; }

    // Calls Found(Start, End) for every position of Text where at least one pattern ends; of the
    // patterns ending there, the shortest is reported ([Start, End) lies inside every other one).
    // Positions come in increasing order of End.
    template <class F>
    void Scan(std::string_view Text, F&& Found) const {
        if (IsEmpty())
            return;
        using TIndex = unsigned char;
        const char* p = Text.data();
        const qsizetype n = qsizetype(Text.size());
        const int* next = FNext.data();
        const quint16* classOf = FClassOf.data();
        const int* shortest = FShortest.data();
        const size_t classes = FClasses;
        size_t state = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (state == 0 && FFirst >= 0) {
                // Outside a match only the unit every pattern begins with leads anywhere: skip to it.
                const size_t at = Text.find(char(FFirst), size_t(i));
                if (at == Text.npos)
                    return;
                i = qsizetype(at);
            }
            state = size_t(next[state * classes + classOf[TIndex(p[i])]]);
            if (const int len = shortest[state])
                Found(i + 1 - len, i + 1);
        }
    }

private:
    std::vector<quint16> FClassOf;  // unit -> class; 0 is every unit that no pattern holds
    size_t FClasses = 1;
    int FStates = 0;
    std::vector<int> FNext;         // state * FClasses + class -> state (complete automaton)
    std::vector<int> FShortest;     // length of the shortest pattern ending in a state; 0: none
    int FFirst = -1;                // the unit that begins every pattern, when they share one
};

