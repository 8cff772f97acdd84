// Faults that damaged inputs, links and the fuzzers found in the core, each at the place it was.

#include "documents/file_io.h"
#include "documents/text_encoding.h"
#include "reliability_support.h"

#include "common/file_ops.h"
#include "documents/hwlayer.h"
#include "documents/merge_error.h"
#include "documents/xml_node.h"
#include "server_merge/controller_selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

using namespace reliability;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

QString ParseError(const QString& text) {
    try {
        TXMLDocument::Parse(text, {TEncoding::Utf8, false}, QStringLiteral("x.conf"));
    } catch (const EMergeError& e) {
        return e.Message();
    }
    return QString();
}

// pugixml frees a removed subtree recursively: a device nested a million levels deep, left out of
// a merge, used to exhaust the stack. Such documents are refused when they are read.
TEST(DeepDocuments, AreRefusedWithTheLineOfTheTooDeepElement) {
    const auto nested = [](int depth) {
        return QStringLiteral("<Configuration>\n<a>") + QStringLiteral("<a>").repeated(depth - 2) +
               QStringLiteral("</a>").repeated(depth - 1) + QStringLiteral("\n</Configuration>");
    };
    EXPECT_EQ(ParseError(nested(256)), QString()) << "as deep as a settings file may be";
    EXPECT_EQ(ParseError(nested(257)),
              QStringLiteral("Файл x.conf не является правильным XML: строка 2: элементы вложены глубже 256 уровней"));
    EXPECT_TRUE(ParseError(nested(1000000)).contains(QStringLiteral("глубже 256")));
    // Text inside the deepest element allowed is no level of its own.
    EXPECT_EQ(ParseError(nested(256).replace(QStringLiteral("<a></a>"), QStringLiteral("<a>t</a>"))), QString());
}

TEST(DeepDocuments, AreRefusedByTheLoaders) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hwlayer.conf"));
    WriteBytes(file, "<Configuration><OPCLayer><Item>" + QByteArray("<a>").repeated(300000) +
                         QByteArray("</a>").repeated(300000) + "</Item></OPCLayer></Configuration>");
    EXPECT_THROW(LoadHwLayerDocument(file), EMergeError);
}

// Text of blanks alone is dropped when a file is read, unless it came from references: written as
// plain blanks it was lost on the next reading, and a mixed element changed its layout (fuzz_load_map).
TEST(BlankText, FromReferencesSurvivesSavingAndReadingAgain) {
    const QString text = QStringLiteral("<Configuration>\n<Label>&#32;</Label>\n<Object>&#10;\n<Origin x=\"1\"/></Object>\n</Configuration>");
    const TXMLDocumentPtr first = TXMLDocument::Parse(text, {TEncoding::Utf8, false}, QStringLiteral("map.conf"));
    const QString saved = first->SaveToText();
    const TXMLDocumentPtr again = TXMLDocument::Parse(saved, {TEncoding::Utf8, false}, QStringLiteral("map.conf"));
    EXPECT_EQ(again->SaveToText(), saved);
    EXPECT_STREQ(again->Document().document_element().child_value("Label"), " ");
}

// An instruction keeps the line breaks it was read with; each was written with a CR more, so the
// text grew with every save (fuzz_load_opcclient).
TEST(Instructions, KeepTheirTextFromSaveToSave) {
    const QString text = QStringLiteral("<?app one\r\ntwo\rthree\nfour?>\r\n<Configuration/>\r\n");
    const QString saved = TXMLDocument::Parse(text, {TEncoding::Utf8, false}, QStringLiteral("x.conf"))->SaveToText();
    EXPECT_EQ(saved, QStringLiteral("<?app one\r\ntwo\r\nthree\r\nfour?>\r\n<Configuration/>\r\n"));
    EXPECT_EQ(TXMLDocument::Parse(saved, {TEncoding::Utf8, false}, QStringLiteral("x.conf"))->SaveToText(), saved);
}

// A UTF-8 file with a mark and no text lost its mark when written back (fuzz_text).
TEST(Encodings, AnEmptyTextKeepsItsMark) {
    EXPECT_EQ(EncodeText(QString(), {TEncoding::Utf8, true}, QStringLiteral("x.conf")), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(EncodeText(QString(), {TEncoding::Utf16LE, true}, QStringLiteral("x.conf")), QByteArray("\xFF\xFE"));
    EXPECT_EQ(EncodeText(QStringLiteral("<a/>"), {TEncoding::Utf8, true}, QStringLiteral("x.conf")), QByteArray("\xEF\xBB\xBF<a/>"));
}

// A proposal for a controller number counted on past the largest int (undefined behaviour).
TEST(ControllerNumbers, GoOnFromOneAfterTheLargestNumber) {
    constexpr int kLargest = std::numeric_limits<int>::max();
    const TInventory dest{{QStringLiteral("A"), QStringLiteral("10.0.0.1"), kLargest, QStringLiteral("g1")},
                          {QStringLiteral("B"), QStringLiteral("10.0.0.2"), 1, QStringLiteral("g2")}};
    const TInventory source{{QStringLiteral("C"), QStringLiteral("10.0.0.3"), kLargest, QStringLiteral("g3")}};
    TControllerChoice choice;
    TControllerSelection selection(dest, source, choice);
    selection.Fill();
    EXPECT_EQ(choice.Source[0].NewID, 2);
}

#ifdef Q_OS_UNIX
// A folder link to the root inside the destination made the copy copy itself until the path was
// too long; a link to "/" would have copied the whole disk. Such links are left out of the copy.
TEST(CopyTree, LeavesOutLinksToFoldersThatHoldTheCopy) {
    QTemporaryDir dir;
    const QString root = dir.path();
    WriteBytes(root + QStringLiteral("/Куда/Scada/Settings/map.conf"), "map");
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Куда/Scada/Settings/root")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), root + QStringLiteral("/Куда/everything")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Куда/Scada"), root + QStringLiteral("/Куда/scada-again")));
    CopyTree(root + QStringLiteral("/Куда"), root + QStringLiteral("/КудаНовые"));
    const QStringList copied = testing_support::Snapshot(root + QStringLiteral("/КудаНовые")).keys();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("Scada/Settings/map.conf"), QStringLiteral("scada-again/Settings/map.conf")}));
}
#endif

// Copies are written like every settings file: atomically, replacing a read-only or linked target.
TEST(CopyFileReplacing, ReplacesReadOnlyAndLinkedTargetsAtomically) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("map.conf"));
    const QString to = dir.filePath(QStringLiteral("map.tmp"));
    WriteBytes(from, "new");
    WriteBytes(to, "old");
    QFile::setPermissions(to, QFileDevice::ReadOwner);
    CopyFileReplacing(from, to);
    EXPECT_EQ(ReadBytes(to), "new");
    EXPECT_TRUE(QFileInfo(to).isWritable()) << "the copy is the run's to change";
#ifdef Q_OS_UNIX
    const QString outside = dir.filePath(QStringLiteral("outside.conf"));
    WriteBytes(outside, "kept");
    QFile::remove(to);
    ASSERT_TRUE(QFile::link(outside, to));
    CopyFileReplacing(from, to);
    EXPECT_FALSE(QFileInfo(to).isSymLink());
    EXPECT_EQ(ReadBytes(to), "new");
    EXPECT_EQ(ReadBytes(outside), "kept");
#endif
}

// A write that cannot be committed leaves the file that was there. Checked where the file system
// refuses the write: empty when the promise holds, otherwise what broke.
std::string FailedCommitBreaks() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Settings"));
    const QString file = folder + QStringLiteral("/map.conf");
    WriteBytes(file, "old settings");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto refused = [](const std::function<void()>& write) {
        try {
            write();
            return false;
        } catch (const EMergeError&) {
            return true;
        }
    };
    std::string broken;
    if (!refused([&] { WriteFileBytes(file, "new settings"); }))
        broken += "a write into a read-only folder succeeded; ";
    if (!refused([&] { CopyFileReplacing(file, file + QStringLiteral(".bak")); }))
        broken += "a copy into a read-only folder succeeded; ";
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile old(file);
    if (!old.open(QIODevice::ReadOnly) || old.readAll() != "old settings")
        broken += "the old file changed; ";
    if (QDir(folder).entryList(QDir::Files | QDir::Hidden) != QStringList{QStringLiteral("map.conf")})
        broken += "a temporary file stayed behind; ";
    return broken;
}

TEST(AtomicWrites, AFailedCommitLeavesTheOldFile) {
    if (PermissionsAreEnforced()) {
        EXPECT_EQ(FailedCommitBreaks(), "");
        return;
    }
    // Root is refused nothing: the check runs as "nobody".
    const int status = RunUnprivileged([] {
        const std::string broken = FailedCommitBreaks();
        if (!broken.empty())
            std::fprintf(stderr, "%s\n", broken.c_str());
        return broken.empty() ? 0 : 1;
    });
    if (status < 0)
        GTEST_SKIP() << "the file system does not enforce permissions for this user, and no other can run the check: "
                     << WhyNoUnprivilegedRuns().toStdString();
    EXPECT_EQ(status, 0) << "as \"nobody\" (what broke is on standard error above)";
}

}  // namespace
