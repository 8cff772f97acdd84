/*
 * Checks that a settings file read by ReadCheckedSettingsText and written out again through the
 * returned object keeps its bytes, across UTF-16, marked UTF-8 and Windows-1251. Two texts that
 * are no map are then read as one, and each read must end in an EMergeError. One temporary folder
 * serves both halves, and the same path is overwritten for each case.
 */
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/text_encoding.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A run holds a settings file as its UTF-8 and format: written back, the file has its bytes again;
// a file that is no settings file of its kind is refused as it is read, naming the file.
TEST(SettingsText, HeldTextsGoBackAsTheyCameAndBrokenOnesAreRefusedOnRead) {
    const testing_support::TTempRoot dir;
    const QString file = dir.Root() + QStringLiteral("map.conf");
    const QString copy = dir.Root() + QStringLiteral("map.tmp");
    const QString map = QStringLiteral("<?xml version=\"1.0\"?>\r\n<Configuration title=\"Котёл\"/>\r\n");
    for (const TTextFormat format : {TTextFormat{TEncoding::Utf16LE, true}, TTextFormat{TEncoding::Utf16BE, false},
                                     TTextFormat{TEncoding::Utf8, true}, TTextFormat{TEncoding::Windows1251, false}}) {
        // Doubling the encoding leaves the low bit free for the mark, so formats that differ in
        // either part get different trace numbers.
        SCOPED_TRACE(int(format.Encoding) * 2 + format.Bom);
        // Windows-1251 has no byte order mark, so its text names the encoding in the XML
        // declaration instead.
        const QByteArray bytes = EncodeText(format.Encoding == TEncoding::Windows1251
                                                ? QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                                                 "<Configuration title=\"Котёл\"/>\r\n")
                                                : map,
                                            format, file);
        testing_support::WriteBytes(file, bytes);
        const TSettingsText text = ReadCheckedSettingsText(file, TSettingsKind::Map);
        EXPECT_EQ(text.Format, format);
        // Writing to a second path matters: read back from the source, the bytes would match even
        // if Write did nothing.
        text.Write(copy);
        EXPECT_EQ(testing_support::ReadBytes(copy), bytes);
    }
    const struct {
        const char* name;
        QString text;
        const char* reason;
    } broken[] = {
        {"not well-formed", QStringLiteral("<Configuration><Container></Configuration>"), "Container"},
        {"another root", QStringLiteral("<opcclient/>"), "opcclient"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        testing_support::WriteBytes(file, c.text.toUtf8());
        try {
            ReadCheckedSettingsText(file, TSettingsKind::Map);
            ADD_FAILURE() << "read as a map";
        } catch (const EMergeError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("map.conf"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
        }
    }
}

}  // namespace
