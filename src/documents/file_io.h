#pragma once

#include "documents/text_encoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

// Whole-file access with the operating system's message on failure.
QByteArray ReadFileBytes(const QString& fileName);
// Writes atomically; a link at fileName is replaced, never followed.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes);
// Copies a file's bytes as WriteFileBytes would write them, without holding the file in memory:
// the system copies from file to file where it can, else it goes in pieces.
void CopyFileBytes(const QString& from, const QString& to);

// Reads and decodes a whole file into UTF-8 for the XML parser, detecting its format as
// DecodeText does. A UTF-16 file is converted piece by piece, never held whole as bytes or text.
QByteArray ReadFileUtf8(const QString& fileName, TTextFormat* format);

// Writes a text file piece by piece in a format, the byte-order mark first. Nothing replaces the
// file until Commit, which replaces it atomically (a link at its name is replaced, never followed);
// a writer dropped before Commit leaves the file, or the link, as it was. Throws EMergeError
// naming the file.
class TTextWriter {
public:
    TTextWriter(const QString& fileName, const TTextFormat& format);
    ~TTextWriter();
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;

    void Write(QStringView text);
    // Text given as UTF-8; a piece may end inside a character, the next one continues it.
    void WriteUtf8(QByteArrayView text);
    void Commit();

private:
    struct TState;
    std::unique_ptr<TState> F;
};
