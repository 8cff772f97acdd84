/*
 * Converts a file to lines and back in its own format.
 */
#include "documents/text_file.h"

#include "documents/file_io.h"
#include "documents/line_breaks.h"

TTextFile TTextFile::Load(const QString& fileName) {
    TTextFile file;
    const QByteArray bytes = ReadFileBytes(fileName);
    file.Lines = SplitLines(DecodeText(bytes, &file.Format, fileName));
    return file;
}

void TTextFile::Save(const QString& fileName) const {
    // Encoding comes first, so a character that does not fit throws before writing starts.
    WriteFileBytes(fileName, EncodeText(JoinLines(Lines), Format, fileName));
}
