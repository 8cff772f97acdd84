/*
 * Recognises how a text is stored and converts it between bytes and UTF-16, throwing EMergeError
 * where the data does not fit the encoding. DetectTextFormat yields a TTextFormat that DecodeText
 * uses to skip the mark and choose the conversion; EncodeText takes such a format to write the
 * bytes back. The helpers that fill an output buffer rely on the caller to have sized it. The
 * Windows-1251 table serves both directions: it is indexed to decode and searched to encode.
 */
#include "documents/text_encoding.h"

#include "documents/merge_error.h"
#include "documents/shown_path.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <array>
#include <cstring>
#include <initializer_list>

namespace {

// Windows-1251, bytes 0x80 to 0xFF. 0x98 is unassigned and kept as U+0098 so that it survives.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,};

// Compares as unsigned, so that a byte such as 0xEF matches where char is signed; input shorter
// than the prefix does not match.
bool StartsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

// True for empty input too, which is how an empty file ends up as UTF-8 without a mark.
bool IsAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsValidUtf8(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only prepares the conversion; storing it in a QString runs it, and hasError() tells
    // nothing before that.
    QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

// A file without a mark that is plain ASCII takes Windows-1251 when its declaration asks for it,
// so that Cyrillic text written into it later stays readable for the SCADA.
bool DeclaresWindows1251(QByteArrayView bytes) {
    // Only the first 200 bytes are searched, lower-cased so that the case of the encoding name
    // does not matter.
    const QByteArray head = bytes.first(qMin<qsizetype>(bytes.size(), 200)).toByteArray().toLower();
    if (!head.startsWith("<?xml"))
        return false;
    const qsizetype end = head.indexOf("?>");
    // Cutting at "?>" keeps a mention of the encoding in later text from counting.
    const QByteArray decl = end < 0 ? head : head.left(end);
    return decl.contains("windows-1251") || decl.contains("cp1251") || decl.contains("cp-1251");
}

}  // namespace

namespace text_encoding_detail {

QString DecodeError(const QString& fileName) {
    return QStringLiteral("Файл %1 повреждён: текст не соответствует своей кодировке").arg(ShownFileName(fileName));
}

namespace {
// Units of UTF-16 between a file's byte order and the machine's: a copy in the machine's order, in
// the other one each unit's two bytes swapped, which is the same conversion both ways.
void CopyUtf16(const char* in, qsizetype units, char* out, TEncoding encoding) {
    if (units == 0)
        return;  // an empty text may have no storage at all
    if (IsHostOrder(encoding)) {
        std::memcpy(out, in, size_t(units) * 2);
        return;
    }
    // Works byte by byte, whatever the machine's order: 04 10 comes out as 10 04.
    for (qsizetype i = 0; i < 2 * units; i += 2) {
        const char first = in[i];
        out[i] = in[i + 1];
        out[i + 1] = first;
    }
}
}  // namespace

void Utf16FromBytes(const char* in, qsizetype units, char16_t* out, TEncoding encoding) {
    CopyUtf16(in, units, reinterpret_cast<char*>(out), encoding);
}

void Utf16ToBytes(const char16_t* in, qsizetype units, char* out, TEncoding encoding) {
    CopyUtf16(reinterpret_cast<const char*>(in), units, out, encoding);
}

QByteArray Bom(const TTextFormat& format) {
    if (!format.Bom)
        return {};
    switch (format.Encoding) {
    case TEncoding::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case TEncoding::Utf16LE: return QByteArray("\xFF\xFE", 2);
    case TEncoding::Utf16BE: return QByteArray("\xFE\xFF", 2);
    case TEncoding::Windows1251: break;
    }
    return {};
}

// Needs room for one byte per UTF-16 unit. ASCII goes straight through; the rest is found by its
// place in the table: U+0410 stands at index 64 and becomes 0x80 + 64 = 0xC0.
void EncodeWindows1251(QStringView text, char* out, const QString& fileName) {
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *out++ = char(u);
            continue;
        }
        qsizetype i = 0;
        while (i < qsizetype(kCp1251High.size()) && kCp1251High[i] != u)
            ++i;
        // Also reached by a surrogate half, so a character outside the BMP is refused at its first
        // unit.
        if (i == qsizetype(kCp1251High.size()))
            throw EMergeError(QStringLiteral("Символ «%1» нельзя записать в файл %2 в кодировке Windows-1251")
                                  .arg(QString(ch), ShownPath(fileName)));
        *out++ = char(0x80 + i);
    }
}

}  // namespace text_encoding_detail

using text_encoding_detail::Bom;
using text_encoding_detail::BomLength;
using text_encoding_detail::DecodeError;
using text_encoding_detail::EncodeWindows1251;
using text_encoding_detail::IsUtf16;
using text_encoding_detail::LeadingMarks;
using text_encoding_detail::Utf16FromBytes;
using text_encoding_detail::Utf16ToBytes;

// The order decides: marks first, then the unmarked UTF-16 "<?", whose zero bytes would pass as
// ASCII, then ASCII before UTF-8, since ASCII is valid UTF-8 too and its declaration would
// otherwise not be looked at.
TTextFormat DetectTextFormat(QByteArrayView bytes) {
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return {TEncoding::Utf8, true};
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return {TEncoding::Utf16LE, true};
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return {TEncoding::Utf16BE, true};
    if (StartsWith(bytes, {0x3C, 0x00, 0x3F, 0x00}))
        return {TEncoding::Utf16LE, false};
    if (StartsWith(bytes, {0x00, 0x3C, 0x00, 0x3F}))
        return {TEncoding::Utf16BE, false};
    if (IsAscii(bytes))
        return {DeclaresWindows1251(bytes) ? TEncoding::Windows1251 : TEncoding::Utf8, false};
    if (IsValidUtf8(bytes))
        return {TEncoding::Utf8, false};
    // The table gives a character for each byte value, so this last choice can decode what is
    // left.
    return {TEncoding::Windows1251, false};
}

QString DecodeText(QByteArrayView bytes, const TTextFormat& format, const QString& fileName) {
    // A text shorter than its mark gives an empty body instead of a slice past the end.
    const QByteArrayView body = bytes.sliced(qMin(BomLength(format), bytes.size()));
    if (format.Encoding == TEncoding::Windows1251) {
        QString text(body.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (char c : body) {
            // The cast keeps high bytes from turning negative: 0xC0 reads index 64, U+0410.
            const auto b = static_cast<unsigned char>(c);
            *out++ = QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]);
        }
        return text;
    }
    if (IsUtf16(format.Encoding)) {
        // A UTF-16 file of odd length has lost its last byte.
        if (body.size() % 2 != 0)
            throw EMergeError(DecodeError(fileName));
        const qsizetype units = body.size() / 2;
        QString text(units, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        Utf16FromBytes(body.data(), units, out, format.Encoding);
        // The file's own mark is already skipped, so this finds a second one, or one in a text
        // whose format claims none.
        const qsizetype marks = LeadingMarks(out, units);
        if (marks > 0)
            text.remove(0, marks);
        return text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw EMergeError(DecodeError(fileName));
    return text;
}

QString DecodeText(QByteArrayView bytes, TTextFormat* format, const QString& fileName) {
    const TTextFormat detected = DetectTextFormat(bytes);
    // Filled before decoding, so the caller has the format even when decoding throws; null means
    // it is not wanted.
    if (format)
        *format = detected;
    return DecodeText(bytes, detected, fileName);
}

QByteArray EncodeText(QStringView text, const TTextFormat& format, const QString& fileName) {
    QByteArray bytes;
    switch (format.Encoding) {
    case TEncoding::Windows1251: {
        bytes.resize(text.size());
        EncodeWindows1251(text, bytes.data(), fileName);
        return bytes;
    }
    case TEncoding::Utf8: {
        // The mark is written even for an empty text (the encoder writes it only with the first character).
        QStringEncoder encoder(QStringEncoder::Utf8);
        bytes = encoder.encode(text);
        if (format.Bom)
            bytes.prepend("\xEF\xBB\xBF", 3);
        return bytes;
    }
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        // The mark comes first, then two bytes per unit: three units with a mark take 2 + 6 = 8
        // bytes.
        bytes = Bom(format);
        const qsizetype mark = bytes.size();
        bytes.resize(mark + 2 * text.size());
        Utf16ToBytes(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), bytes.data() + mark, format.Encoding);
        return bytes;
    }
    }
    return bytes;
}

void AppendUtf8(QByteArray& out, QStringView text) {
    // A surrogate pair is never split between two pieces.
    constexpr qsizetype kPieceUnits = qsizetype(1) << 19;
    for (qsizetype at = 0; at < text.size();) {
        // At most 524288 units a round; a piece that would end on a high surrogate takes one unit
        // more, since neither half alone encodes to the character.
        qsizetype n = qMin(kPieceUnits, text.size() - at);
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
            ++n;
        out += text.sliced(at, n).toUtf8();
        at += n;
    }
}
