/*
 * Exercises TKeptTexts, which holds texts in memory under a file path, against real files at the
 * same paths. The texts on disk differ from the kept ones, so the result of a take shows which of
 * the two it came from. One store serves the whole test, and each take leaves its path clear for
 * the next step.
 */
#include "documents/text_encoding.h"
#include "documents/text_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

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
    // Rename moves the kept text alone: the file on disk stays where it was, so the old path falls
    // back to its own content while the new path yields the moved text.
    kept.Rename(file, copy);
    EXPECT_EQ(kept.TakeText(file).Text(), u"<on-disk/>");
    EXPECT_EQ(kept.TakeText(copy).Text(), u"<moved/>");
    kept.Keep(copy, TFileText::FromText(QStringLiteral("<forgotten/>"), utf16));
    kept.Forget(copy);
    EXPECT_EQ(kept.TakeText(copy).Text(), u"<copy-on-disk/>");
}

}  // namespace
