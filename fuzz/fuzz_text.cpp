// Text files: detection, decoding and encoding give every readable file back byte for byte, and
// the line helpers agree with each other.

#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "fuzz_support.h"

#include <algorithm>

namespace {

const QString kName = QStringLiteral("fuzz.conf");

QString Describe(const TTextFormat& f) {
    static const char* const names[] = {"UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1251"};
    return QString::fromLatin1(names[int(f.Encoding)]) + (f.Bom ? QStringLiteral(" with mark") : QString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TTextFormat format = DetectTextFormat(bytes);

    QString text;
    try {
        text = DecodeText(bytes, format, kName);
    } catch (const EMergeError&) {
        // Windows-1251 holds any byte, and mark-less UTF-8 is only chosen for valid UTF-8.
        FUZZ_CHECK(format.Encoding == TEncoding::Utf16LE || format.Encoding == TEncoding::Utf16BE || format.Bom,
                   Describe(format));
        return 0;
    }

    // A file that could be read is written back exactly as it was.
    QByteArray again;
    try {
        again = EncodeText(text, format, kName);
    } catch (const EMergeError& e) {
        fuzz_support::Fail("decoded text encodes in its own format", Describe(format) + u' ' + e.Message());
    }
    // A second byte-order mark right after the first is taken for part of it and not kept.
    QByteArray expected = bytes;
    if (format.Bom) {
        const QByteArray mark = bytes.left(format.Encoding == TEncoding::Utf8 ? 3 : 2);
        if (expected.mid(mark.size()).startsWith(mark))
            expected.remove(mark.size(), mark.size());
    }
    FUZZ_CHECK(again == expected, Describe(format) + QStringLiteral(": ") + QString::fromLatin1(bytes.toHex(' ')) +
                                   QStringLiteral(" -> ") + QString::fromLatin1(again.toHex(' ')));

    // What the product writes, it reads back in the same format, the same text.
    const QByteArray saved = EncodeText(JoinLines(SplitLines(text)), format, kName);
    const TTextFormat savedFormat = DetectTextFormat(saved);
    // Plain ASCII reads the same in UTF-8 and in Windows-1251; which one a declaration asks for is
    // looked up in the first bytes only, and new line breaks may push it out of them.
    const bool ascii = std::all_of(saved.begin(), saved.end(), [](char c) { return uchar(c) < 0x80; });
    FUZZ_CHECK(savedFormat == format || (ascii && !format.Bom && !savedFormat.Bom &&
                                         format.Encoding != TEncoding::Utf16LE && format.Encoding != TEncoding::Utf16BE),
               Describe(format) + QStringLiteral(" -> ") + Describe(savedFormat));
    // ...except that a text beginning with U+FEFF loses it: read again, it is a second mark.
    QString written = JoinLines(SplitLines(text));
    if (format.Bom && written.startsWith(QChar(0xFEFF)))
        written.remove(0, 1);
    FUZZ_CHECK(DecodeText(saved, savedFormat, kName) == written, Describe(format));

    // Joining split lines is normalising the line breaks, and splitting that again changes nothing.
    const QStringList lines = SplitLines(text);
    const QString joined = JoinLines(lines);
    FUZZ_CHECK(joined == NormalizeLineBreaks(text), text);
    FUZZ_CHECK(SplitLines(joined) == lines, text);
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), line);
    return 0;
}
