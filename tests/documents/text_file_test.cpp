#include "documents/merge_error.h"
#include "documents/text_file.h"
#include "test_support.h"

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
    EXPECT_EQ(DecodeText(QByteArray("<a>\x80</a>"), nullptr, QStringLiteral("a.conf")), QStringLiteral("<a>Ђ</a>"));
}

TEST(TextFormat, RoundTripsEveryEncodingByteForByte) {
    const QString text = QStringLiteral("<?xml version=\"1.0\"?><a title=\"Насос №1 — «вход»\"/>\r\n");
    const TTextFormat formats[] = {{TEncoding::Utf8, true},    {TEncoding::Utf8, false},
                                   {TEncoding::Utf16LE, true}, {TEncoding::Utf16BE, true},
                                   {TEncoding::Utf16LE, false}, {TEncoding::Windows1251, false}};
    for (const TTextFormat& format : formats) {
        const QByteArray bytes = EncodeText(text, format, QString());
        TTextFormat detected;
        EXPECT_EQ(DecodeText(bytes, &detected, QString()), text) << int(format.Encoding);
        EXPECT_EQ(detected, format) << int(format.Encoding);
        EXPECT_EQ(EncodeText(DecodeText(bytes, &detected, QString()), detected, QString()), bytes);
    }
}

TEST(TextFormat, DamagedTextIsAnErrorNamingTheFile) {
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
    EXPECT_THROW(EncodeText(QStringLiteral("Ω"), {TEncoding::Windows1251, false}, QString()), EMergeError);
}

TEST(TextLines, SplitsAtEveryKindOfBreak) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\nb\rc\r\nd"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\r\n\r\nb\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\n"), {QString()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
        EXPECT_EQ(NormalizeLineBreaks(c.text), JoinLines(c.lines)) << c.text.toStdString();
    }
}


// A kept text stands for its file until a step takes it; then the file is read again.
TEST(KeptTexts, ATakenTextIsTheKeptOneOnceThenTheFiles) {
    const testing_support::TTempRoot dir;
    const QString file = dir.Root() + QStringLiteral("map.tmp");
    const TTextFormat utf16 = kTemplateFormat;
    testing_support::WriteBytes(file, EncodeText(u"<on-disk/>", utf16, file));

    TKeptTexts kept;
    kept.Keep(file, TFileText::FromText(QStringLiteral("<kept>ё</kept>"), utf16));
    TTextFormat format;
    EXPECT_EQ(kept.TakeUtf8(file, &format), QStringLiteral("<kept>ё</kept>").toUtf8());
    EXPECT_EQ(format, utf16);
    EXPECT_EQ(kept.TakeText(file).Text(), u"<on-disk/>");

    kept.KeepUtf8(file, QByteArray(), utf16);  // an empty text is a text all the same
    EXPECT_EQ(kept.TakeText(file).Text(), u"");
    kept.KeepUtf8(file, QStringLiteral("<written>ж</written>").toUtf8(), utf16);
    const TFileText taken = kept.TakeText(file);
    EXPECT_EQ(taken.Text(), u"<written>ж</written>");
    EXPECT_EQ(taken.Format(), utf16);

    const QString copy = dir.Root() + QStringLiteral("copy.tmp");
    testing_support::WriteBytes(copy, EncodeText(u"<copy-on-disk/>", utf16, copy));
    kept.Keep(file, TFileText::FromText(QStringLiteral("<moved/>"), utf16));
    kept.Rename(file, copy);
    EXPECT_EQ(kept.TakeText(file).Text(), u"<on-disk/>");
    EXPECT_EQ(kept.TakeText(copy).Text(), u"<moved/>");
    kept.Keep(copy, TFileText::FromText(QStringLiteral("<forgotten/>"), utf16));
    kept.Forget(copy);
    EXPECT_EQ(kept.TakeText(copy).Text(), u"<copy-on-disk/>");
}

}  // namespace
