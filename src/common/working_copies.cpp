#include "common/working_copies.h"

#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

QString TempFileName(const QString& FileName) {
    const qsizetype slash = qMax(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot > slash)
        return FileName.left(dot) + QStringLiteral(".tmp");
    return FileName + QStringLiteral(".tmp");
}

int RemoveSaveLeftovers(const QString& WorkingCopy) {
    const QFileInfo copy(WorkingCopy);
    const QString prefix = copy.fileName() + u'.';
    QDir dir = copy.absoluteDir();
    // The pattern QSaveFile (QTemporaryFileName) gives its temporary when the name has no XXXXXX.
    dir.setNameFilters({prefix + QStringLiteral("??????")});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QString& name : dir.entryList()) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;  // the filter ignores case on Windows
        const QStringView tail = QStringView(name).mid(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            }))
            continue;
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

void CheckFileExists(const QString& FileName) {
    const QFileInfo info(FileName);  // exists() and isFile() follow links
    if (!info.exists() || !info.isFile())
        throw EMergeError(QStringLiteral("Нет файла: ") + ShownPath(FileName));
}

namespace {
bool HasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}
}  // namespace

namespace {

// A trie of the search texts. The root's children sit in a table indexed by the UTF-16 unit, so
// the common case (no search text starts at a position) costs one array read.
class TChangeTrie {
public:
    explicit TChangeTrie(const TChanges& Changes) : FRoot(0x10000, -1) {
        for (int i = 0; i < Changes.size(); ++i) {
            const QString& from = Changes[i].From;
            if (from.isEmpty())
                continue;
            int node = -1;
            for (const QChar c : from)
                node = AddChild(node, c.unicode());
            if (FNodes[size_t(node)].Change < 0)
                FNodes[size_t(node)].Change = i;  // the first of equal search texts wins
        }
        for (int c = 0; c < int(FRoot.size()); ++c)
            if (FRoot[size_t(c)] >= 0)
                FStarts.push_back(char16_t(c));
    }

    bool IsEmpty() const { return FNodes.empty(); }
    // The first position from pos on where some search text may start; size when there is none.
    qsizetype NextStart(const char16_t* text, qsizetype size, qsizetype pos) const {
        if (FStarts.size() == 1) {  // the usual case: every search text begins alike ("Tag=", "].")
            const qsizetype at = QStringView(text + pos, size - pos).indexOf(QChar(FStarts.front()));
            return at < 0 ? size : pos + at;
        }
        while (pos < size && FRoot[text[pos]] < 0)
            ++pos;
        return pos;
    }

    // The change with the longest search text that starts at text[pos], and that text's length;
    // -1 when none starts there.
    int LongestAt(const char16_t* text, qsizetype size, qsizetype pos, qsizetype* length) const {
        int found = -1;
        int node = FRoot[text[pos]];
        for (qsizetype i = pos; node >= 0;) {
            if (FNodes[size_t(node)].Change >= 0) {
                found = FNodes[size_t(node)].Change;
                *length = i - pos + 1;
            }
            if (++i == size)
                break;
            node = Find(node, text[i]);
        }
        return found;
    }

private:
    using TEdge = std::pair<char16_t, int>;
    struct TNode {
        std::vector<TEdge> Next;  // sorted by the unit
        int Change = -1;
    };

    static bool Before(const TEdge& e, char16_t c) { return e.first < c; }

    int Find(int node, char16_t c) const {
        const std::vector<TEdge>& next = FNodes[size_t(node)].Next;
        const auto it = std::lower_bound(next.begin(), next.end(), c, Before);
        return it != next.end() && it->first == c ? it->second : -1;
    }

    // node -1 is the root.
    int AddChild(int node, char16_t c) {
        const int created = int(FNodes.size());
        if (node < 0) {
            if (FRoot[c] >= 0)
                return FRoot[c];
            FRoot[c] = created;
        } else {
            std::vector<TEdge>& next = FNodes[size_t(node)].Next;
            const auto it = std::lower_bound(next.begin(), next.end(), c, Before);
            if (it != next.end() && it->first == c)
                return it->second;
            next.insert(it, {c, created});
        }
        FNodes.emplace_back();
        return created;
    }

    std::vector<int> FRoot;
    std::vector<TNode> FNodes;
    std::vector<char16_t> FStarts;  // the units that begin a search text
};

// The text with the changes applied at once, handed to Out piece by piece (unchanged stretches
// and replacements, in order). Returns false, handing nothing, when nothing is replaced.
template <class TOut>
bool ReplaceInto(QStringView text, const TChanges& Changes, const TChangeTrie& trie, TOut&& Out) {
    if (trie.IsEmpty() || text.isEmpty())
        return false;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype copied = 0;  // text before this position is handed on already (or replaced)
    qsizetype pos = 0;
    while ((pos = trie.NextStart(units, size, pos)) < size) {
        qsizetype length = 0;
        const int change = trie.LongestAt(units, size, pos, &length);
        if (change < 0) {
            ++pos;
            continue;
        }
        Out(QStringView(units + copied, pos - copied));
        Out(QStringView(Changes[change].To));
        pos += length;
        copied = pos;
    }
    if (copied == 0)
        return false;
    Out(QStringView(units + copied, size - copied));
    return true;
}

}  // namespace

void ReplaceSimultaneously(QString& text, const TChanges& Changes) {
    QString result;
    const bool changed = ReplaceInto(text, Changes, TChangeTrie(Changes), [&](QStringView piece) {
        if (result.isNull())
            result.reserve(text.size() + text.size() / 8);
        result.append(piece);
    });
    if (changed)
        text = std::move(result);
}

void ApplyChangesSimultaneously(const QString& FileName, const TChanges& Changes, const TLogProc& Log) {
    TFileText file = TFileText::Read(FileName);
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(FileName));
    bool breaks = false;
    for (const TChange& change : Changes) {
        Log(change.From + QStringLiteral(" --> ") + change.To);
        breaks = breaks || HasLineBreak(change.From) || HasLineBreak(change.To);
    }
    // The usual file already has CR LF everywhere: it is read in place, and the result goes
    // straight to the file, without a copy of the whole text in between.
    QString normalized;
    const QStringView text = NormalText(file.Text(), normalized);
    TTextWriter out(FileName, file.Format());
    if (breaks) {
        // A change that makes or takes a line break needs the whole result normalised again.
        QString result = text.toString();
        ReplaceSimultaneously(result, Changes);
        out.Write(NormalizeLineBreaks(result));
    } else if (!ReplaceInto(text, Changes, TChangeTrie(Changes), [&out](QStringView piece) { out.Write(piece); })) {
        out.Write(text);
    }
    file.Release();
    out.Commit();
}
