/*
 * Exercises the life of a working copy: how its name is made from the input's, how leftovers of
 * its saving are cleared, how a missing input is reported, and how its text is rewritten. Each
 * test works on real files in a temporary folder of its own, and the rewriting tests share a
 * fixture with the file's path and a log. Results are compared as bytes, so encoding, byte order
 * mark and line breaks all count.
 */
#include "common/working_copies.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Both kinds of slash end a folder name on every platform, so the dot in "my.folder" is no
// extension and "map" just gains ".tmp". Only the last extension goes: "archive.tar.gz" becomes
// "archive.tar.tmp".
TEST(TempFileName, ReplacesTheExtensionOfTheFileOnly) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("C:\\A\\Откуда\\Scada\\Settings\\map.conf"), QStringLiteral("C:\\A\\Откуда\\Scada\\Settings\\map.tmp")},
        {QStringLiteral("/r/Откуда/Server/Settings/virm2m.conf"), QStringLiteral("/r/Откуда/Server/Settings/virm2m.tmp")},
        {QStringLiteral("/r/my.folder/map"), QStringLiteral("/r/my.folder/map.tmp")},
        {QStringLiteral("C:\\my.folder\\map"), QStringLiteral("C:\\my.folder\\map.tmp")},
        {QStringLiteral("archive.tar.gz"), QStringLiteral("archive.tar.tmp")},
        {QStringLiteral("map"), QStringLiteral("map.tmp")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempFileName(c.in), c.out) << c.in.toStdString();
}

// A leftover is the copy's full name, a dot and exactly six Latin letters of either case. Each
// name in others breaks one part of that rule and must survive.
TEST(RemoveSaveLeftovers, RemovesOnlyTheTemporariesOfThatCopy) {
    TTempRoot root;
    const QString copy = root.Path(QStringLiteral("map.tmp"));
    const QStringList leftovers = {QStringLiteral("map.tmp.AbCdEf"), QStringLiteral("map.tmp.zzzzzz"),
                                   QStringLiteral("map.tmp.QWERTY")};
    const QStringList others = {
        QStringLiteral("map.tmp"),           // the copy itself
        QStringLiteral("map.tmp.AbCdE1"),    // a digit
        QStringLiteral("map.tmp.AbCdE"),     // five letters
        QStringLiteral("map.tmp.AbCdEfG"),   // seven
        QStringLiteral("map.tmp.Ab-dEf"),
        QStringLiteral("map.conf.AbCdEf"),   // the input's name, not the copy's
        QStringLiteral("xmap.tmp.AbCdEf"),
        QStringLiteral("opcclient.tmp.AbCdEf"),
        QStringLiteral("map.tmpxAbCdEf"),
    };
    for (const QString& name : leftovers + others)
        WriteBytes(root.Path(name), "x");
    // Its name fits the pattern, "Folder" being six letters, so only the check for a file keeps
    // it.
    QDir().mkpath(root.Path(QStringLiteral("map.tmp.Folder")));  // not a file

    // The result is the number of files removed: three here, and none on the second call below,
    // which finds nothing left.
    EXPECT_EQ(RemoveSaveLeftovers(copy), leftovers.size());
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(root.Path(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(root.Path(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(root.Path(QStringLiteral("map.tmp.Folder"))).isDir());
    EXPECT_EQ(RemoveSaveLeftovers(copy), 0);
}

TEST(CheckFileExists, AcceptsFilesOnly) {
    TTempRoot root;
    WriteBytes(root.Path(QStringLiteral("a.conf")), "x");
    QDir().mkpath(root.Path(QStringLiteral("folder.conf")));
    EXPECT_NO_THROW(CheckFileExists(root.Path(QStringLiteral("a.conf"))));
    // A folder with a fitting name is reported in the same words as a name that doesn't exist.
    for (const QString& name : {QStringLiteral("folder.conf"), QStringLiteral("none.conf")}) {
        try {
            CheckFileExists(root.Path(name));
            ADD_FAILURE() << name.toStdString();
        } catch (const EMergeError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Нет файла: ") + root.Path(name));
        }
    }
}

// Members are initialised in the order they are declared: file takes its path from root, so root
// has to stay above it. Log writes into the fixture's own log.
class RewriteFileTest : public ::testing::Test {
protected:
    TTempRoot root;
    QStringList log;
    TLogProc Log = [this](const QString& s) { log << s; };
    QString file = root.Path(QStringLiteral("map.tmp"));
};

// The text claims utf-16 in every round, yet the bytes must keep the format they were written in:
// the declaration is plain text here and doesn't choose the encoding. The last line gains a CR LF
// it didn't have.
TEST_F(RewriteFileTest, KeepsEncodingAndMarkAndEndsEveryLineWithCrLf) {
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a>Вход</a>");
    const TTextFormat formats[] = {{TEncoding::Utf16LE, true}, {TEncoding::Utf16BE, true}, {TEncoding::Utf8, true},
                                   {TEncoding::Utf8, false}, {TEncoding::Windows1251, false}};
    for (const TTextFormat& format : formats) {
        WriteBytes(file, EncodeText(text, format, file));
        log.clear();
        RewriteSettingsFile(file, {}, {}, {}, Log);
        const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<a>Вход</a>\r\n");
        EXPECT_EQ(ReadBytes(file), EncodeText(expected, format, file)) << int(format.Encoding);
        EXPECT_EQ(log, QStringList{QStringLiteral("Вношу изменения в файл: ") + file});
    }
}

TEST_F(RewriteFileTest, ReplacesWithoutOverlapOrRescanAndBreaksLinesAsTheFileDoes) {
    WriteLines(file, {QStringLiteral("aaa"), QStringLiteral("end")});
    RewriteSettingsFile(file, {},
                        {{QStringLiteral("aa"), QStringLiteral("a")},     // "aaa" -> "aa", not "a"
                         {QStringLiteral("e"), QStringLiteral("X\nYe")},  // adds a lone LF, and "e" again
                         {QString(), QStringLiteral("never")}},            // empty search changes nothing
                        {}, Log);
    // Pairs apply to the original characters once: "end" turns into "X", a break and "Yend", and
    // the "e" that came with the replacement isn't replaced again. The lone LF it brought in ends
    // up as CR LF.
    EXPECT_EQ(ReadBytes(file), EncodeText(QStringLiteral("aa\r\nX\r\nYend\r\n"), kTemplateFormat, file));
}

TEST_F(RewriteFileTest, UnreadableFileFailsBeforeAnyLogLine) {
    EXPECT_THROW(RewriteSettingsFile(root.Path(QStringLiteral("none.conf")), {}, {}, {}, Log), EMergeError);
    EXPECT_TRUE(log.isEmpty());
}

}  // namespace
