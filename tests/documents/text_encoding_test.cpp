// Encodings: recognising, decoding and encoding the text of a settings file.

#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"

#include <gtest/gtest.h>

namespace {

struct DetectCase {
    const char* name;
    QByteArray bytes;
    TTextFormat expected;
};

QByteArray Utf16(const QString& s, bool le, bool bom) {
    return EncodeText(s, {le ? TEncoding::Utf16LE : TEncoding::Utf16BE, bom}, QString());
}

TEST(TextFormat, DetectsEncodingFromMarkAndBytes) {
    // The Cyrillic word gives the UTF-8 row real two-byte sequences to be recognised by. Its
    // opposite is the row C2 E8 E4: C2 opens a two-byte sequence but E8 cannot continue it, so the
    // bytes are taken as Windows-1251.
    const QString decl = QStringLiteral("<?xml version=\"1.0\"?><a>Вид</a>");
    const DetectCase cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF<a/>"), {TEncoding::Utf8, true}},
        {"utf16le bom", Utf16(decl, true, true), {TEncoding::Utf16LE, true}},
        {"utf16be bom", Utf16(decl, false, true), {TEncoding::Utf16BE, true}},
        {"utf16le no bom", Utf16(decl, true, false), {TEncoding::Utf16LE, false}},
        {"utf16be no bom", Utf16(decl, false, false), {TEncoding::Utf16BE, false}},
        {"valid utf8", decl.toUtf8(), {TEncoding::Utf8, false}},
        {"cp1251 bytes", QByteArray("<a>\xC2\xE8\xE4</a>"), {TEncoding::Windows1251, false}},
        // 0x80 ("Ђ") is the lowest byte that is not ASCII.
        {"cp1251, only 0x80", QByteArray("<a>\x80</a>"), {TEncoding::Windows1251, false}},
        {"ascii declaring 1251", QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>"),
         {TEncoding::Windows1251, false}},
        {"plain ascii", QByteArray("<a/>"), {TEncoding::Utf8, false}},
        {"empty", QByteArray(), {TEncoding::Utf8, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectTextFormat(c.bytes), c.expected) << c.name;
    // The format pointer may be null when the caller wants the text alone.
    EXPECT_EQ(DecodeText(QByteArray("<a>\x80</a>"), nullptr, QStringLiteral("a.conf")), QStringLiteral("<a>Ђ</a>"));
}

TEST(TextFormat, RoundTripsEveryEncodingByteForByte) {
    // Each character here, № and the dash and quotes included, exists in Windows-1251, so one text
    // can go through all six formats.
    const QString text = QStringLiteral("<?xml version=\"1.0\"?><a title=\"Насос №1 — «вход»\"/>\r\n");
    const TTextFormat formats[] = {{TEncoding::Utf8, true},    {TEncoding::Utf8, false},
                                   {TEncoding::Utf16LE, true}, {TEncoding::Utf16BE, true},
                                   {TEncoding::Utf16LE, false}, {TEncoding::Windows1251, false}};
    for (const TTextFormat& format : formats) {
        const QByteArray bytes = EncodeText(text, format, QString());
        TTextFormat detected;
        EXPECT_EQ(DecodeText(bytes, &detected, QString()), text) << int(format.Encoding);
        EXPECT_EQ(detected, format) << int(format.Encoding);
        // Encoding with the detected format, not the one from the table, shows that what a read
        // reports is enough to rebuild the file.
        EXPECT_EQ(EncodeText(DecodeText(bytes, &detected, QString()), detected, QString()), bytes);
    }
}

TEST(TextFormat, DamagedTextIsAnErrorNamingTheFile) {
    // The length is given because the first array holds zero bytes, at which a C string would end;
    // 7 bytes are the 2-byte mark and two and a half UTF-16 units. In the second, C3 needs a
    // continuation byte but meets '<', and the mark rules out falling back to Windows-1251.
    const QByteArray cases[] = {
        QByteArray("\xFF\xFE<\x00a\x00/", 7),          // UTF-16 that lost its last byte
        QByteArray("\xEF\xBB\xBF<a>\xC3</a>"),          // marked UTF-8 with a broken sequence
    };
    for (const QByteArray& bytes : cases) {
        try {
            DecodeText(bytes, static_cast<TTextFormat*>(nullptr), QStringLiteral("/x/map.conf"));
            ADD_FAILURE() << "no error for " << bytes.toHex().toStdString();
        } catch (const EMergeError& e) {
            EXPECT_TRUE(e.Message().contains(ShownPath(QStringLiteral("/x/map.conf")))) << e.Message().toStdString();
        }
    }
}

TEST(TextFormat, CharacterOutsideWindows1251IsRefused) {
    // Ω has no byte in Windows-1251, and a substitute such as '?' would lose it silently, so
    // encoding throws.
    EXPECT_THROW(EncodeText(QStringLiteral("Ω"), {TEncoding::Windows1251, false}, QString()), EMergeError);
}

}  // namespace
