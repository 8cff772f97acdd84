/*
 * Rewrites a text file in place by a list of substitutions, with helpers for a temporary name and
 * a file check. ApplyChanges decodes the bytes, notes their format, and encodes the changed text
 * in that same format. The file is written once, after the last change, so an exception before
 * that leaves it as it was.
 */
#include "working_copies.h"

#include "merge_error.h"
#include "text_file.h"

#include <QDir>
#include <QFileInfo>

// A dot counts only after the last separator of either kind: "a/map.xml" gives "a/map.tmp", but
// "a.b/map" gives "a.b/map.tmp".
QString TempFileName(const QString& FileName) {
    const qsizetype slash = qMax(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot > slash)
        return FileName.left(dot) + QStringLiteral(".tmp");
    return FileName + QStringLiteral(".tmp");
}

void CheckFileExists(const QString& FileName) {
    const QFileInfo info(FileName);  // exists() and isFile() follow links
    if (!info.exists() || !info.isFile())
        throw EMergeError(QStringLiteral("Нет файла: ") + FileName);
}

void ReplaceAll(QString& text, const QString& sFrom, const QString& sTo) {
    if (sFrom.isEmpty() || text.isEmpty())
        return;
    text.replace(sFrom, sTo, Qt::CaseSensitive);
}

namespace {
bool HasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}
}  // namespace

void ApplyChanges(const QString& FileName, const TChanges& Changes, const TLogProc& Log) {
    const QByteArray bytes = ReadFileBytes(FileName);
    TTextFormat format;
    const QString original = DecodeText(bytes, &format, FileName);
    Log(QStringLiteral("Вношу изменения в файл: ") + FileName);
    // Joining the split lines equals normalising the breaks; a change only needs the text split
    // again when it could create or destroy a line break.
    QString text = NormalizeLineBreaks(original);
    // Order matters: a later change also sees text put in by an earlier one, so A to B followed by
    // B to C turns A into C.
    for (const TChange& change : Changes) {
        Log(change.sFrom + QStringLiteral(" --> ") + change.sTo);
        ReplaceAll(text, change.sFrom, change.sTo);
        if (HasLineBreak(change.sFrom) || HasLineBreak(change.sTo))
            text = NormalizeLineBreaks(text);
    }
    WriteFileBytes(FileName, EncodeText(text, format, FileName));
}
