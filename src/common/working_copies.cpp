#include "common/working_copies.h"

#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"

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

void RewriteSettingsFile(const QString& FileName, const TChanges& Shown, const TXmlChanges& Changes,
                         const TXmlPlaces& Places, const TLogProc& Log, TSettingsText* Held) {
    TTextFormat format;
    QByteArray read;
    if (Held)
        format = Held->Format;
    else
        read = ReadFileUtf8(FileName, &format);
    const QByteArray& text = Held ? Held->Utf8 : read;
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(FileName));
    for (const TChange& change : Shown)
        Log(change.From + QStringLiteral(" --> ") + change.To);
    const auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    const bool breaks = std::any_of(Changes.begin(), Changes.end(),
                                    [&](const TXmlChange& c) { return hasBreak(c.From) || hasBreak(c.To); });

    // The usual file already has CR LF everywhere: it is read in place, and the result goes
    // straight to the file, without a copy of the whole text in between; only a change that makes
    // or takes a line break needs the whole result normalised again.
    QByteArray normalized;
    const QByteArrayView in = NormalText(QByteArrayView(text), normalized);
    TTextWriter out(FileName, format);
    QByteArray written;  // what is written, for the run that holds the file
    if (Held)
        written.reserve(in.size() + in.size() / 16 + 16);
    const auto write = [&](QByteArrayView piece) {
        out.WriteUtf8(piece);
        if (Held)
            written.append(piece);
    };
    if (breaks) {
        QByteArray result;
        XmlRewrite(in, Changes, Places, [&result](QByteArrayView piece) { result.append(piece); });
        QByteArray again;
        write(NormalText(QByteArrayView(result), again));
    } else {
        XmlRewrite(in, Changes, Places, write);
    }
    normalized.clear();
    read.clear();
    out.Commit();
    if (Held)
        Held->Utf8 = std::move(written);
}
