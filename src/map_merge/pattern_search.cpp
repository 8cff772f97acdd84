#include "map_merge/pattern_search.h"

#include <deque>
#include <string>

namespace {

bool HasLoneSurrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The patterns in UTF-8. A pattern with a lone surrogate is left out: no text decoded from UTF-8
// can hold it.
std::vector<std::string> Utf8Units(const QStringList& Patterns) {
    std::vector<std::string> units;
    for (const QString& p : Patterns) {
        if (HasLoneSurrogate(p))
            continue;
        const QByteArray utf8 = p.toUtf8();
        units.emplace_back(utf8.constData(), size_t(utf8.size()));
    }
    return units;
}

}  // namespace

TPatternSearchUtf8::TPatternSearchUtf8(const QStringList& Patterns) {
    using TIndex = unsigned char;
    const auto patterns = Utf8Units(Patterns);
    // Only the units the patterns hold need columns of their own.
    FClassOf.assign(size_t(1) << 8, 0);
    for (const auto& pattern : patterns)
        for (char c : pattern)
            if (FClassOf[TIndex(c)] == 0)
                FClassOf[TIndex(c)] = quint16(FClasses++);

    for (const auto& pattern : patterns) {
        if (pattern.empty())
            continue;
        const int first = int(TIndex(pattern.front()));
        if (FFirst == -1)
            FFirst = first;
        else if (FFirst != first)
            FFirst = -2;
    }
    if (FFirst < 0)
        FFirst = -1;

    // The trie; -1 marks a missing edge until the automaton is completed.
    FNext.assign(FClasses, -1);
    FShortest.assign(1, 0);
    std::vector<int> depth{0};
    FStates = 1;
    for (const auto& pattern : patterns) {
        if (pattern.empty())
            continue;
        int state = 0;
        for (char c : pattern) {
            const size_t slot = size_t(state) * FClasses + FClassOf[TIndex(c)];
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
