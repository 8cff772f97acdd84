#pragma once

#include "documents/text_encoding.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <variant>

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

// The texts of files a run has just read or written, kept for the step that reads each file next,
// so that a run reads no file twice and never reads back what it has written. A text is kept in
// the form its writer had it, decoded or as the UTF-8 the XML parser reads, and the reader takes
// it: a large map is held once, only until its next step.
class TKeptTexts {
public:
    void Keep(const QString& fileName, TFileText text);
    void KeepUtf8(const QString& fileName, QByteArray utf8, const TTextFormat& format);
    // The kept text, let go of here; else the file's own, read. Throw as the reads do.
    TFileText TakeText(const QString& fileName);
    QByteArray TakeUtf8(const QString& fileName, TTextFormat* format);
    // The file was copied or renamed to newName: its text is kept under that name.
    void Rename(const QString& fileName, const QString& newName);
    // The file changed or went otherwise: nothing kept is its text any more.
    void Forget(const QString& fileName);
    void Clear();

private:
    struct TEntry {
        std::variant<TFileText, QByteArray> Text;  // decoded, or UTF-8
        TTextFormat Format;
    };
    QHash<QString, TEntry> FEntries;
};

// A settings file handled as a list of lines.
struct TTextFile {
    QStringList Lines;
    TTextFormat Format;

    static TTextFile Load(const QString& fileName);
    void Save(const QString& fileName) const;
};
