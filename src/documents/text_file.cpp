#include "documents/text_file.h"

#include "documents/merge_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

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

}  // namespace

namespace {
QChar ShownSeparator = QDir::separator();
}  // namespace

QString ShownPath(const QString& path) {
    QString shown = path;
    return ShownSeparator == u'/' ? shown : shown.replace(u'/', ShownSeparator);
}

void SetShownSeparator(QChar separator) {
    ShownSeparator = separator;
}

QString ShownFileName(const QString& fileName) {
    static const QString kWorkingCopy = QStringLiteral(".tmp");
    if (!fileName.endsWith(kWorkingCopy))
        return ShownPath(fileName);
    return ShownPath(fileName.chopped(kWorkingCopy.size()) + QStringLiteral(".conf"));
}

namespace {

qsizetype BomLength(const TTextFormat& format) {
    if (!format.Bom)
        return 0;
    return format.Encoding == TEncoding::Utf8 ? 3 : 2;
}

QString DecodeError(const QString& fileName) {
    return QStringLiteral("Файл %1 повреждён: текст не соответствует своей кодировке").arg(ShownFileName(fileName));
}

bool IsUtf16(TEncoding encoding) {
    return encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE;
}

// UTF-16 in the machine's own byte order needs no conversion at all, only a copy or a view.
bool IsHostOrder(TEncoding encoding) {
    return encoding == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TEncoding::Utf16LE : TEncoding::Utf16BE);
}

// Units code units of UTF-16 in the given byte order, in the machine's order.
void Utf16FromBytes(const char* in, qsizetype units, char16_t* out, TEncoding encoding) {
    if (units == 0)
        return;  // an empty text may have no storage at all
    if (IsHostOrder(encoding)) {
        std::memcpy(out, in, size_t(units) * 2);
    } else if (encoding == TEncoding::Utf16LE) {
        for (qsizetype i = 0; i < units; ++i)
            out[i] = qFromLittleEndian<char16_t>(in + 2 * i);
    } else {
        for (qsizetype i = 0; i < units; ++i)
            out[i] = qFromBigEndian<char16_t>(in + 2 * i);
    }
}

// The reverse of Utf16FromBytes.
void Utf16ToBytes(const char16_t* in, qsizetype units, char* out, TEncoding encoding) {
    if (units == 0)
        return;  // an empty text may have no storage at all
    if (IsHostOrder(encoding)) {
        std::memcpy(out, in, size_t(units) * 2);
    } else if (encoding == TEncoding::Utf16LE) {
        for (qsizetype i = 0; i < units; ++i)
            qToLittleEndian<char16_t>(in[i], out + 2 * i);
    } else {
        for (qsizetype i = 0; i < units; ++i)
            qToBigEndian<char16_t>(in[i], out + 2 * i);
    }
}

// Like the UTF-16 decoder of Qt (which this replaces for speed), a byte-order mark that still
// stands at the start of the text is dropped as well.
qsizetype LeadingMarks(const char16_t* text, qsizetype units) {
    return units > 0 && text[0] == 0xFEFF ? 1 : 0;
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

// Windows-1251 of text into out (text.size() bytes); throws for a character it cannot hold.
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
        if (i == qsizetype(kCp1251High.size()))
            throw EMergeError(QStringLiteral("Символ «%1» нельзя записать в файл %2 в кодировке Windows-1251")
                                  .arg(QString(ch), ShownPath(fileName)));
        *out++ = char(0x80 + i);
    }
}

QString WriteError(const QString& fileName, const QFileDevice& file) {
    return QStringLiteral("Не удаётся записать файл %1: %2").arg(ShownPath(fileName), file.errorString());
}

// QSaveFile writes through a link to its target; a settings file never points outside.
void RemoveLinkAt(const QString& fileName) {
    if (QFileInfo(fileName).isSymLink() && !QFile::remove(fileName))
        throw EMergeError(QStringLiteral("Не удаётся заменить ссылку %1").arg(ShownPath(fileName)));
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
    if (IsUtf16(format.Encoding)) {
        // A UTF-16 file of odd length has lost its last byte.
        if (body.size() % 2 != 0)
            throw EMergeError(DecodeError(fileName));
        const qsizetype units = body.size() / 2;
        QString text(units, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        Utf16FromBytes(body.data(), units, out, format.Encoding);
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
        bytes = Bom(format);
        const qsizetype mark = bytes.size();
        bytes.resize(mark + 2 * text.size());
        Utf16ToBytes(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), bytes.data() + mark, format.Encoding);
        return bytes;
    }
    }
    return bytes;
}

QByteArray ReadFileBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    // Read into a buffer of the file's size: readAll grows its own buffer past it, a third more
    // for a large map, and a file that grows while it is read is read to its end all the same.
    const auto readError = [&] {
        return EMergeError(QStringLiteral("Не удаётся прочитать файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    };
    QByteArray bytes(qsizetype(qMax<qint64>(file.size(), 0)), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // Full: whatever is left, if anything, is appended as it comes.
            const QByteArray rest = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw readError();
            bytes.append(rest);
            return bytes;
        }
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            throw readError();
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    bytes.truncate(got);
    return bytes;
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    RemoveLinkAt(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(fileName, file));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EMergeError(WriteError(fileName, file));
}

void CopyFileBytes(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(ShownPath(from), in.errorString()));
    RemoveLinkAt(to);
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(to, out));
    bool copied = false;
#if defined(Q_OS_LINUX)
    // Neither file has been read or written through Qt yet, so both descriptors stand at 0.
    for (bool any = false;;) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            any = true;
        } else if (n == 0) {
            copied = true;
            break;
        } else if (errno != EINTR) {
            // A file system that cannot copy this way is copied in pieces; a failure halfway is a failure.
            if (any || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM))
                throw EMergeError(QStringLiteral("Не удаётся скопировать файл %1 в %2: %3")
                                      .arg(ShownPath(from), ShownPath(to), qt_error_string(errno)));
            break;
        }
    }
#endif
    if (!copied) {
        QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(piece.data(), piece.size());
            if (got < 0)
                throw EMergeError(QStringLiteral("Не удаётся прочитать файл %1: %2").arg(ShownPath(from), in.errorString()));
            if (got == 0)
                break;
            if (out.write(piece.constData(), got) != got)
                throw EMergeError(WriteError(to, out));
        }
    }
    if (!out.commit())
        throw EMergeError(WriteError(to, out));
}

QByteArray ReadFileUtf8(const QString& fileName, TTextFormat* format) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    const QByteArray head = file.peek(4);
    const TTextFormat detected = DetectTextFormat(head);
    if (!IsUtf16(detected.Encoding)) {
        // Other encodings are rare and small: the whole file, decoded, then converted.
        file.close();
        const QByteArray bytes = ReadFileBytes(fileName);
        const QString text = DecodeText(bytes, format, fileName);
        return text.toUtf8();
    }
    if (format)
        *format = detected;
    const auto readError = [&] {
        return EMergeError(QStringLiteral("Не удаётся прочитать файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    };
    if (detected.Bom && file.skip(2) != 2)
        throw readError();
    const qint64 bodySize = file.size() - (detected.Bom ? 2 : 0);
    if (bodySize % 2 != 0)
        throw EMergeError(DecodeError(fileName));

    // Pieces of the file in the machine's byte order, each converted as QString::toUtf8 would
    // convert the whole text; a high surrogate at the end of a piece waits for the next one.
    constexpr qsizetype kPieceUnits = qsizetype(1) << 19;
    std::vector<char16_t> piece(size_t(kPieceUnits) + 1);
    std::vector<char> bytes(size_t(kPieceUnits) * 2);
    QByteArray utf8;
    utf8.reserve(qsizetype(bodySize / 2 + bodySize / 16) + 64);
    qsizetype carried = 0;
    bool first = true;
    for (;;) {
        const qint64 got = file.read(bytes.data(), qint64(bytes.size()));
        if (got < 0)
            throw readError();
        if (got % 2 != 0)
            throw EMergeError(DecodeError(fileName));
        const qsizetype units = qsizetype(got / 2);
        Utf16FromBytes(bytes.data(), units, piece.data() + carried, detected.Encoding);
        qsizetype start = 0;
        qsizetype end = carried + units;
        if (first) {
            start = LeadingMarks(piece.data(), end);
            first = false;
        }
        carried = 0;
        if (got > 0 && end > start && QChar::isHighSurrogate(piece[size_t(end - 1)])) {
            carried = 1;
            --end;
        }
        utf8 += QStringView(piece.data() + start, end - start).toUtf8();
        if (carried)
            piece[0] = piece[size_t(end)];
        if (got == 0)
            break;
    }
    return utf8;
}

TFileText TFileText::Read(const QString& fileName) {
    return FromBytes(ReadFileBytes(fileName), fileName);
}

TFileText TFileText::FromText(QString text, const TTextFormat& format) {
    TFileText file;
    file.FDecoded = std::move(text);
    file.FText = file.FDecoded;
    file.FFormat = format;
    return file;
}

TFileText TFileText::FromBytes(QByteArray bytes, const QString& fileName) {
    TFileText file;
    file.FBytes = std::move(bytes);
    file.FFormat = DetectTextFormat(file.FBytes);
    const qsizetype mark = BomLength(file.FFormat);
    const char* body = file.FBytes.constData() + qMin(mark, file.FBytes.size());
    const qsizetype bodySize = file.FBytes.size() - (body - file.FBytes.constData());
    if (IsHostOrder(file.FFormat.Encoding) && bodySize % 2 == 0 &&
        reinterpret_cast<quintptr>(body) % alignof(char16_t) == 0) {
        const char16_t* units = reinterpret_cast<const char16_t*>(body);
        const qsizetype skip = LeadingMarks(units, bodySize / 2);
        file.FText = QStringView(units + skip, bodySize / 2 - skip);
        return file;
    }
    file.FDecoded = DecodeText(file.FBytes, file.FFormat, fileName);
    file.FBytes.clear();
    file.FText = file.FDecoded;
    return file;
}

void TFileText::Release() {
    FText = QStringView();
    FDecoded.clear();
    FBytes.clear();
}

// ---------------------------------------------------------------------------------------------
// Writing piece by piece

struct TTextWriter::TState {
    TState(const QString& name, const TTextFormat& format) : FileName(name), Format(format), File(name) {}

    QString FileName;
    TTextFormat Format;
    QSaveFile File;
    // A link at the name is replaced, never written through; it stays until Commit, so the
    // text waits in memory for it.
    bool AtLink = false;
    QByteArray Held;
    std::string Buffer;
    QStringEncoder Utf8Encoder{QStringEncoder::Utf8};
    QStringDecoder Utf8Decoder{QStringDecoder::Utf8};
    std::u16string Decoded;

    static constexpr size_t kBufferSize = size_t(1) << 20;

    void Put(const char* data, size_t size) {
        if (AtLink)
            Held.append(data, qsizetype(size));
        else if (File.write(data, qint64(size)) != qint64(size))
            throw EMergeError(WriteError(FileName, File));
    }
    void Flush() {
        if (!Buffer.empty())
            Put(Buffer.data(), Buffer.size());
        Buffer.clear();
    }
    void WriteBytes(const char* data, size_t size) {
        if (size >= kBufferSize) {
            Flush();
            Put(data, size);
            return;
        }
        Buffer.append(data, size);
        if (Buffer.size() >= kBufferSize)
            Flush();
    }
    // Room for size more bytes at the end of the buffer; returns where they go.
    char* Grow(size_t size) {
        if (Buffer.size() + size > kBufferSize)
            Flush();
        const size_t at = Buffer.size();
        Buffer.resize(at + size);
        return Buffer.data() + at;
    }
};

TTextWriter::TTextWriter(const QString& fileName, const TTextFormat& format) {
    F = std::make_unique<TState>(fileName, format);
    F->AtLink = QFileInfo(fileName).isSymLink();
    if (!F->AtLink && !F->File.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(fileName, F->File));
    const QByteArray mark = Bom(format);
    F->WriteBytes(mark.constData(), size_t(mark.size()));
}

TTextWriter::~TTextWriter() = default;

void TTextWriter::Write(QStringView text) {
    if (text.isEmpty())
        return;
    // Pieces of at most a buffer's worth, so that no conversion needs more than the buffer.
    constexpr qsizetype kUnits = qsizetype(TState::kBufferSize / 4);
    const TEncoding encoding = F->Format.Encoding;
    if (IsHostOrder(encoding)) {
        F->WriteBytes(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
        return;
    }
    for (qsizetype at = 0; at < text.size(); at += kUnits) {
        const QStringView part = text.sliced(at, qMin(kUnits, text.size() - at));
        switch (encoding) {
        case TEncoding::Utf16LE:
        case TEncoding::Utf16BE:
            Utf16ToBytes(reinterpret_cast<const char16_t*>(part.utf16()), part.size(),
                         F->Grow(size_t(part.size()) * 2), encoding);
            break;
        case TEncoding::Utf8: {
            char* out = F->Grow(size_t(F->Utf8Encoder.requiredSpace(part.size())));
            char* end = F->Utf8Encoder.appendToBuffer(out, part);
            F->Buffer.resize(size_t(end - F->Buffer.data()));
            break;
        }
        case TEncoding::Windows1251:
            EncodeWindows1251(part, F->Grow(size_t(part.size())), F->FileName);
            break;
        }
    }
}

void TTextWriter::WriteUtf8(QByteArrayView text) {
    if (text.isEmpty())
        return;
    if (F->Format.Encoding == TEncoding::Utf8) {
        F->WriteBytes(text.data(), size_t(text.size()));
        return;
    }
    constexpr qsizetype kBytes = qsizetype(TState::kBufferSize / 4);
    for (qsizetype at = 0; at < text.size(); at += kBytes) {
        const QByteArrayView part = text.sliced(at, qMin(kBytes, text.size() - at));
        F->Decoded.resize(size_t(F->Utf8Decoder.requiredSpace(part.size())));
        QChar* begin = reinterpret_cast<QChar*>(F->Decoded.data());
        const QChar* end = F->Utf8Decoder.appendToBuffer(begin, part);
        Write(QStringView(begin, end - begin));
    }
}

void TTextWriter::Commit() {
    F->Flush();
    if (F->AtLink) {
        WriteFileBytes(F->FileName, F->Held);
        return;
    }
    if (!F->File.commit())
        throw EMergeError(WriteError(F->FileName, F->File));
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

namespace {

void AppendUnits(QString& Out, const char16_t* Units, qsizetype Size) {
    Out.append(reinterpret_cast<const QChar*>(Units), Size);
}
void AppendUnits(QByteArray& Out, const char* Units, qsizetype Size) {
    Out.append(Units, Size);
}

// Line breaks made CR LF, for decoded text (UTF-16 units) and for UTF-8 alike: a line break is ASCII.
template <class TOut, class C>
TOut NormalizedLines(const C* text, qsizetype n) {
    const C crlf[] = {C('\r'), C('\n')};
    TOut out;
    out.reserve(n + n / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const C c = text[i];
        if (c == C('\r') || c == C('\n')) {
            AppendUnits(out, text + start, i - start);
            AppendUnits(out, crlf, 2);
            if (c == C('\r') && i + 1 < n && text[i + 1] == C('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n) {
        AppendUnits(out, text + start, n - start);
        AppendUnits(out, crlf, 2);
    }
    return out;
}

template <class C>
bool NormalLines(const C* p, qsizetype n) {
    if (n == 0)
        return true;
    if (n < 2 || p[n - 2] != C('\r') || p[n - 1] != C('\n'))
        return false;
    // A text is normal when every LF follows a CR and every CR is followed by an LF, that is
    // when "this is LF" equals "the one before is CR" everywhere. Tested 32 units at a time with a
    // fixed count, which the compiler turns into vector code: far faster than a search per line
    // on maps of short lines.
    if (p[0] == C('\n'))
        return false;
    qsizetype i = 1;
    for (; i + 32 <= n; i += 32) {
        C odd = 0;
        for (int k = 0; k < 32; ++k)
            odd |= C((p[i + k] == C('\n')) ^ (p[i + k - 1] == C('\r')));
        if (odd)
            return false;
    }
    for (; i < n; ++i)
        if ((p[i] == C('\n')) != (p[i - 1] == C('\r')))
            return false;
    return true;
}

}  // namespace

QString NormalizeLineBreaks(QStringView text) {
    return NormalizedLines<QString>(text.utf16(), text.size());
}

void AppendUtf8(QByteArray& out, QStringView text) {
    // A surrogate pair is never split between two pieces.
    constexpr qsizetype kPieceUnits = qsizetype(1) << 19;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = qMin(kPieceUnits, text.size() - at);
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
            ++n;
        out += text.sliced(at, n).toUtf8();
        at += n;
    }
}

bool HasNormalLineBreaks(QStringView text) {
    return NormalLines(text.utf16(), text.size());
}

bool HasNormalLineBreaks(QByteArrayView utf8) {
    return NormalLines(utf8.data(), utf8.size());
}

QStringView NormalText(QStringView Text, QString& Storage) {
    if (HasNormalLineBreaks(Text))
        return Text;
    Storage = NormalizeLineBreaks(Text);
    return Storage;
}

QByteArrayView NormalText(QByteArrayView Utf8, QByteArray& Storage) {
    if (HasNormalLineBreaks(Utf8))
        return Utf8;
    Storage = NormalizedLines<QByteArray>(Utf8.data(), Utf8.size());
    return Storage;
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
