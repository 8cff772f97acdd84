/*
 * Gives the fuzz targets scratch files, an input splitter, a simple substitution to compare
 * results against, and the abort that reports a broken check. The file helpers end in Fail on an
 * error instead of returning a status, so callers have nothing to test. Scratch paths lie in one
 * folder, created on first use and shared by the whole process.
 */
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz_support {

namespace {
QTemporaryDir& Folder() {
    // Built once, on the first call. Its destructor deletes the folder at a normal exit; the abort
    // in Fail skips destructors, so the folder then stays behind.
    static std::unique_ptr<QTemporaryDir> folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto dir = QDir(shm).exists() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/luvert-fuzz-XXXXXX"))
                                      : std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            Fail("a temporary folder", dir->errorString());
        return dir;
    }();
    return *folder;
}
}  // namespace

QString TempPath(const QString& name) {
    return Folder().filePath(name);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("writing a temporary file", path + QStringLiteral(": ") + file.errorString());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail("reading a temporary file", path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

QString ReplacedLongestFirst(const QString& text, const QStringList& froms, const std::function<QString(int)>& replacement) {
    QString out;
    for (qsizetype pos = 0; pos < text.size();) {
        int best = -1;
        // With froms "ab" and "abc", the text "abcab" gives replacement(1), then replacement(0).
        // An empty entry could be chosen without moving pos, and the loop would never end.
        for (int i = 0; i < froms.size(); ++i)
            if (!froms[i].isEmpty() && QStringView(text).sliced(pos).startsWith(froms[i]) &&
                (best < 0 || froms[i].size() > froms[best].size()))
                best = i;
        if (best < 0) {
            out += text[pos++];
        } else {
            out += replacement(best);
            pos += froms[best].size();
        }
    }
    return out;
}

void Fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

TParts Split(QByteArray data, const QByteArray& separator) {
    const qsizetype at = data.indexOf(separator);
    if (at < 0)
        return {std::move(data), QByteArray()};
    // Later separators stay in the second part: "a|b|c" split at "|" gives "a" and "b|c".
    return {data.left(at), data.mid(at + separator.size())};
}

}  // namespace fuzz_support
