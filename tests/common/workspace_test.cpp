#include "common/workspace.h"

#include <gtest/gtest.h>

namespace {

// Every file of a run by its role: where the check reads, where the working copies go, what the
// result holds.
TEST(Workspace, NamesEveryFileOfARunByItsRole) {
    const TWorkspace files(QStringLiteral("/н/"));
    const struct {
        TSettingsKind Kind;
        const char16_t* Input;
        const char16_t* WorkingCopy;
        const char16_t* Result;
    } cases[] = {
        {TSettingsKind::Map, u"/н/Откуда/Scada/Settings/map.conf", u"/н/Откуда/Scada/Settings/map.tmp",
         u"/н/КудаНовые/Scada/Settings/map.conf"},
        {TSettingsKind::OpcClient, u"/н/Откуда/Scada/Settings/opcclient.conf",
         u"/н/Откуда/Scada/Settings/opcclient.tmp", u"/н/КудаНовые/Scada/Settings/opcclient.conf"},
        {TSettingsKind::HwLayer, u"/н/Откуда/Server/Settings/hwlayer.conf", u"/н/Откуда/Server/Settings/hwlayer.tmp",
         u"/н/КудаНовые/Server/Settings/hwlayer.conf"},
        {TSettingsKind::Virm2m, u"/н/Откуда/Server/Settings/virm2m.conf", u"/н/Откуда/Server/Settings/virm2m.tmp",
         u"/н/КудаНовые/Server/Settings/virm2m.conf"},
        {TSettingsKind::IprsLayer, u"/н/Откуда/Server/Settings/iprslayer.conf",
         u"/н/Откуда/Server/Settings/iprslayer.tmp", u"/н/КудаНовые/Server/Settings/iprslayer.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Input).toStdString());
        EXPECT_EQ(files.Input(TSide::Source, c.Kind), QString::fromUtf16(c.Input));
        QString dest = QString::fromUtf16(c.Input);
        dest.replace(QStringLiteral("/Откуда/"), QStringLiteral("/Куда/"));
        EXPECT_EQ(files.Input(TSide::Destination, c.Kind), dest);
        EXPECT_EQ(files.WorkingCopy(c.Kind), QString::fromUtf16(c.WorkingCopy));
        EXPECT_EQ(files.Result(c.Kind), QString::fromUtf16(c.Result));
        EXPECT_EQ(TWorkspace::KindOf(files.Result(c.Kind)), c.Kind);
    }
    EXPECT_EQ(TWorkspace::InputFolders(),
              (QStringList{QStringLiteral("Куда/Scada/Settings/"), QStringLiteral("Куда/Server/Settings/"),
                           QStringLiteral("Откуда/Scada/Settings/"), QStringLiteral("Откуда/Server/Settings/")}));
    // An empty root is the current folder: every path is relative then.
    EXPECT_EQ(TWorkspace(QString()).Result(TSettingsKind::Map), QStringLiteral("КудаНовые/Scada/Settings/map.conf"));
}

// A file found on disk is known by its name whatever the letter case (Windows keeps the case it
// was given); other names are no settings file.
TEST(Workspace, KnowsASettingsFileByItsNameInAnyCase) {
    EXPECT_EQ(TWorkspace::KindOf(QStringLiteral("C:/x/HWLAYER.CONF")), TSettingsKind::HwLayer);
    EXPECT_EQ(TWorkspace::KindOf(QStringLiteral("C:\\Настройки\\КудаНовые\\Server\\Settings\\virm2m.conf")),
              TSettingsKind::Virm2m);
    EXPECT_EQ(TWorkspace::KindOf(QStringLiteral("Map.Conf")), TSettingsKind::Map);
    for (const char* other : {"map.conf.bak", "map.tmp", "opcclient", "x/hwlayer.conf/", ""})
        EXPECT_EQ(TWorkspace::KindOf(QString::fromLatin1(other)), std::nullopt) << other;
}

}  // namespace
