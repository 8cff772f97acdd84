/*
 * Creates the input folders under a temporary root twice and checks that the second pass logs and
 * leaves the same as the first.
 */
#include "common/settings_root.h"
#include "common/workspace.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(CreateFolderSkeleton, MakesTheFourInputFoldersAndIsRepeatable) {
    TTempRoot root;
    const QString base = root.Path(QStringLiteral("новый"));
    const QString fixed = FixRoot(base);
    EXPECT_EQ(fixed, QDir::fromNativeSeparators(base) + u'/');
    for (int pass = 0; pass < 2; ++pass) {
        QStringList log;
        CreateFolderSkeleton(fixed, [&log](const QString& s) { log << s; });
        EXPECT_EQ(log, (QStringList{QString(), QStringLiteral("В каталоге создана структура папок настроек: Настройки") +
                                                   QDir::separator()}));
        for (const QString& folder : TWorkspace::InputFolders())
            EXPECT_TRUE(QFileInfo(fixed + folder).isDir()) << folder.toStdString();
    }
    // FixRoot adds its closing slash once: a fixed root comes back unchanged, and an empty one
    // stays empty instead of turning into "/".
    EXPECT_EQ(FixRoot(fixed), fixed);
    EXPECT_EQ(FixRoot(QString()), QString());
}
}  // namespace
