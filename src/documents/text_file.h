#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// How a settings file is stored on disk. A file is always written back the way it was read.
enum class TEncoding { Utf8, Utf16LE, Utf16BE, Windows1251 };

struct TTextFormat {
    TEncoding Encoding = TEncoding::Utf16LE;
    bool Bom = true;
    bool operator==(const TTextFormat&) const = default;
};

// The format of the templates the program writes: UTF-16 LE with a byte-order mark.
inline constexpr TTextFormat kTemplateFormat{TEncoding::Utf16LE, true};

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
