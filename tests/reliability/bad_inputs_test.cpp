// A catalogue of damaged settings roots, each a copy of a sample root with one file or folder
// spoiled, run through the batch program: the status, the last two protocol lines (the error names
// the damaged file), and the invariants of every run (reliability_support.h).

#include "documents/line_breaks.h"
#include "documents/text_encoding.h"
#include "reliability_support.h"

#include "documents/hwlayer.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace reliability;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

const QString kRemote = QStringLiteral("Настройки");          // the source reads from remote servers
const QString kLocal = QStringLiteral("НастройкиЛокальный");  // the source reads from its own server

// The copy of a sample root and a folder beside it for what links point to.
class TSpoiled {
public:
    explicit TSpoiled(const QString& example) {
        testing_support::CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR "/") + example, FRoot.path() + QStringLiteral("/root"));
        QDir().mkpath(Outside());
    }
    ~TSpoiled() {
        // Whatever a case took away, the folders must go again.
        QDirIterator it(FRoot.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        QFile::setPermissions(FRoot.path() + QStringLiteral("/root"), QFileDevice::Permissions(0x7700));
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isSymLink())
                QFile::setPermissions(info.filePath(), QFileDevice::Permissions(0x7700));
        }
    }
    // The root as a person types it, with its trailing separator.
    QString Root() const { return QDir::toNativeSeparators(FRoot.path() + QStringLiteral("/root")) + QDir::separator(); }
    QString Path(const QString& relative) const { return Root() + Native(relative); }
    QString Outside() const { return FRoot.path() + QStringLiteral("/outside"); }
    // The folder that holds the root, the outside folder and the plan.
    QString Base() const { return FRoot.path(); }
    // A settings file: side "Куда" or "Откуда".
    QString File(const QString& side, const QString& name) const {
        return Path(side + u'/' + SettingsFolderOf(name) + QStringLiteral("/Settings/") + name);
    }
#ifdef Q_OS_WIN
    // Holds a file open as another program would for as long as the case runs: an editor lets
    // others read it; a program that locks it lets nobody read, write or delete it.
    void Hold(const QString& relative, bool exclusive) {
        const QString path = QDir::toNativeSeparators(Path(relative));
        const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                          exclusive ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path.toStdString();
        FHeld.append(handle);
    }
#endif

private:
    QTemporaryDir FRoot;
#ifdef Q_OS_WIN
    struct THandles : QList<HANDLE> {
        ~THandles() {
            for (const HANDLE h : *this)
                CloseHandle(h);
        }
    } FHeld;  // closed before the folders go
#endif
};

using TSpoil = std::function<void(TSpoiled&)>;

struct TBadInput {
    std::string Name;
    QString Example;
    TSpoil Spoil;
    bool Succeeds = false;
    QString Names;              // the error line holds this path (relative to the root)
    QStringList Options;        // before the root
    QByteArray Plan;            // a plan file when not empty
    bool NeedsPermissions = false;  // the case relies on permissions the file system enforces
    bool NeedsLinks = false;        // the case makes symbolic links
    std::function<void(const TSpoiled&, const TCliRun&)> AlsoCheck;
};

void PrintTo(const TBadInput& c, std::ostream* os) {
    *os << c.Name;
}

// ---------------------------------------------------------------------------------------------
// Ways to damage one file

QString TextOf(const QString& file) {
    TTextFormat format;
    return DecodeText(ReadBytes(file), &format, file);
}

void Rewrite(const QString& file, const std::function<QByteArray(const QByteArray&)>& change) {
    WriteBytes(file, change(ReadBytes(file)));
}

void RewriteText(const QString& file, const std::function<QString(QString)>& change,
                 TTextFormat format = kTemplateFormat) {
    WriteBytes(file, EncodeText(change(TextOf(file)), format, file));
}

QByteArray Garbage(qsizetype size) {
    QRandomGenerator random(20240615);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    bytes[0] = '\x01';  // not a byte-order mark
    return bytes;
}

struct TDamage {
    const char* Name;
    std::function<void(const QString& file)> Apply;
};

const TDamage kDamages[] = {
    {"empty", [](const QString& f) { WriteBytes(f, {}); }},
    {"mark_alone", [](const QString& f) { WriteBytes(f, "\xFF\xFE"); }},
    {"odd_utf16", [](const QString& f) { Rewrite(f, [](const QByteArray& b) { return b.chopped(1); }); }},
    {"invalid_utf8_after_mark",
     [](const QString& f) {
         const QByteArray utf8 = TextOf(f).toUtf8();
         WriteBytes(f, "\xEF\xBB\xBF" + utf8.left(60) + "\xC0\xFF" + utf8.mid(60));
     }},
    {"binary_garbage", [](const QString& f) { WriteBytes(f, Garbage(4000)); }},
    {"wrong_root",
     [](const QString& f) {
         RewriteText(f, [](QString t) {
             return t.replace(QStringLiteral("<Configuration"), QStringLiteral("<Konfiguration"))
                 .replace(QStringLiteral("</Configuration"), QStringLiteral("</Konfiguration"))
                 .replace(QStringLiteral("<opcclient"), QStringLiteral("<opcserver"))
                 .replace(QStringLiteral("</opcclient"), QStringLiteral("</opcserver"));
         });
     }},
    {"truncated", [](const QString& f) { RewriteText(f, [](QString t) { return t.left(t.size() * 2 / 3); }); }},
    {"unclosed_element", [](const QString& f) {
         RewriteText(f, [](QString t) { return t.replace(t.indexOf(QStringLiteral("/>")), 2, QStringLiteral(">")); });
     }},
};

// The error about a damaged file names the file itself, which the person can open and mend; never
// a working copy or the copy in the result.
QString NamedAs(const QString& side, const QString& name) {
    return side + u'/' + SettingsFolderOf(name) + QStringLiteral("/Settings/") + name;
}

// Links: to a copy of the linked file or folder outside the root.
void LinkOut(TSpoiled& s, const QString& relative) {
    const QString path = s.Path(relative);
    const QString target = s.Outside() + u'/' + QFileInfo(path).fileName();
    if (QFileInfo(path).isDir()) {
        testing_support::CopyFolder(path, target);
        QDir(path).removeRecursively();
    } else {
        QFile::copy(path, target);
        QFile::remove(path);
    }
    ASSERT_TRUE(QFile::link(target, path));
}

// A previous run's result, as the next run finds it.
void PreviousResult(TSpoiled& s) {
    testing_support::CopyFolder(s.Path(QStringLiteral("Куда")), s.Path(QStringLiteral("КудаНовые")));
}

// A text file with its own text, written back in its own format.
void EditText(const QString& file, const std::function<QString(QString)>& change) {
    TTextFormat format;
    const QString text = DecodeText(ReadBytes(file), &format, file);
    WriteBytes(file, EncodeText(change(text), format, file));
}

// The element of one line nested Depth times in the line before it.
QString Nested(const QString& open, const QString& close, int depth) {
    return open.repeated(depth) + close.repeated(depth);
}

bool HasRealLinks() {
#ifdef Q_OS_UNIX
    return true;
#else
    return false;  // QFile::link makes a shortcut there, which no settings reader follows
#endif
}

// A piece of XML placed into a settings file: inside its root element (in the map inside the root
// view, whose start tag the gluing expects on line 3), in front of the root or after it.
enum class TPlace { Inside, Before, After };
struct TConstruct {
    const char* Name;
    const char16_t* Text;
    TPlace Place = TPlace::Inside;
};

void PlaceConstruct(const QString& file, const TConstruct& c) {
    EditText(file, [&c](const QString& text) {
        QStringList lines = SplitLines(text);
        qsizetype root = 0;
        while (root < lines.size() && !(lines[root].startsWith(u"<Configuration") || lines[root].startsWith(u"<opcclient")))
            ++root;
        qsizetype at = root + 1;
        if (c.Place == TPlace::Inside && at < lines.size() && lines[at].trimmed().startsWith(u"<Container"))
            ++at;
        if (c.Place == TPlace::Before)
            at = root;
        if (c.Place == TPlace::After)
            at = lines.size();
        lines.insert(at, QString::fromUtf16(c.Text));
        return JoinLines(lines);
    });
}

// What XML 1.0 forbids, each written where the SCADA's parser would meet it. Every one of them the
// program's document model used to take.
const TConstruct kDamagedConstructs[] = {
    {"lt_in_attribute", u"<Note a=\"x<y\"/>"},
    {"bare_ampersand", u"<Note>a & b</Note>"},
    {"reference_without_semicolon", u"<Note>a &amp b</Note>"},
    {"undefined_entity", u"<Note>&nbsp;</Note>"},
    {"repeated_attribute", u"<Note a=\"1\" a=\"2\"/>"},
    {"control_character", u"<Note>a\u0001b</Note>"},
    {"control_character_reference", u"<Note>&#0;</Note>"},
    {"double_hyphen_in_comment", u"<!-- a -- b -->"},
    {"cdata_end_in_text", u"<Note>a ]]> b</Note>"},
    {"wrong_end_tag", u"<Note>a</note>"},
    {"name_not_a_name", u"<1Note/>"},
    {"entity_declaration", u"<!DOCTYPE Configuration [<!ENTITY e \"x\">]>", TPlace::Before},
    {"text_after_root", u"junk", TPlace::After},
    {"second_root", u"<Configuration/>", TPlace::After},
};

// What XML allows and real files may hold, however rare: it must go on merging.
const TConstruct kWellFormedRarities[] = {
    {"character_references", u"<Note a=\"&#x41;&#66;\">&#1050;&lt;&gt;&amp;&quot;&apos;</Note>"},
    {"cdata_section", u"<Note><![CDATA[<b> & ]] ]]></Note>"},
    {"comment_and_instruction_inside", u"<!-- a - b --><?note data?>"},
    {"single_quotes", u"<Note a='\"quoted\"' b='1'/>"},
    {"brackets_in_text", u"<Note>a ]] > b</Note>"},
    {"tag_over_lines", u"<Note\r\n\ta=\"1\"\r\n/>"},
    {"comment_before_root", u"<!-- before the root -->", TPlace::Before},
    {"doctype_without_entities", u"<!DOCTYPE Configuration>", TPlace::Before},
    {"comment_and_instruction_after_root", u"<!-- after the root --><?done?>", TPlace::After},
};

std::vector<TBadInput> Catalogue() {
    std::vector<TBadInput> cases;
    const QString sides[] = {QStringLiteral("Куда"), QStringLiteral("Откуда")};

    // Every damage in every settings file of a source that reads from its own server, where each
    // of the ten files is read.
    for (const TDamage& damage : kDamages) {
        for (const QString& side : sides) {
            for (const char* n : kSettingsFiles) {
                const QString name = QString::fromLatin1(n);
                TBadInput c;
                c.Name = std::string(damage.Name) + "_in_" + (side == u"Куда" ? "dest_" : "source_") +
                         QFileInfo(name).completeBaseName().toStdString();
                c.Example = kLocal;
                c.Spoil = [side, name, apply = damage.Apply](TSpoiled& s) { apply(s.File(side, name)); };
                c.Names = NamedAs(side, name);
                cases.push_back(c);
            }
        }
    }

    // The constructs take turns over the ten files of a source that reads from its own server.
    const auto placed = [&](const TConstruct& construct, int turn, bool succeeds) {
        const QString side = turn < 0 ? QStringLiteral("Откуда") : sides[turn / 5 % 2];
        const QString name = turn < 0 ? QStringLiteral("map.conf") : QString::fromLatin1(kSettingsFiles[turn % 5]);
        TBadInput c;
        c.Name = std::string(succeeds ? "well_formed_" : "") + construct.Name + "_in_" +
                 (side == u"Куда" ? "dest_" : "source_") + QFileInfo(name).completeBaseName().toStdString();
        for (const TBadInput& other : cases)
            if (other.Name == c.Name)
                return;
        c.Example = kLocal;
        c.Spoil = [side, name, construct](TSpoiled& s) { PlaceConstruct(s.File(side, name), construct); };
        c.Succeeds = succeeds;
        c.Names = NamedAs(side, name);
        cases.push_back(c);
    };
    int turn = 0;
    for (const TConstruct& construct : kDamagedConstructs)
        placed(construct, turn++, false);
    for (const TConstruct& construct : kWellFormedRarities)
        placed(construct, turn++, true);
    // Around its root, the source map also leaves the line layout that the gluing cuts by.
    for (const TConstruct& construct : kWellFormedRarities)
        if (construct.Place != TPlace::Inside)
            placed(construct, -1, true);

    // A source that reads from remote servers: the destination's server files are only copied,
    // the source's are never read.
    for (const char* n : {"hwlayer.conf", "virm2m.conf", "iprslayer.conf"}) {
        const QString name = QString::fromLatin1(n);
        TBadInput c;
        c.Name = "garbage_in_unread_source_" + QFileInfo(name).completeBaseName().toStdString();
        c.Example = kRemote;
        c.Spoil = [name](TSpoiled& s) { WriteBytes(s.File(QStringLiteral("Откуда"), name), Garbage(3000)); };
        c.Succeeds = true;
        cases.push_back(c);
    }
    const auto add = [&cases](std::string name, const QString& example, TSpoil spoil, bool succeeds,
                              const QString& names = {}) -> TBadInput& {
        TBadInput c;
        c.Name = std::move(name);
        c.Example = example;
        c.Spoil = std::move(spoil);
        c.Succeeds = succeeds;
        c.Names = names;
        cases.push_back(c);
        return cases.back();
    };
    const QString resultMap = QStringLiteral("КудаНовые/Scada/Settings/map.conf");

    // Maps whose line layout does not suit the gluing, which works on lines.
    // Off the layout: written again by the document layer, with a warning, and glued; the result
    // holds every view of both maps.
    const auto broughtIntoLayout = [](const QString& side) {
        return [side](const TSpoiled& s, const TCliRun& run) {
            EXPECT_TRUE(std::any_of(run.Protocol.begin(), run.Protocol.end(), [&side](const QString& line) {
                return line.startsWith(QStringLiteral("Внимание: карта ") + side + u' ');
            })) << "the protocol says which map was written again";
            EXPECT_EQ(testing_support::MapViewIds(s.Path(QStringLiteral("КудаНовые/Scada/Settings/map.conf"))).size(),
                      testing_support::MapViewIds(s.File(QStringLiteral("Куда"), QStringLiteral("map.conf"))).size() +
                          testing_support::MapViewIds(s.File(QStringLiteral("Откуда"), QStringLiteral("map.conf"))).size());
        };
    };
    add("source_map_on_one_line", kRemote, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Откуда"), QStringLiteral("map.conf")), [](QString t) {
            return t.remove(u'\r').remove(u'\n').remove(u'\t');
        });
    }, true).AlsoCheck = broughtIntoLayout(QStringLiteral("[ОТКУДА]"));
    add("source_map_without_declaration", kRemote, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Откуда"), QStringLiteral("map.conf")),
                 [](QString t) { return t.mid(t.indexOf(u'\n') + 1); });
    }, true).AlsoCheck = broughtIntoLayout(QStringLiteral("[ОТКУДА]"));
    add("dest_map_on_one_line", kRemote, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Куда"), QStringLiteral("map.conf")), [](QString t) {
            return t.remove(u'\r').remove(u'\n').remove(u'\t');
        });
    }, true).AlsoCheck = broughtIntoLayout(QStringLiteral("[КУДА]"));
    // Nested without limit: refused by the parser before anything walks the tree.
    add("dest_map_nested_too_deep", kRemote, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Куда"), QStringLiteral("map.conf")), [](QString t) {
            const QString views = Nested(QStringLiteral("<Container id=\"x\" title=\"x\">"),
                                         QStringLiteral("</Container>"), 100000);
            return t.insert(t.indexOf(QStringLiteral("<Grid")), views);
        });
    }, false, resultMap);
    // Well-formed but nested too deep to load, in a destination file a remote merge never reads:
    // only copied, it is still checked before success, and named with the input it came from.
    add("unread_dest_hwlayer_nested_too_deep", kRemote, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Куда"), QStringLiteral("hwlayer.conf")), [](QString t) {
            const QString after = QStringLiteral("<OPCLayer>");
            return t.insert(t.indexOf(after) + after.size(), Nested(QStringLiteral("<a>"), QStringLiteral("</a>"), 300));
        });
    }, false, QStringLiteral("КудаНовые/Server/Settings/hwlayer.conf")).AlsoCheck = [](const TSpoiled& s, const TCliRun& run) {
        const QString error = testing_support::ErrorLine(run.Protocol);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка: Результат не прошёл проверку (получен из ") +
                                     s.File(QStringLiteral("Куда"), QStringLiteral("hwlayer.conf")) + u')'))
            << error.toStdString();
    };
    add("source_device_nested_too_deep", kLocal, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Откуда"), QStringLiteral("hwlayer.conf")), [](QString t) {
            const QString after = QStringLiteral("Tag=\"Насосная-4\">");
            return t.insert(t.indexOf(after) + after.size(), Nested(QStringLiteral("<a>"), QStringLiteral("</a>"), 1000000));
        });
    }, false, QStringLiteral("Откуда/Server/Settings/hwlayer.conf")).Plan = R"({"devices": {"Насосная-4": {"transfer": false}}})";

    // Large values and every character that XML escapes.
    add("huge_attribute_values", kLocal, [](TSpoiled& s) {
        // Ten megabytes each, one in a map's view and one in a device of the destination.
        const QString huge = QStringLiteral("Ж&lt;").repeated(1000000);
        EditText(s.File(QStringLiteral("Откуда"), QStringLiteral("map.conf")), [&huge](QString t) {
            return t.insert(t.indexOf(QStringLiteral("backgroundColor=")), QStringLiteral("note=\"") + huge + QStringLiteral("\" "));
        });
        EditText(s.File(QStringLiteral("Куда"), QStringLiteral("hwlayer.conf")), [&huge](QString t) {
            return t.insert(t.indexOf(QStringLiteral(" Type=")), QStringLiteral(" Note=\"") + huge + u'"');
        });
    }, true);
    TBadInput& special = add("names_with_every_xml_special_character", kLocal, [](TSpoiled&) {}, true);
    special.Plan = R"({"devices": {"ЦТП-10": {"name": "A&B<C>\"D'E ]. {x}"}, "Насосная-4": {"name": "&amp;&lt;"}}})";
    special.AlsoCheck = [](const TSpoiled& s, const TCliRun&) {
        const auto layer = LoadHwLayerDocument(s.Path(QStringLiteral("КудаНовые/Server/Settings/hwlayer.conf"))).OPCLayer();
        QStringList tags;
        for (int i = 0; i < layer.Count(); ++i)
            tags << layer.Item(i).Tag();
        EXPECT_TRUE(tags.contains(QStringLiteral("A&B<C>\"D'E ]. {x}"))) << tags.join(u'|').toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("&amp;&lt;"))) << tags.join(u'|').toStdString();
    };

    // Duplicates: names, item IDs, controller numbers up to the largest there is.
    add("duplicate_device_names_and_ids", kLocal, [](TSpoiled& s) {
        EditText(s.File(QStringLiteral("Откуда"), QStringLiteral("hwlayer.conf")), [](QString t) {
            const qsizetype from = t.indexOf(QStringLiteral("\t\t<Item"));
            const qsizetype to = t.indexOf(QStringLiteral("</Item>"), from) + 9;
            return t.insert(to, t.mid(from, to - from));
        });
        EditText(s.File(QStringLiteral("Куда"), QStringLiteral("hwlayer.conf")),
                 [](QString t) { return t.replace(QStringLiteral("Tag=\"Насосная-2\""), QStringLiteral("Tag=\"ЦТП-1\"")); });
        for (const QString& side : {QStringLiteral("Куда"), QStringLiteral("Откуда")})
            EditText(s.File(side, QStringLiteral("virm2m.conf")), [](QString t) {
                return t.replace(QStringLiteral("<LuvertBaseID>1<"), QStringLiteral("<LuvertBaseID>2147483647<"));
            });
    }, true);

    // Folders and files that are not what they should be.
    add("settings_root_is_a_file", kRemote, [](TSpoiled& s) {
        QString root = s.Root();
        root.chop(1);
        QDir(root).removeRecursively();
        WriteBytes(root, "not a folder");
    }, false, QString());  // the root itself is named
    add("input_folder_is_a_file", kRemote, [](TSpoiled& s) {
        QDir(s.Path(QStringLiteral("Откуда/Server/Settings"))).removeRecursively();
        WriteBytes(s.Path(QStringLiteral("Откуда/Server/Settings")), "not a folder");
    }, false, QStringLiteral("Откуда/Server/Settings"));
    add("settings_file_is_a_folder", kRemote, [](TSpoiled& s) {
        QFile::remove(s.File(QStringLiteral("Куда"), QStringLiteral("map.conf")));
        QDir().mkpath(s.File(QStringLiteral("Куда"), QStringLiteral("map.conf")));
    }, false, QStringLiteral("Куда/Scada/Settings/map.conf"));
    add("result_is_a_file", kRemote, [](TSpoiled& s) { WriteBytes(s.Path(QStringLiteral("КудаНовые")), "x"); },
        false, QStringLiteral("КудаНовые"));
    add("previous_result_read_only_files", kRemote, [](TSpoiled& s) {
        PreviousResult(s);
        QDirIterator it(s.Path(QStringLiteral("КудаНовые")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }, true);
    add("read_only_inputs", kLocal, [](TSpoiled& s) {
        for (const QString& side : {QStringLiteral("Куда"), QStringLiteral("Откуда")}) {
            QDirIterator it(s.Path(side), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
    }, true);

#ifdef Q_OS_WIN
    // Windows: files that another program holds open, names that differ only in case.
    add("previous_result_held_open", kRemote, [](TSpoiled& s) {
        PreviousResult(s);
        s.Hold(QStringLiteral("КудаНовые/Scada/Settings/map.conf"), true);
    }, false, QStringLiteral("КудаНовые/Scada/Settings/map.conf"));
    add("source_opcclient_held_exclusively", kRemote, [](TSpoiled& s) {
        s.Hold(QStringLiteral("Откуда/Scada/Settings/opcclient.conf"), true);
    }, false, QStringLiteral("Откуда/Scada/Settings/opcclient.conf"));
    add("dest_files_open_in_an_editor", kLocal, [](TSpoiled& s) {
        s.Hold(QStringLiteral("Куда/Scada/Settings/map.conf"), false);
        s.Hold(QStringLiteral("Куда/Server/Settings/hwlayer.conf"), false);
    }, true);
    add("names_differ_in_case", kLocal, [](TSpoiled& s) {
        QDir().rename(s.Path(QStringLiteral("Откуда/Scada/Settings/map.conf")), s.Path(QStringLiteral("Откуда/Scada/Settings/MAP.CONF")));
        QDir().rename(s.Path(QStringLiteral("Куда/Server")), s.Path(QStringLiteral("Куда/SERVER")));
        QDir().rename(s.Path(QStringLiteral("Откуда")), s.Path(QStringLiteral("ОТКУДА")));
    }, true);
#endif

    // Permissions that the file system enforces (not for root, which reads and writes anything).
    const auto unreadable = [](const QString& relative) {
        return [relative](TSpoiled& s) { QFile::setPermissions(s.Path(relative), QFileDevice::Permissions()); };
    };
    add("unreadable_dest_map", kRemote, unreadable(QStringLiteral("Куда/Scada/Settings/map.conf")), false,
        QStringLiteral("Куда/Scada/Settings/map.conf")).NeedsPermissions = true;
    add("unreadable_source_opcclient", kRemote, unreadable(QStringLiteral("Откуда/Scada/Settings/opcclient.conf")),
        false, QStringLiteral("Откуда/Scada/Settings/opcclient.conf")).NeedsPermissions = true;
    add("unreadable_source_virm2m", kLocal, unreadable(QStringLiteral("Откуда/Server/Settings/virm2m.conf")), false,
        QStringLiteral("Откуда/Server/Settings/virm2m.conf")).NeedsPermissions = true;
    add("unreadable_source_server_folder", kLocal, unreadable(QStringLiteral("Откуда/Server/Settings")), false,
        QStringLiteral("Откуда/Server/Settings/hwlayer.conf")).NeedsPermissions = true;
    const auto readOnly = [](const QString& relative) {
        return [relative](TSpoiled& s) {
            PreviousResult(s);
            QFile::setPermissions(s.Path(relative), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        };
    };
    add("undeletable_result_in_read_only_root", kRemote, readOnly(QString()), false, QStringLiteral("КудаНовые"))
        .NeedsPermissions = true;
    add("undeletable_result_files", kRemote, readOnly(QStringLiteral("КудаНовые/Scada/Settings")), false,
        QStringLiteral("КудаНовые/Scada/Settings/")).NeedsPermissions = true;
    add("read_only_source_folder", kRemote, [](TSpoiled& s) {
        QFile::setPermissions(s.Path(QStringLiteral("Откуда/Scada/Settings")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }, false, QStringLiteral("Откуда/Scada/Settings/opcclient.tmp")).NeedsPermissions = true;

    // Links inside the inputs that lead out of the root: read through, never written through.
    const auto link = [&](std::string name, const QString& example, TSpoil spoil, bool succeeds,
                          const QString& names = {}) -> TBadInput& {
        TBadInput& c = add(std::move(name), example, std::move(spoil), succeeds, names);
        c.NeedsLinks = true;
        return c;
    };
    link("source_map_links_out", kRemote, [](TSpoiled& s) { LinkOut(s, QStringLiteral("Откуда/Scada/Settings/map.conf")); }, true);
    link("dest_hwlayer_links_out", kLocal, [](TSpoiled& s) { LinkOut(s, QStringLiteral("Куда/Server/Settings/hwlayer.conf")); }, true);
    link("dest_folder_links_out", kRemote, [](TSpoiled& s) { LinkOut(s, QStringLiteral("Куда")); }, true);
    link("source_folder_links_out", kLocal, [](TSpoiled& s) { LinkOut(s, QStringLiteral("Откуда/Server/Settings")); },
         false, QStringLiteral("Откуда/Server/Settings"));
    link("dest_folder_links_out_into_empty_scada", kRemote, [](TSpoiled& s) { LinkOut(s, QStringLiteral("Куда")); },
         false, QStringLiteral("Куда")).Options = QStringList{QStringLiteral("--empty-destination")};
    link("working_copies_link_out", kLocal, [](TSpoiled& s) {
        for (const QString& copy : {QStringLiteral("Откуда/Scada/Settings/map.tmp"), QStringLiteral("Откуда/Scada/Settings/opcclient.tmp"),
                                    QStringLiteral("Откуда/Server/Settings/hwlayer.tmp"), QStringLiteral("Откуда/Server/Settings/virm2m.tmp"),
                                    QStringLiteral("Откуда/Server/Settings/iprslayer.tmp")}) {
            const QString target = s.Outside() + u'/' + QFileInfo(copy).fileName();
            WriteBytes(target, "kept outside");
            QFile::link(target, s.Path(copy));
        }
    }, true);
    link("result_links_out", kRemote, [](TSpoiled& s) {
        WriteBytes(s.Outside() + QStringLiteral("/result/Scada/Settings/map.conf"), "kept outside");
        QFile::link(s.Outside() + QStringLiteral("/result"), s.Path(QStringLiteral("КудаНовые")));
    }, true);
    link("dest_holds_a_link_to_the_root", kRemote, [](TSpoiled& s) {
        QFile::link(s.Root(), s.Path(QStringLiteral("Куда/Scada/Settings/root")));
        QFile::link(QStringLiteral("/"), s.Path(QStringLiteral("Куда/Server/Settings/everything")));
        QFile::link(s.Outside() + QStringLiteral("/nothing"), s.Path(QStringLiteral("Куда/dangling")));
    }, true).AlsoCheck = [](const TSpoiled& s, const TCliRun&) {
        EXPECT_FALSE(QFileInfo::exists(s.Path(QStringLiteral("КудаНовые/Scada/Settings/root"))));
        EXPECT_FALSE(QFileInfo::exists(s.Path(QStringLiteral("КудаНовые/Server/Settings/everything"))));
    };
    return cases;
}

class BadInputs : public testing::TestWithParam<TBadInput> {};

TEST_P(BadInputs, EndWithTheirStatusAndLeaveTheInputs) {
    const TBadInput& c = GetParam();
    const bool unprivileged = c.NeedsPermissions && !PermissionsAreEnforced();
    if (unprivileged && !WhyNoUnprivilegedRuns().isEmpty())
        GTEST_SKIP() << "the file system does not enforce permissions for this user, and no other can run the case: "
                     << WhyNoUnprivilegedRuns().toStdString();
    if (c.NeedsLinks && !HasRealLinks())
        GTEST_SKIP() << "no symbolic links here";
    TSpoiled spoiled(c.Example);
    c.Spoil(spoiled);
    const TInputs before = TInputs::Capture(spoiled.Root());
    const TTree outsideBefore = Capture(spoiled.Outside());

    QStringList args = c.Options;
    if (!c.Plan.isEmpty()) {
        const QString plan = spoiled.Outside() + QStringLiteral("/../plan.json");
        WriteBytes(plan, c.Plan);
        args << QStringLiteral("--plan") << plan;
    }
    args << spoiled.Root();
    if (unprivileged) {
        HandOverToUnprivileged(spoiled.Base());
        if (!UnprivilegedMayEnter(spoiled.Base()))
            GTEST_SKIP() << "no run as \"nobody\" here (the switch is refused, or it cannot reach "
                         << spoiled.Base().toStdString() << ")";
    }
    const TCliRun run = RunCli(args, 120000, unprivileged);

    TExpectations expect;
    expect.EmptyDestination = c.Options.contains(QStringLiteral("--empty-destination"));
    ExpectSoundRun(run, before, expect);
    SCOPED_TRACE(run.Describe());
    if (c.Succeeds) {
        EXPECT_EQ(run.ExitCode, 0);
    } else {
        EXPECT_EQ(run.ExitCode, 1);
        ASSERT_GE(run.Protocol.size(), 2);
        // A folder is named without its trailing separator.
        const QString named = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(spoiled.Path(c.Names))));
        EXPECT_TRUE(testing_support::ErrorLine(run.Protocol).contains(named))
            << "the error names " << c.Names.toStdString();
    }
    EXPECT_EQ(Capture(spoiled.Outside()), outsideBefore) << "nothing outside the root changes";
    if (c.AlsoCheck)
        c.AlsoCheck(spoiled, run);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BadInputs, testing::ValuesIn(Catalogue()),
                         [](const testing::TestParamInfo<TBadInput>& info) { return info.param.Name; });

}  // namespace
