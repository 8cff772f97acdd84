#pragma once

#include "documents/text_encoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>


// The decoded text of a file. A UTF-16 file in this machine's byte order (UTF-16 LE on the usual
// hardware) is viewed in place in the bytes read, so that a large map is never copied only to be
// read. The file is read, not mapped: another program that shortens a mapped file would end the
// run with a bus error, and Windows could not replace it while it is mapped.
class TFileText {
public:
    // Throws as ReadFileBytes and DecodeText do.
    static TFileText Read(const QString& fileName);
    // The text of a file's bytes, read already; fileName names it in messages.
    static TFileText FromBytes(QByteArray bytes, const QString& fileName);
    // A text already decoded, to be written in format.
    static TFileText FromText(QString text, const TTextFormat& format);

    QStringView Text() const { return FText; }
    const TTextFormat& Format() const { return FFormat; }

    // Lets go of the text, so that its memory is free before the new text is written.
    void Release();

private:
    QByteArray FBytes;
    QString FDecoded;
    QStringView FText;
    TTextFormat FFormat;
};

// A settings file handled as a list of lines.
struct TTextFile {
    QStringList Lines;
    TTextFormat Format;

    static TTextFile Load(const QString& fileName);
    void Save(const QString& fileName) const;
};
