// The paths that keep large files cheap (reading in place or piece by piece, writing piece by
// piece, skipping work on text that needs none) give exactly what the whole-text functions give.

#include "documents/file_io.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "documents/text_file.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr qsizetype kPiece = qsizetype(1) << 19;  // the reader's piece, in UTF-16 units

QString Units(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Text whose piece boundary (in UTF-16 units) falls inside a surrogate pair.
QString PairAcrossPieces() {
    return QString(kPiece - 1, u'a') + Units({0xD83D, 0xDE00}) + QStringLiteral("b");
}

struct TBytesCase {
    const char* name;
    QByteArray bytes;
};

std::vector<TBytesCase> BytesCases() {
    const auto enc = [](const QString& text, TEncoding e, bool bom) { return EncodeText(text, {e, bom}, QString()); };
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?>\r\n<a t=\"Котёл\">ёж</a>\r\n");
    return {
        {"utf16le with mark", enc(xml, TEncoding::Utf16LE, true)},
        {"utf16be with mark", enc(xml, TEncoding::Utf16BE, true)},
        {"utf16le without mark", enc(xml, TEncoding::Utf16LE, false)},
        {"utf16be without mark", enc(xml, TEncoding::Utf16BE, false)},
        {"utf8 with mark", enc(xml, TEncoding::Utf8, true)},
        {"utf8 without mark", enc(xml, TEncoding::Utf8, false)},
        {"windows-1251", enc(xml, TEncoding::Windows1251, false)},
        {"second mark after the mark", enc(Units({0xFEFF}) + xml, TEncoding::Utf16LE, true)},
        {"lone surrogates", enc(Units({'<', 0xD800, 'x', 0xDC00, '>', 0xD801}), TEncoding::Utf16LE, true)},
        {"pair across pieces", enc(PairAcrossPieces(), TEncoding::Utf16LE, true)},
        {"pair across pieces, big endian", enc(PairAcrossPieces(), TEncoding::Utf16BE, true)},
        {"only a mark", QByteArray("\xFF\xFE", 2)},
        {"empty", QByteArray()},
    };
}

TEST(LargeText, ReadingInPlaceOrInPiecesGivesTheDecodedText) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    for (const TBytesCase& c : BytesCases()) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, c.bytes);
        TTextFormat expectedFormat;
        const QString expected = DecodeText(c.bytes, &expectedFormat, file);

        TTextFormat format;
        EXPECT_EQ(ReadFileUtf8(file, &format), expected.toUtf8());
        EXPECT_EQ(format, expectedFormat);
    }
}

TEST(LargeText, DamagedUtf16IsRefusedByEveryReader) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("map.conf"));
    for (const QByteArray& bytes : {QByteArray("\xFF\xFE<\0a", 5), QByteArray("<\0?\0x", 5)}) {
        WriteBytes(file, bytes);
        EXPECT_THROW(DecodeText(bytes, nullptr, file), EMergeError);
        EXPECT_THROW(ReadFileUtf8(file, nullptr), EMergeError);
    }
    EXPECT_THROW(ReadFileUtf8(root.Path(QStringLiteral("none.conf")), nullptr), EMergeError);
}

TEST(LargeText, WritingInPiecesGivesTheEncodedText) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("out.conf"));
    // Pieces that split a surrogate pair, and a text larger than the writer's buffer.
    const QString text = QStringLiteral("<a t=\"Котёл\">") + Units({0xD83D}) + Units({0xDE00}) +
                         QString(3 * kPiece, u'ж') + QStringLiteral("</a>\r\n");
    const qsizetype cuts[] = {0, 5, 14, 15, 100, 3 * kPiece, text.size()};
    for (const TTextFormat format : {TTextFormat{TEncoding::Utf16LE, true}, TTextFormat{TEncoding::Utf16BE, true},
                                     TTextFormat{TEncoding::Utf16LE, false}, TTextFormat{TEncoding::Utf8, true},
                                     TTextFormat{TEncoding::Utf8, false}}) {
        SCOPED_TRACE(int(format.Encoding) * 2 + format.Bom);
        const QByteArray expected = EncodeText(text, format, file);
        {
            TTextWriter out(file, format);
            for (size_t i = 0; i + 1 < std::size(cuts); ++i)
                out.Write(QStringView(text).sliced(cuts[i], cuts[i + 1] - cuts[i]));
            out.Commit();
        }
        EXPECT_EQ(ReadBytes(file), expected);
        {
            // UTF-8 pieces may end inside a character.
            const QByteArray utf8 = text.toUtf8();
            TTextWriter out(file, format);
            for (qsizetype at = 0; at < utf8.size(); at += 7)
                out.WriteUtf8(QByteArrayView(utf8).sliced(at, qMin<qsizetype>(7, utf8.size() - at)));
            out.Commit();
        }
        EXPECT_EQ(ReadBytes(file), expected);
    }
    const QString cyrillic = QStringLiteral("Котёл №1\r\n");
    TTextWriter out(file, {TEncoding::Windows1251, false});
    out.Write(cyrillic);
    out.Commit();
    EXPECT_EQ(ReadBytes(file), EncodeText(cyrillic, {TEncoding::Windows1251, false}, file));
}

TEST(LargeText, NothingIsWrittenWithoutCommit) {
    TTempRoot root;
    const QString file = root.Path(QStringLiteral("out.conf"));
    const QString target = root.Path(QStringLiteral("target.conf"));
    WriteBytes(file, "before");
    WriteBytes(target, "target");
    {
        TTextWriter out(file, kTemplateFormat);
        out.Write(QString(2 * kPiece, u'x'));
    }
    EXPECT_EQ(ReadBytes(file), QByteArray("before"));
    // A character Windows-1251 cannot hold ends the writing; the file stays as it was.
    {
        TTextWriter out(file, {TEncoding::Windows1251, false});
        EXPECT_THROW(out.Write(QStringLiteral("Ω")), EMergeError);
    }
    EXPECT_EQ(ReadBytes(file), QByteArray("before"));

#ifdef Q_OS_UNIX  // QFile::link makes a shortcut elsewhere, which nothing follows
    // A link is replaced by the file on Commit, never written through, and stays until then.
    const QString link = root.Path(QStringLiteral("link.conf"));
    ASSERT_TRUE(QFile::link(target, link));
    {
        TTextWriter out(link, kTemplateFormat);
        out.Write(u"x");
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    {
        TTextWriter out(link, kTemplateFormat);
        out.Write(u"x");
        out.Commit();
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(link), EncodeText(u"x", kTemplateFormat, link));
    EXPECT_EQ(ReadBytes(target), QByteArray("target"));
#endif
}

TEST(LargeText, NormalLineBreaksAreRecognised) {
    const char16_t* texts[] = {
        u"", u"\r\n", u"a\r\nb\r\n", u"a\r\n\r\n",
        u"a", u"a\r\nb", u"a\nb\r\n", u"a\rb\r\n", u"\n\r\n", u"a\r\n\r", u"\r\r\n", u"\r",
    };
    QStringList all;
    for (const char16_t* units : texts)
        all << QString::fromUtf16(units);
    // The text is read in blocks of 32 after its first unit, then one by one: a CR LF across two
    // blocks, a lone LF first in a block, in the rest and far in.
    all << QString(32, u'a') + QStringLiteral("\r\nb\r\n") << QString(33, u'a') + QStringLiteral("\nb\r\n")
        << QString(40, u'a') + QStringLiteral("\nb\r\n") << QString(9000, u'a') + QStringLiteral("\rb\r\n");
    for (const QString& text : all)
        EXPECT_EQ(HasNormalLineBreaks(text), NormalizeLineBreaks(text) == text) << text.size();
}

TEST(LargeText, Utf8IsAppendedAsAWholeConversionGivesIt) {
    for (const QString& text : {PairAcrossPieces(), Units({'a', 0xD800}), QString(kPiece, u'ё') + Units({0xDC00}),
                                QString()}) {
        QByteArray out("head");
        AppendUtf8(out, text);
        EXPECT_EQ(out, "head" + text.toUtf8());
    }
}

}  // namespace
