#include "pattern_search.h"

#include <deque>

TPatternSearch::TPatternSearch(const QStringList& Patterns) {
    // Only the units the patterns hold need columns of their own.
    FClassOf.assign(0x10000, 0);
    for (const QString& pattern : Patterns)
        for (QChar c : pattern)
            if (FClassOf[c.unicode()] == 0)
                FClassOf[c.unicode()] = quint16(FClasses++);

    // The trie; -1 marks a missing edge until the automaton is completed.
    FNext.assign(FClasses, -1);
    FShortest.assign(1, 0);
    std::vector<int> depth{0};
    FStates = 1;
    for (const QString& pattern : Patterns) {
        if (pattern.isEmpty())
            continue;
        int state = 0;
        for (QChar c : pattern) {
            const size_t slot = size_t(state) * FClasses + FClassOf[c.unicode()];
            if (FNext[slot] < 0) {
                FNext[slot] = FStates++;
                FNext.resize(size_t(FStates) * FClasses, -1);
                FShortest.push_back(0);
                depth.push_back(depth[size_t(state)] + 1);
            }
            state = FNext[slot];
        }
        FShortest[size_t(state)] = depth[size_t(state)];
    }

    // Breadth first: every missing edge takes the edge of the failure state, which is shallower
    // and therefore already complete; a state's shortest match is that of its failure state when
    // there is one, since a proper suffix is shorter than the state's own pattern.
    std::vector<int> fail(size_t(FStates), 0);
    std::deque<int> queue;
    for (size_t c = 0; c < FClasses; ++c) {
        int& edge = FNext[c];
        if (edge < 0)
            edge = 0;
        else
            queue.push_back(edge);
    }
    while (!queue.empty()) {
        const int state = queue.front();
        queue.pop_front();
        const int f = fail[size_t(state)];
        if (FShortest[size_t(f)] != 0)
            FShortest[size_t(state)] = FShortest[size_t(f)];
        for (size_t c = 0; c < FClasses; ++c) {
            int& edge = FNext[size_t(state) * FClasses + c];
            const int fallback = FNext[size_t(f) * FClasses + c];
            if (edge < 0) {
                edge = fallback;
            } else {
                fail[size_t(edge)] = fallback;
                queue.push_back(edge);
            }
        }
    }
}
