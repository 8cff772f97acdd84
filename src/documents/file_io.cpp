/*
 * Reads and writes files as raw bytes or as text converted between UTF-8 and the file's own
 * encoding, and reports failures as EMergeError with the file's name. Writing goes through
 * QSaveFile, so an ordinary target keeps its old contents until the commit succeeds. TTextWriter
 * gathers encoded pieces in a buffer and passes them on when it fills; without a final Commit its
 * text is discarded.
 */
#include "documents/file_io.h"

#include "documents/merge_error.h"
#include "documents/shown_path.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <string>
#include <vector>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace {

QString WriteError(const QString& fileName, const QFileDevice& file) {
    return QStringLiteral("Не удаётся записать файл %1: %2").arg(ShownPath(fileName), file.errorString());
}

// QSaveFile writes through a link to its target; a settings file never points outside.
void RemoveLinkAt(const QString& fileName) {
    // isSymLink looks at the link itself, so a link whose target is gone is caught too; remove
    // deletes the link and leaves its target alone.
    if (QFileInfo(fileName).isSymLink() && !QFile::remove(fileName))
        throw EMergeError(QStringLiteral("Не удаётся заменить ссылку %1").arg(ShownPath(fileName)));
}

}  // namespace

using text_encoding_detail::Bom;
using text_encoding_detail::DecodeError;
using text_encoding_detail::EncodeWindows1251;
using text_encoding_detail::IsHostOrder;
using text_encoding_detail::IsUtf16;
using text_encoding_detail::LeadingMarks;
using text_encoding_detail::Utf16FromBytes;
using text_encoding_detail::Utf16ToBytes;

QByteArray ReadFileBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    // Read into a buffer of the file's size: readAll grows its own buffer past it, a third more
    // for a large map, and a file that grows while it is read is read to its end all the same.
    const auto readError = [&] {
        return EMergeError(QStringLiteral("Не удаётся прочитать файл %1: %2").arg(ShownPath(fileName), file.errorString()));
    };
    // A file that reports size 0 gives an empty buffer, and the loop goes straight to readAll.
    QByteArray bytes(qsizetype(qMax<qint64>(file.size(), 0)), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // Full: whatever is left, if anything, is appended as it comes.
            const QByteArray rest = file.readAll();
            // readAll returns no status: an empty result can mean the end or a failure, and only
            // error() tells them apart.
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
    // The file ended before its reported size; the rest of the buffer was never initialised and
    // must be cut off.
    bytes.truncate(got);
    return bytes;
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    RemoveLinkAt(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(fileName, file));
    // A short write counts as a failure. Throwing before commit drops the temporary file with the
    // QSaveFile object.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EMergeError(WriteError(fileName, file));
}

void CopyFileBytes(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1: %2").arg(ShownPath(from), in.errorString()));
    // The source is opened first, so a source that cannot be opened leaves a link at the target in
    // place.
    RemoveLinkAt(to);
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(to, out));
    bool copied = false;
#if defined(Q_OS_LINUX)
    // Neither file has been read or written through Qt yet, so both descriptors stand at 0.
    for (bool any = false;;) {
        // With null offsets the kernel advances both descriptors' own positions, so each call goes
        // on where the last one stopped. A call moves at most 1 GiB: a 3 GiB file needs at least
        // three, and one more that returns 0 for the end.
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
            // Nothing has been moved yet, so the loop below can start from the first byte of both
            // files.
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
    // peek does not move the read position, so the skip below drops exactly the byte order mark.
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
    // A UTF-16 unit takes two bytes; an odd length means a cut unit, and the file is refused
    // rather than read without its last byte.
    if (bodySize % 2 != 0)
        throw EMergeError(DecodeError(fileName));

    // Pieces of the file in the machine's byte order, each converted as QString::toUtf8 would
    // convert the whole text; a high surrogate at the end of a piece waits for the next one.
    constexpr qsizetype kPieceUnits = qsizetype(1) << 19;
    // The extra unit is room for a carried surrogate in front of a full piece.
    std::vector<char16_t> piece(size_t(kPieceUnits) + 1);
    std::vector<char> bytes(size_t(kPieceUnits) * 2);
    QByteArray utf8;
    // ASCII needs half its UTF-16 size in UTF-8, and a sixteenth is added for other characters: a
    // 32 MB body reserves about 18 MB. It is only a reservation; utf8 grows if the text needs
    // more.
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
        // New units go behind the carried one, if there is one, so that a split pair stands
        // together again.
        Utf16FromBytes(bytes.data(), units, piece.data() + carried, detected.Encoding);
        qsizetype start = 0;
        qsizetype end = carried + units;
        if (first) {
            // Marks are skipped only at the start of the text; later pieces are taken whole.
            start = LeadingMarks(piece.data(), end);
            first = false;
        }
        carried = 0;
        // If a piece ends in D83D, that unit is held back and the next piece's DE00 completes the
        // pair. At the end of the file got is 0 and nothing is held back, so an unpaired last
        // surrogate is still converted.
        if (got > 0 && end > start && QChar::isHighSurrogate(piece[size_t(end - 1)])) {
            carried = 1;
            --end;
        }
        utf8 += QStringView(piece.data() + start, end - start).toUtf8();
        // This has to follow the conversion, because piece[0] belongs to the text just converted.
        // After the decrement, end is the index of the surrogate.
        if (carried)
            piece[0] = piece[size_t(end)];
        // The test comes last so that the empty read still converts a carried unit.
        if (got == 0)
            break;
    }
    return utf8;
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
    // Both converters keep state between calls: a surrogate pair or a multi-byte sequence cut at
    // the end of a piece is completed by the next. One of each must therefore serve the whole
    // file.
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
            // What is buffered came earlier and must go out before a large piece that bypasses the
            // buffer.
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
        // The caller must ask for no more than kBufferSize, or the buffer outgrows its limit. The
        // returned pointer holds only until Buffer changes again.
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
    // A file that cannot be written fails here, before any text is produced. With a link at the
    // name File stays unopened, and the bytes collect in Held.
    if (!F->AtLink && !F->File.open(QIODevice::WriteOnly))
        throw EMergeError(WriteError(fileName, F->File));
    const QByteArray mark = Bom(format);
    F->WriteBytes(mark.constData(), size_t(mark.size()));
}

// Defined here, where TState is complete, as unique_ptr needs that to delete it.
TTextWriter::~TTextWriter() = default;

void TTextWriter::Write(QStringView text) {
    if (text.isEmpty())
        return;
    // Pieces of at most a buffer's worth, so that no conversion needs more than the buffer.
    constexpr qsizetype kUnits = qsizetype(TState::kBufferSize / 4);
    const TEncoding encoding = F->Format.Encoding;
    if (IsHostOrder(encoding)) {
        // The text's memory already has the file's byte order, so it is written without conversion
        // or splitting.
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
            // requiredSpace is an upper bound of about three bytes a unit; the unused end is cut
            // off. Ten ASCII letters reserve some 30 bytes and keep 10.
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
    // A piece may end inside a character: Utf8Decoder keeps the incomplete bytes and puts the
    // character out with the next piece.
    for (qsizetype at = 0; at < text.size(); at += kBytes) {
        const QByteArrayView part = text.sliced(at, qMin(kBytes, text.size() - at));
        F->Decoded.resize(size_t(F->Utf8Decoder.requiredSpace(part.size())));
        QChar* begin = reinterpret_cast<QChar*>(F->Decoded.data());
        const QChar* end = F->Utf8Decoder.appendToBuffer(begin, part);
        // Only the units really decoded are passed on, since Decoded was sized for the largest
        // possible result.
        Write(QStringView(begin, end - begin));
    }
}

void TTextWriter::Commit() {
    // Up to a buffer's worth of text may still be waiting, so it must be passed on before either
    // way of finishing.
    F->Flush();
    if (F->AtLink) {
        // Only now is the link removed, and an ordinary file with the collected bytes takes its
        // place.
        WriteFileBytes(F->FileName, F->Held);
        return;
    }
    if (!F->File.commit())
        throw EMergeError(WriteError(F->FileName, F->File));
}
