// The rewrite of values as XML reads them, and its file operation, against a plain reference
// written from its description, on texts where every character reads as itself (no "&", no "<").

#include "common/working_copies.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "documents/xml_escape.h"
#include "documents/xml_text.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// At each position the longest search text that starts there (the first in list order among
// equal ones) is replaced, and the scan goes on after it. The new value is escaped as element
// text where the old one stood as such text writes it, else with references everywhere.
QString ReferenceSimultaneously(const QString& text, const TXmlChanges& changes) {
    QStringList froms;
    for (const TXmlChange& c : changes)
        froms << (c.From.isValidUtf16() ? c.From : QString());  // no Unicode text: ignored
    return fuzz_support::ReplacedLongestFirst(text, froms, [&changes](int i) {
        const TXmlChange& c = changes[i];
        return XmlEscaped(c.To, c.From == XmlEscaped(c.From, TXmlEscape::Text) ? TXmlEscape::Text : TXmlEscape::Everywhere);
    });
}

QString Some(FuzzedDataProvider& in, size_t maxBytes) {
    const std::string s = in.ConsumeRandomLengthString(maxBytes);
    // Most searches use short ASCII; now and then take the bytes as UTF-16 to reach any unit.
    if (in.ConsumeBool() && s.size() >= 2)
        return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size() / 2));
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const TTextFormat kFormats[] = {
    {TEncoding::Utf8, false},    {TEncoding::Utf8, true},     {TEncoding::Utf16LE, true},
    {TEncoding::Utf16BE, true},  {TEncoding::Utf16LE, false}, {TEncoding::Windows1251, false},
};

void CheckFile(const QString& text, const TXmlChanges& changes, const TTextFormat& wanted) {
    const QString file = fuzz_support::TempPath(QStringLiteral("changes.conf"));
    QByteArray bytes;
    try {
        bytes = EncodeText(text, wanted, file);
    } catch (const EMergeError&) {
        return;  // this text has no Windows-1251 form
    }
    fuzz_support::WriteFile(file, bytes);

    // What the file holds as the product reads it (the detection may choose another format).
    TTextFormat format;
    QString read;
    try {
        read = DecodeText(bytes, &format, file);
    } catch (const EMergeError&) {
        return;
    }
    QString expected = JoinLines(SplitLines(read));
    QStringList log{QStringLiteral("Вношу изменения в файл: ") + file};
    expected = JoinLines(SplitLines(ReferenceSimultaneously(expected, changes)));
    TChanges shown;
    for (const TXmlChange& change : changes) {
        shown << TChange{change.From, change.To, 0};
        log << change.From + QStringLiteral(" --> ") + change.To;
    }

    QByteArray expectedBytes;
    bool encodable = true;
    try {
        expectedBytes = EncodeText(expected, format, file);
    } catch (const EMergeError&) {
        encodable = false;
    }

    QStringList written;
    const TLogProc logProc = [&written](const QString& line) { written << line; };
    try {
        RewriteSettingsFile(file, shown, changes, {}, logProc);
    } catch (const EMergeError& e) {
        FUZZ_CHECK(!encodable, QStringLiteral("only a text that cannot be encoded fails: ") + e.Message());
        FUZZ_CHECK(fuzz_support::ReadFile(file) == bytes, QStringLiteral("a failed change leaves the file as it was"));
        return;
    }
    FUZZ_CHECK(encodable, QStringLiteral("a text that cannot be encoded is not written"));
    FUZZ_CHECK(written == log, written.join(u'\n'));
    const QByteArray result = fuzz_support::ReadFile(file);
    FUZZ_CHECK(result == expectedBytes, QStringLiteral("text: ") + read + QStringLiteral("\nexpected: ") + expected +
                                            QStringLiteral("\ngot: ") + DecodeText(result, format, file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange(0, 6);
    TXmlChanges changes;
    for (int i = 0; i < count; ++i) {
        TXmlChange change;
        change.From = Some(in, 12);
        // A new value comes from a settings file or the person, always Unicode text.
        change.To = QString::fromUtf8(Some(in, 12).toUtf8());
        changes << change;
    }
    const TTextFormat format = kFormats[in.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
    const std::string rest = in.ConsumeRemainingBytesAsString();
    QString text = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    text.remove(u'&').remove(u'<');

    QByteArray rewritten;
    XmlRewrite(text.toUtf8(), changes, {}, [&rewritten](QByteArrayView piece) { rewritten += piece; });
    FUZZ_CHECK(rewritten == ReferenceSimultaneously(text, changes).toUtf8(), QString::fromUtf8(rewritten));

    CheckFile(text, changes, format);
    return 0;
}
