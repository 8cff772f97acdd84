#include "text_file.h"

#include "merge_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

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

constexpr unsigned char kBomUtf8[] = {0xEF, 0xBB, 0xBF};

bool StartsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

bool IsAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

// A file without a mark that is plain ASCII takes Windows-1251 when its declaration asks for it,
// so that Cyrillic text written into it later stays readable for the SCADA.
bool DeclaresWindows1251(QByteArrayView bytes) {
    const QByteArray head = bytes.first(qMin<qsizetype>(bytes.size(), 200)).toByteArray().toLower();
    if (!head.startsWith("<?xml"))
        return false;
    const qsizetype end = head.indexOf("?>");
    const QByteArray decl = end < 0 ? head : head.left(end);
    return decl.contains("windows-1251") || decl.contains("cp1251") || decl.contains("cp-1251");
}

qsizetype BomLength(const TTextFormat& format) {
    if (!format.Bom)
        return 0;
    return format.Encoding == TEncoding::Utf8 ? 3 : 2;
}

QString DecodeError(const QString& fileName) {
    return QStringLiteral("Файл %1 повреждён: текст не соответствует своей кодировке").arg(fileName);
}

}  // namespace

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
    return {TEncoding::Windows1251, false};
}

QString DecodeText(QByteArrayView bytes, const TTextFormat& format, const QString& fileName) {
    const QByteArrayView body = bytes.sliced(qMin(BomLength(format), bytes.size()));
    if (format.Encoding == TEncoding::Windows1251) {
        QString text(body.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (char c : body) {
            const auto b = static_cast<unsigned char>(c);
            *out++ = QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]);
        }
        return text;
    }
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (format.Encoding == TEncoding::Utf16LE)
        encoding = QStringDecoder::Utf16LE;
    else if (format.Encoding == TEncoding::Utf16BE)
        encoding = QStringDecoder::Utf16BE;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    // A UTF-16 file of odd length has lost its last byte: the decoder keeps it pending.
    const bool truncated = format.Encoding != TEncoding::Utf8 && body.size() % 2 != 0;
    if (decoder.hasError() || truncated)
        throw EMergeError(DecodeError(fileName));
    return text;
}

QString DecodeText(QByteArrayView bytes, TTextFormat* format, const QString& fileName) {
    const TTextFormat detected = DetectTextFormat(bytes);
    if (format)
        *format = detected;
    return DecodeText(bytes, detected, fileName);
}

QByteArray EncodeText(QStringView text, const TTextFormat& format, const QString& fileName) {
    QByteArray bytes;
    switch (format.Encoding) {
    case TEncoding::Windows1251: {
        bytes.resize(text.size());
        char* out = bytes.data();
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 0x80) {
                *out++ = char(u);
                continue;
            }
            qsizetype i = 0;
            while (i < qsizetype(kCp1251High.size()) && kCp1251High[i] != u)
                ++i;
            if (i == qsizetype(kCp1251High.size()))
                throw EMergeError(QStringLiteral("Символ «%1» нельзя записать в файл %2 в кодировке Windows-1251")
                                      .arg(QString(ch), fileName));
            *out++ = char(0x80 + i);
        }
        return bytes;
    }
    case TEncoding::Utf8: {
        QStringEncoder encoder(QStringEncoder::Utf8,
                               format.Bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        bytes = encoder.encode(text);
        return bytes;
    }
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        QStringEncoder encoder(format.Encoding == TEncoding::Utf16LE ? QStringEncoder::Utf16LE
                                                                     : QStringEncoder::Utf16BE,
                               format.Bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        bytes = encoder.encode(text);
        return bytes;
    }
    }
    return bytes;
}

QByteArray ReadFileBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EMergeError(QStringLiteral("Не удаётся прочитать файл %1: %2").arg(fileName, file.errorString()));
    return bytes;
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    // QSaveFile writes through a link to its target; a settings file never points outside.
    if (QFileInfo(fileName).isSymLink() && !QFile::remove(fileName))
        throw EMergeError(QStringLiteral("Не удаётся заменить ссылку %1").arg(fileName));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EMergeError(QStringLiteral("Не удаётся записать файл %1: %2").arg(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EMergeError(QStringLiteral("Не удаётся записать файл %1: %2").arg(fileName, file.errorString()));
}

QStringList SplitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start).toString());
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.sliced(start).toString());
    return lines;
}

QString JoinLines(const QStringList& lines) {
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QString NormalizeLineBreaks(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += text.sliced(start, i - start);
            out += u"\r\n";
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n) {
        out += text.sliced(start);
        out += u"\r\n";
    }
    return out;
}

TTextFile TTextFile::Load(const QString& fileName) {
    TTextFile file;
    const QByteArray bytes = ReadFileBytes(fileName);
    file.Lines = SplitLines(DecodeText(bytes, &file.Format, fileName));
    return file;
}

void TTextFile::Save(const QString& fileName) const {
    WriteFileBytes(fileName, EncodeText(JoinLines(Lines), Format, fileName));
}
