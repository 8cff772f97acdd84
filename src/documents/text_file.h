#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// How a settings file is stored on disk. A file is always written back the way it was read.
enum class TEncoding { Utf8, Utf16LE, Utf16BE, Windows1251 };

struct TTextFormat {
    TEncoding Encoding = TEncoding::Utf16LE;
    bool Bom = true;
    bool operator==(const TTextFormat&) const = default;
};

// The format of the templates the program writes: UTF-16 LE with a byte-order mark.
inline constexpr TTextFormat kTemplateFormat{TEncoding::Utf16LE, true};

// Paths inside the program use "/"; a path that a person reads (protocol, message) uses the
// platform's separator, so that a protocol on Windows reads "C:\Настройки\КудаНовые\".
QString ShownPath(const QString& path);
// The separator ShownPath gives. Tests set "\\" to see Windows' form on any platform.
void SetShownSeparator(QChar separator);

// The name a message gives a file, in the shown form. A working copy ("map.tmp", made beside its
// settings file, whose lines it keeps) is named by its settings file ("map.conf"), which the
// person can open and mend.
QString ShownFileName(const QString& fileName);

// Recognises the encoding: byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE); UTF-16 without a
// mark by its first bytes "<?"; otherwise UTF-8 when the bytes are valid UTF-8, else Windows-1251.
TTextFormat DetectTextFormat(QByteArrayView bytes);

// Decodes bytes in the given format (a byte-order mark, if any, is skipped).
// Throws EMergeError naming fileName when the bytes are not valid in that encoding.
QString DecodeText(QByteArrayView bytes, const TTextFormat& format, const QString& fileName);
// Detects and decodes.
QString DecodeText(QByteArrayView bytes, TTextFormat* format, const QString& fileName);
// Encodes text, with the byte-order mark when the format has one. Throws EMergeError naming
// fileName for a character that Windows-1251 cannot hold.
QByteArray EncodeText(QStringView text, const TTextFormat& format, const QString& fileName);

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

// Appends the UTF-8 of text to out, as text.toUtf8() would give it, without a copy of the whole.
void AppendUtf8(QByteArray& out, QStringView text);

// Whether every line break is already CR LF and the text ends with one (or is empty): then
// NormalizeLineBreaks would return the text unchanged.
bool HasNormalLineBreaks(QStringView text);
bool HasNormalLineBreaks(QByteArrayView utf8);

// The text with every line break CR LF: the text itself when it already is (a large file is then
// never copied), else a normalised copy held in Storage, which must outlive the view. The same
// for a text given as UTF-8.
QStringView NormalText(QStringView Text, QString& Storage);
QByteArrayView NormalText(QByteArrayView Utf8, QByteArray& Storage);

// Lines are split at CR LF, CR or LF; a final line break does not make an empty last line.
QStringList SplitLines(QStringView text);
// Every line followed by CR LF, the last one too.
QString JoinLines(const QStringList& lines);
// Turns every line break (CR LF, CR, LF) into CR LF and ends the text with one.
QString NormalizeLineBreaks(QStringView text);

// A settings file handled as a list of lines.
struct TTextFile {
    QStringList Lines;
    TTextFormat Format;

    static TTextFile Load(const QString& fileName);
    void Save(const QString& fileName) const;
};
