/*
 * Tests the first step of a merge run: creating an empty destination from templates when asked,
 * checking the input settings, and copying the destination into the result folder. Tests typically
 * fill a temporary root with inputs that pass, spoil or replace something, and run the step on it.
 * The whole run returns false and ends with a protocol line, while the step called through
 * FirstStep throws EMergeError, which the fixture turns into text. The outcome is judged by the
 * fake UI's protocol and message boxes and by the files left on disk. Start has to come before the
 * check, since it hands over the root and the options.
 */
#include "common/settings_root.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "run/merge_run.h"
#include "run/settings_check.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// These paths are relative to the root and end with a separator, so a file name is appended
// directly and the sum goes through root.Path().
const QString kDestScada = TWorkspace::InputFolder(TSide::Destination, TSubsystem::Scada);
const QString kDestServer = TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server);
const QString kSourceScada = TWorkspace::InputFolder(TSide::Source, TSubsystem::Scada);
const QString kSourceServer = TWorkspace::InputFolder(TSide::Source, TSubsystem::Server);

QByteArray Template(const char* alias) {
    QFile file(QStringLiteral(":/templates/") + QString::fromLatin1(alias));
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. If
    // the resource does not open, the test is marked failed and an empty array comes back.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << alias;
    return file.readAll();
}

// A root whose inputs pass the check: the program's empty settings files.
void MakeInputs(const TTempRoot& root, bool destIprs = true, bool sourceIprs = true) {
    // A false flag leaves that side without its concentrator file. The check answers that with a
    // question, not with a missing-file error.
    WriteEmptyInputs(root.Root(), destIprs, sourceIprs);
}

// The run's first step as the driver takes it: the empty destination when asked, the check and
// the result folder.
TSettingsCheck FirstStep(const QString& root, const TMergeOptions& options, IRunUi& ui) {
    // The run lives only inside this function, so the one finding the tests need is copied out. If
    // the check fails, the exception leaves from here and no result is returned.
    TMergeRun run(ui);
    run.Start(root, options);
    run.RunSettingsCheck();
    TSettingsCheck found;
    found.SkipConcentrators = run.Findings.SkipConcentrators;
    return found;
}

// gtest builds the fixture anew for each test, so no root, protocol or options carry over between
// tests. Within one test they are shared: a second Check() works on what the first one left on
// disk, and the protocol grows until the test clears it.
class CheckSettingsTest : public ::testing::Test {
protected:
    TTempRoot root;
    TFakeUi ui;
    TMergeOptions options;
    TSettingsCheck found;

    // The check's error message, or an empty text when it passed.
    QString Check() {
        // On failure the assignment does not happen, so found keeps its earlier value and only the
        // returned text tells the outcome.
        try {
            found = FirstStep(root.Root(), options, ui);
            return QString();
        } catch (const EMergeError& e) {
            return e.Message();
        }
    }
};

// The second case removes both server folders and expects the destination's, and the last removes
// both source folders and expects the SCADA one. The whole run is used here, so the closing
// protocol line is checked too.
TEST_F(CheckSettingsTest, FirstMissingFolderInTableOrderIsReported) {
    const struct {
        QStringList missing;
        QString reported;
    } cases[] = {
        {{kDestScada}, kDestScada},
        {{kDestServer, kSourceServer}, kDestServer},
        {{kSourceServer}, kSourceServer},
        {{kSourceScada, kSourceServer}, kSourceScada},
    };
    // Each case damages its folders for good, so each gets its own root and UI instead of the
    // fixture's.
    for (const auto& c : cases) {
        TTempRoot fresh;
        MakeInputs(fresh);
        for (const QString& folder : c.missing)
            QDir(fresh.Path(folder)).removeRecursively();
        TFakeUi freshUi;
        TMergeRun freshRun(freshUi);
        EXPECT_FALSE(freshRun.Run(fresh.Root(), {}));
        EXPECT_EQ(freshUi.Protocol,
                  (QStringList{QStringLiteral("Проверка настроек..."),
                               QStringLiteral("Ошибка - Папка не существует: ") + fresh.Path(c.reported),
                               QStringLiteral("Завершено с ошибкой")}));
        EXPECT_TRUE(freshUi.Messages.isEmpty()) << "no file is looked at before the folders pass";
    }
}

TEST_F(CheckSettingsTest, AMissingRootIsReportedAsTheRoot) {
    const QString missing = root.Path(QStringLiteral("Нет такой/Настройки"));
    TMergeRun run(ui);
    // The root is passed with a trailing slash, while the expected message is built from the path
    // without it.
    EXPECT_FALSE(run.Run(missing + u'/', {}));
    EXPECT_EQ(ui.Protocol, (QStringList{QStringLiteral("Проверка настроек..."),
                                        QStringLiteral("Ошибка - Папка не существует: ") + ShownPath(missing),
                                        QStringLiteral("Завершено с ошибкой")}));
    // A failed check must not create the folder it did not find.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CheckSettingsTest, FirstMissingRequiredFileIsReported) {
    // Each pass removes one file, so the test shows that every file listed here is required.
    // iprslayer.conf is not listed, because its absence leads to a question instead.
    const QString order[] = {kDestServer + QStringLiteral("hwlayer.conf"),  kDestServer + QStringLiteral("virm2m.conf"),
                             kSourceServer + QStringLiteral("hwlayer.conf"), kSourceServer + QStringLiteral("virm2m.conf"),
                             kDestScada + QStringLiteral("map.conf"),       kDestScada + QStringLiteral("opcclient.conf"),
                             kSourceScada + QStringLiteral("map.conf"),     kSourceScada + QStringLiteral("opcclient.conf")};
    for (const QString& file : order) {
        TTempRoot fresh;
        MakeInputs(fresh);
        QFile::remove(fresh.Path(file));
        // An extra subfolder next to the settings files must not change which file is reported.
        QDir().mkpath(fresh.Path(kDestScada + QStringLiteral("decoy")));
        TFakeUi freshUi;
        try {
            FirstStep(fresh.Root(), {}, freshUi);
            // Reached only when the step returned without throwing, that is, when the missing file
            // went unnoticed.
            ADD_FAILURE() << file.toStdString();
        } catch (const EMergeError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Нет файла: ") + fresh.Path(file));
        }
    }
}

// Every file that goes into the result, and the source's SCADA files that every run reads, are
// validated before the old result is removed, anything is copied or a dialog is shown.
TEST_F(CheckSettingsTest, SettingsFileThatIsNotXmlEndsTheRunBeforeTheCopy) {
    const QString files[] = {kSourceScada + QStringLiteral("map.conf"), kSourceScada + QStringLiteral("opcclient.conf"),
                             kDestScada + QStringLiteral("map.conf"),   kDestScada + QStringLiteral("opcclient.conf"),
                             kDestServer + QStringLiteral("hwlayer.conf"), kDestServer + QStringLiteral("iprslayer.conf")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        TTempRoot fresh;
        MakeInputs(fresh);
        // The file exists, so it passes the presence check, but Container is still open when
        // Configuration closes, and that is not well-formed XML.
        WriteBytes(fresh.Path(file), "<Configuration>\n\t<Container id=\"A\">\n</Configuration>\n");
        // A leftover from an earlier result. It must still be there at the end, which shows that
        // the run stopped before the deletion that comes ahead of the copy.
        QDir().mkpath(fresh.Path(TWorkspace::ResultFolderName() + QStringLiteral("old")));
        TFakeUi freshUi;
        TMergeRun freshRun(freshUi);
        EXPECT_FALSE(freshRun.Run(fresh.Root(), {}));
        // ASSERT, because the lines below index the protocol up to element 2 and would read past
        // the end of a shorter list.
        ASSERT_EQ(freshUi.Protocol.size(), 3) << freshUi.Protocol.join(u'\n').toStdString();
        EXPECT_EQ(freshUi.Protocol[0], QStringLiteral("Проверка настроек..."));
        EXPECT_TRUE(freshUi.Protocol[1].startsWith(QStringLiteral("Ошибка - ")));
        // Only the prefix and the file's path are fixed here; the rest of the error text is left
        // open.
        EXPECT_TRUE(freshUi.Protocol[1].contains(ShownPath(fresh.Path(file)))) << freshUi.Protocol[1].toStdString();
        EXPECT_EQ(freshUi.Protocol[2], QStringLiteral("Завершено с ошибкой"));
        EXPECT_TRUE(freshUi.Messages.isEmpty());
        EXPECT_TRUE(QFileInfo(fresh.Path(TWorkspace::ResultFolderName() + QStringLiteral("old"))).isDir()) << "the old result stays";
    }
}

// With both files missing there is one question, and it names the destination. A yes sets
// SkipConcentrators and the step goes on; a no, or an empty answer list, ends it with an error.
// The ignore column of the failing rows is not compared.
TEST_F(CheckSettingsTest, MissingConcentratorFileAsksOnceAndNamesTheSide) {
    const struct {
        bool destIprs, sourceIprs;
        QList<bool> answers;
        const char16_t* side;  // nullptr: no question
        bool ignore;
        bool fails;
    } cases[] = {
        {true, true, {}, nullptr, false, false},
        {false, false, {true}, u"[КУДА]", true, false},
        {false, true, {true}, u"[КУДА]", true, false},
        {true, false, {true}, u"[ОТКУДА]", true, false},
        {true, false, {false}, u"[ОТКУДА]", true, true},
        {false, false, {}, u"[КУДА]", true, true},  // a closed box is no
    };
    for (const auto& c : cases) {
        TTempRoot fresh;
        MakeInputs(fresh, c.destIprs, c.sourceIprs);
        TFakeUi freshUi;
        freshUi.Answers = c.answers;
        TSettingsCheck freshFound;
        QString error;
        try {
            freshFound = FirstStep(fresh.Root(), {}, freshUi);
        } catch (const EMergeError& e) {
            error = e.Message();
        }
        if (!c.side) {
            EXPECT_TRUE(freshUi.Messages.isEmpty());
        } else {
            // Exactly one box is expected even when both sides lack the file. ASSERT also guards
            // the access to element 0 below.
            ASSERT_EQ(freshUi.Messages.size(), 1);
            EXPECT_EQ(freshUi.Messages[0],
                      QStringLiteral("Отсутствует файл настроек ГЛОР-IP или настройки ЛУВЕРТ.SCADA ") +
                          QString::fromUtf16(c.side) +
                          QStringLiteral(" версии < 2.3.1\r\nПродолжить? \r\n(Настройки ГЛОР-IP, RS-концентраторов не будут перенесены)"));
        }
        EXPECT_EQ(error, c.fails ? QStringLiteral("Ошибка настроек ГЛОР-IP") : QString());
        // After an error freshFound still holds its initial value, so comparing it would say
        // nothing about the check.
        if (!c.fails) {
            EXPECT_EQ(freshFound.SkipConcentrators, c.ignore);
        }
    }
}

TEST_F(CheckSettingsTest, OldResultIsReplacedByAFreshCopyOfTheDestination) {
    MakeInputs(root);
    WriteBytes(root.Path(QStringLiteral("КудаНовые/Scada/Settings/old.conf")), "stale");
    WriteBytes(root.Path(QStringLiteral("КудаНовые/extra/deep/file.txt")), "stale");
    // This file lies outside the settings folders, so the comparison below also shows that the
    // destination folder is copied whole, not just the files the program knows.
    WriteBytes(root.Path(QStringLiteral("Куда/notes/readme.txt")), "kept");
    // The snapshot is taken before the run and used twice: the result must equal it, which also
    // proves that the stale files are gone, and the destination itself must not have changed.
    const auto inputs = Snapshot(root.Path(QStringLiteral("Куда")));

    ASSERT_EQ(Check(), QString());
    const QString result = root.Path(TWorkspace::ResultFolderName());
    EXPECT_EQ(ui.Protocol, (QStringList{QStringLiteral("Проверка настроек..."), QStringLiteral("Ok"),
                                        QStringLiteral("Удаляем tmp-файлы: ") + result, QStringLiteral("Ok"),
                                        QStringLiteral("Копируем настройки [КУДА] в папку: ") + result,
                                        QStringLiteral("Ok")}));
    EXPECT_EQ(Snapshot(result), inputs);
    EXPECT_EQ(Snapshot(root.Path(QStringLiteral("Куда"))), inputs);

    ui.Protocol.clear();  // without an old result there is nothing to delete
    QDir(result).removeRecursively();
    ASSERT_EQ(Check(), QString());
    // The first run wrote six lines. Without the deletion line and its Ok, four remain.
    EXPECT_EQ(ui.Protocol.size(), 4);
    EXPECT_EQ(Snapshot(result), inputs);
}

QString MapId(const QString& mapFile) {
    const QStringList lines = ReadLines(mapFile);
    // The identifier is looked for on the third line, index 2, where the map opens its root
    // container. A shorter file gives an empty line and therefore an empty identifier, not a
    // crash.
    const auto match = QRegularExpression(QStringLiteral("id=\"([^\"]*)\"")).match(lines.value(2));
    return match.captured(1);
}

TEST_F(CheckSettingsTest, EmptyDestinationWritesTheTemplatesWithAFreshMapId) {
    MakeInputs(root);
    // The whole destination folder is removed, so the step has to create the folders as well as
    // the files before the check can pass.
    QDir(root.Path(QStringLiteral("Куда"))).removeRecursively();
    options.EmptyDestination = true;
    ASSERT_EQ(Check(), QString());

    const QString map = root.Path(kDestScada + QStringLiteral("map.conf"));
    const QString id = MapId(map);
    // The identifier is 32 upper-case hexadecimal digits grouped 8-4-4-4-12, without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(ReadBytes(root.Path(kDestServer + QStringLiteral("hwlayer.conf"))), Template("HWL"));
    EXPECT_EQ(ReadBytes(root.Path(kDestServer + QStringLiteral("virm2m.conf"))), Template("VIRM"));
    EXPECT_EQ(ReadBytes(root.Path(kDestServer + QStringLiteral("iprslayer.conf"))), Template("IPRS"));
    EXPECT_EQ(ReadBytes(root.Path(kDestScada + QStringLiteral("opcclient.conf"))), Template("OPC"));
    QByteArray expectedMap = Template("MAP");
    // The replacement works on raw bytes, so both the placeholder and the identifier are first
    // encoded as UTF-16LE. A plain one-byte "%s" would not match the template's two-byte
    // characters.
    expectedMap.replace(EncodeText(QStringLiteral("%s"), {TEncoding::Utf16LE, false}, QString()),
                        EncodeText(id, {TEncoding::Utf16LE, false}, QString()));
    EXPECT_EQ(ReadBytes(map), expectedMap);

    // Only the first five lines are compared, enough to show that the templates are written before
    // the check begins.
    EXPECT_EQ(ui.Protocol.mid(0, 5),
              (QStringList{QStringLiteral("Создание пустых локальных настроек..."),
                           QStringLiteral("Вношу изменения в файл: ") + map, QStringLiteral("%s --> ") + id,
                           QStringLiteral("Ok"), QStringLiteral("Проверка настроек...")}));
    EXPECT_FALSE(QFileInfo::exists(map + QStringLiteral(".bak"))) << "a template needs no backup";

    // The second run overwrites files that the first one made from templates. Such a map differs
    // from its template by the identifier, and still no backup may be made of it.
    ui.Protocol.clear();
    ASSERT_EQ(Check(), QString());
    EXPECT_NE(MapId(map), id) << "every run gives the root view a new identifier";
    EXPECT_EQ(ui.Protocol.filter(QStringLiteral("Сохранена копия")), QStringList{});
}

TEST_F(CheckSettingsTest, EmptyDestinationKeepsRealSettingsAsNumberedBackups) {
    MakeInputs(root);
    // The names come from the files MakeInputs has just written, and each is overwritten with the
    // example file of the same name. Every input name therefore needs a counterpart in the
    // examples folder.
    for (const QString& folder : {kDestScada, kDestServer})
        for (const QString& name : QDir(root.Path(folder)).entryList(QDir::Files))
            WriteBytes(root.Path(folder + name), ReadBytes(QStringLiteral(LUVERT_EXAMPLES_DIR "/Настройки/") +
                                                           folder + name));
    options.EmptyDestination = true;
    const QString hw = root.Path(kDestServer + QStringLiteral("hwlayer.conf"));
    const QByteArray real = ReadBytes(hw);
    ASSERT_EQ(Check(), QString());
    EXPECT_EQ(ReadBytes(hw + QStringLiteral(".bak")), real);
    EXPECT_TRUE(ui.Protocol.contains(QStringLiteral("Сохранена копия: ") + hw + QStringLiteral(".bak")));
    // Five files held real settings: map.conf and opcclient.conf on the SCADA side, and
    // hwlayer.conf, virm2m.conf and iprslayer.conf on the server side.
    EXPECT_EQ(ui.Protocol.filter(QStringLiteral("Сохранена копия: ")).size(), 5);

    // By now the first run has turned hwlayer.conf into a template, so it is edited to count as
    // real again. The name .bak is taken, so the new copy goes to .1.bak and the oldest backup
    // keeps its content.
    WriteBytes(hw, "edited again");
    ASSERT_EQ(Check(), QString());
    EXPECT_EQ(ReadBytes(hw + QStringLiteral(".bak")), real);
    EXPECT_EQ(ReadBytes(hw + QStringLiteral(".1.bak")), QByteArray("edited again"));
}

// The root box left empty is the current folder, exactly as "." is.
TEST_F(CheckSettingsTest, AnEmptyRootIsTheCurrentFolder) {
    MakeInputs(root);
    // The destructor restores the current folder also when an ASSERT leaves the test early. It
    // runs before the fixture's root is destroyed, so the process is no longer inside the
    // temporary folder by then.
    struct TInFolder {
        QString Before = QDir::currentPath();
        ~TInFolder() { QDir::setCurrent(Before); }
    } inRoot;
    ASSERT_TRUE(QDir::setCurrent(root.Root()));
    for (const QString& typed : {QString(), QStringLiteral(".")}) {
        SCOPED_TRACE(typed.toStdString());
        for (const bool emptyDestination : {false, true}) {
            options.EmptyDestination = emptyDestination;
            ui.Answers = {true};
            QString error;
            try {
                // The typed text goes through FixRoot first. The link case further down passes an
                // empty root straight to the step, so both ways in are covered.
                found = FirstStep(FixRoot(typed), options, ui);
            } catch (const EMergeError& e) {
                error = e.Message();
            }
            EXPECT_EQ(error, QString()) << emptyDestination;
            // The path is built from the temporary root itself, which proves that the result
            // landed there through the current folder.
            EXPECT_TRUE(QFileInfo(root.Path(QStringLiteral("КудаНовые/Scada/Settings/map.conf"))).isFile());
        }
    }
#ifdef Q_OS_UNIX
    // A link out of the root is still refused when the root is empty.
    TTempRoot outside;
    ASSERT_TRUE(QDir().mkpath(outside.Path(QStringLiteral("Settings"))));
    // The source's SCADA folder is replaced by a link of the same name that points outside the
    // root. The current folder is still the temporary root at this point.
    ASSERT_TRUE(QDir(root.Path(QStringLiteral("Откуда/Scada/Settings"))).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.Path(QStringLiteral("Settings")), root.Path(QStringLiteral("Откуда/Scada/Settings"))));
    options.EmptyDestination = false;
    try {
        found = FirstStep(QString(), options, ui);
        ADD_FAILURE() << "a link out of the root was taken";
    } catch (const EMergeError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Папка находится вне папки настроек (ссылка): "))) << e.Message().toStdString();
    }
#endif
}

#ifdef Q_OS_UNIX
TEST_F(CheckSettingsTest, LinksAreCopiedAsFilesAndNeverFollowedForWriting) {
    MakeInputs(root);
    TTempRoot outside;
    WriteBytes(outside.Path(QStringLiteral("secret.conf")), "outside");
    WriteBytes(outside.Path(QStringLiteral("victim/keep.txt")), "keep");
    ASSERT_TRUE(QFile::link(outside.Path(QStringLiteral("secret.conf")), root.Path(kDestScada + QStringLiteral("linked.conf"))));
    // This link leads back to the destination that contains it, so a copy that followed folder
    // links would never reach the end. The step still has to finish without an error.
    ASSERT_TRUE(QFile::link(root.Path(QStringLiteral("Куда")), root.Path(kDestScada + QStringLiteral("loop"))));
    // An old result that is a link to someone else's folder: the link goes, the folder stays.
    ASSERT_TRUE(QFile::link(outside.Path(QStringLiteral("victim")), root.Path(QStringLiteral("КудаНовые"))));

    ASSERT_EQ(Check(), QString());
    const QString copied = root.Path(QStringLiteral("КудаНовые/Scada/Settings/linked.conf"));
    // The copy is an ordinary file with the target's content, so later changes to the result
    // cannot reach the file outside.
    EXPECT_FALSE(QFileInfo(copied).isSymLink());
    EXPECT_EQ(ReadBytes(copied), QByteArray("outside"));
    EXPECT_FALSE(QFileInfo(root.Path(QStringLiteral("КудаНовые"))).isSymLink());
    // Neither deleting the old result nor copying the new one may go through the link into the
    // folder behind it.
    EXPECT_EQ(ReadBytes(outside.Path(QStringLiteral("victim/keep.txt"))), QByteArray("keep"));
}
#endif

}  // namespace
