#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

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

// Appends the UTF-8 of text to out, as text.toUtf8() would give it, without a copy of the whole.
void AppendUtf8(QByteArray& out, QStringView text);

// Pieces of the conversions above, shared with the readers and writers of this folder that
// convert in buffers of their own (file_io.cpp, text_file.cpp).
namespace text_encoding_detail {

inline qsizetype BomLength(const TTextFormat& format) {
    if (!format.Bom)
        return 0;
    return format.Encoding == TEncoding::Utf8 ? 3 : 2;
}

inline bool IsUtf16(TEncoding encoding) {
    return encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE;
}

// UTF-16 in the machine's own byte order needs no conversion at all, only a copy or a view.
inline bool IsHostOrder(TEncoding encoding) {
    return encoding == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TEncoding::Utf16LE : TEncoding::Utf16BE);
}

// Like the UTF-16 decoder of Qt (which this replaces for speed), a byte-order mark that still
// stands at the start of the text is dropped as well.
inline qsizetype LeadingMarks(const char16_t* text, qsizetype units) {
    return units > 0 && text[0] == 0xFEFF ? 1 : 0;
}

// Units code units of UTF-16 in the given byte order, in the machine's order.
void Utf16FromBytes(const char* in, qsizetype units, char16_t* out, TEncoding encoding);
// The reverse of Utf16FromBytes.
void Utf16ToBytes(const char16_t* in, qsizetype units, char* out, TEncoding encoding);

// The byte-order mark of a format; empty when it has none.
QByteArray Bom(const TTextFormat& format);

// Windows-1251 of text into out (text.size() bytes); throws for a character it cannot hold.
void EncodeWindows1251(QStringView text, char* out, const QString& fileName);

// The message for bytes that are not valid in their encoding.
QString DecodeError(const QString& fileName);

}  // namespace text_encoding_detail
