// The batch program on random settings roots: the sample roots with elements dropped and
// duplicated, random names with the characters XML escapes, random encodings and line breaks,
// damaged bytes, missing files, random options and random plans. Every run must end by itself, with
// the status its protocol announces, a result that loads when it succeeds, and the inputs left.
//
// LUVERT_RANDOM_RUNS sets the number of runs (a few dozen by default), LUVERT_RANDOM_SEED the first
// seed; a failure names the seed of its run, which LUVERT_RANDOM_SEED with LUVERT_RANDOM_RUNS=1 repeats.

#include "documents/line_breaks.h"
#include "documents/text_encoding.h"
#include "reliability_support.h"

#include "record/plan_file.h"
#include "documents/merge_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace reliability;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Seeded choices, and names as people and damaged files make them.
class TRandomNames : public TRandom {
public:
    using TRandom::TRandom;
    // Names as people and damaged files make them: Cyrillic, digits, the markup characters, the
    // separators of tag names, blanks.
    QString Name() {
        static const QString alphabet = QStringLiteral("АБВЖЦТПабвжя019-_ .&<>\"']{}[:;/\\#%");
        QString name;
        for (int i = 1 + Below(12); i > 0; --i)
            name += alphabet[Below(int(alphabet.size()))];
        return name;
    }
};

QString Escaped(const QString& s) {
    QString out = s;
    return out.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"));
}

QStringList SettingsFiles(const QString& root) {
    QStringList files;
    for (const QString& side : {QStringLiteral("Куда"), QStringLiteral("Откуда")})
        for (const char* name : kSettingsFiles)
            files << root + side + u'/' + SettingsFolderOf(QLatin1StringView(name)) + QStringLiteral("/Settings/") +
                         QLatin1StringView(name);
    return files;
}

// The element that starts on line Start, in the product's layout (one element per line, a tab per
// level): its lines up to its end tag at the same indentation.
qsizetype ElementEnd(const QStringList& lines, qsizetype start) {
    const QString& line = lines[start];
    const QString trimmed = line.trimmed();
    if (trimmed.endsWith(QStringLiteral("/>")) || trimmed.contains(QStringLiteral("</")))
        return start;
    const QString close = line.left(line.indexOf(u'<')) + QStringLiteral("</");
    for (qsizetype i = start + 1; i < lines.size(); ++i)
        if (lines[i].startsWith(close))
            return i;
    return start;
}

// One change to one file of the root; returns what it did.
QString Mutate(TRandomNames& random, const QString& root) {
    const QStringList files = SettingsFiles(root);
    const QString file = random.Pick(files);
    const QString name = QDir(root).relativeFilePath(file);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("nothing (") + name + QStringLiteral(" is gone)");
    const QByteArray bytes = ReadBytes(file);
    TTextFormat format;
    QString text;
    try {
        text = DecodeText(bytes, &format, file);
    } catch (const EMergeError&) {
        return QStringLiteral("nothing (") + name + QStringLiteral(" does not decode)");
    }
    QStringList lines = SplitLines(text);
    const auto write = [&](const QString& newText, const TTextFormat& newFormat) {
        try {
            WriteBytes(file, EncodeText(newText, newFormat, file));
        } catch (const EMergeError&) {
            WriteBytes(file, EncodeText(newText, {TEncoding::Utf8, true}, file));
        }
    };
    const qsizetype line = lines.isEmpty() ? 0 : random.Below(int(lines.size()));
    switch (random.Below(10)) {
    case 0:
    case 1: {  // drop an element
        if (lines.isEmpty() || !lines[line].trimmed().startsWith(u'<') || lines[line].trimmed().startsWith(QStringLiteral("</")))
            return QStringLiteral("nothing (no element on the line)");
        const qsizetype end = ElementEnd(lines, line);
        lines.remove(line, end - line + 1);
        write(JoinLines(lines), format);
        return QStringLiteral("dropped lines %1-%2 of %3").arg(line).arg(end).arg(name);
    }
    case 2:
    case 3: {  // duplicate an element
        if (lines.isEmpty() || !lines[line].trimmed().startsWith(u'<') || lines[line].trimmed().startsWith(QStringLiteral("</")) ||
            line == 0)
            return QStringLiteral("nothing (no element on the line)");
        const qsizetype end = ElementEnd(lines, line);
        const QStringList element = lines.mid(line, end - line + 1);
        for (qsizetype i = 0; i < element.size(); ++i)
            lines.insert(end + 1 + i, element[i]);
        write(JoinLines(lines), format);
        return QStringLiteral("duplicated lines %1-%2 of %3").arg(line).arg(end).arg(name);
    }
    case 4:
    case 5: {  // a random name for a name, a host, a title or a tag
        static const QRegularExpression value(QStringLiteral("(Tag|Name|title|host|id|ID)=\"([^\"]*)\"|<(Name|Tag|IP)>([^<]*)<"));
        QList<QRegularExpressionMatch> matches;
        for (auto it = value.globalMatch(text); it.hasNext();)
            matches << it.next();
        if (matches.isEmpty())
            return QStringLiteral("nothing (no name in ") + name + u')';
        const QRegularExpressionMatch m = random.Pick(matches);
        const int group = m.capturedStart(2) >= 0 ? 2 : 4;
        const QString old = m.captured(group);
        const QString fresh = random.Chance(50) ? old + random.Name() : random.Name();
        // Everywhere in the file, or in one place only.
        if (random.Chance(50) && !old.isEmpty())
            text.replace(old, Escaped(fresh));
        else
            text.replace(m.capturedStart(group), m.capturedLength(group), Escaped(fresh));
        write(text, format);
        return QStringLiteral("renamed «%1» to «%2» in %3").arg(old, fresh, name);
    }
    case 6: {  // another encoding
        static const TTextFormat formats[] = {{TEncoding::Utf8, false}, {TEncoding::Utf8, true}, {TEncoding::Utf16LE, true},
                                              {TEncoding::Utf16BE, true}, {TEncoding::Utf16LE, false}, {TEncoding::Windows1251, false}};
        const TTextFormat to = formats[random.Below(6)];
        write(text, to);
        return QStringLiteral("encoding %1%2 for %3").arg(int(to.Encoding)).arg(to.Bom ? QStringLiteral(" with mark") : QString(), name);
    }
    case 7: {  // other line breaks
        const QString lineBreak = random.Chance(50) ? QStringLiteral("\n") : QStringLiteral("\r");
        write(lines.join(lineBreak), format);
        return QStringLiteral("line breaks %1 in %2").arg(lineBreak == u"\n" ? QStringLiteral("LF") : QStringLiteral("CR"), name);
    }
    case 8: {  // damaged bytes
        QByteArray damaged = bytes;
        if (damaged.isEmpty())
            return QStringLiteral("nothing (empty)");
        switch (random.Below(3)) {
        case 0: damaged.truncate(random.Below(int(damaged.size()))); break;
        case 1:
            for (int i = 0; i < 4; ++i)
                damaged[random.Below(int(damaged.size()))] = char(random.Below(256));
            break;
        default: {
            // One draw a statement: the order of arguments differs between compilers, and a seed
            // must repeat its run in every build.
            const int at = random.Below(int(damaged.size()));
            const int count = 1 + random.Below(8);
            damaged.insert(at, QByteArray(count, char(random.Below(256))));
        }
        }
        WriteBytes(file, damaged);
        return QStringLiteral("damaged bytes of ") + name;
    }
    default: {  // a file gone or empty
        if (random.Chance(50)) {
            QFile::remove(file);
            return QStringLiteral("removed ") + name;
        }
        WriteBytes(file, {});
        return QStringLiteral("emptied ") + name;
    }
    }
}

QStringList Values(const QString& root, const QString& relative, const QString& pattern) {
    QStringList values;
    const QString file = root + relative;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    try {
        TTextFormat format;
        const QString text = DecodeText(f.readAll(), &format, file);
        const QRegularExpression re(pattern);
        for (auto it = re.globalMatch(text); it.hasNext();)
            values << it.next().captured(1);
    } catch (const EMergeError&) {
    }
    return values;
}

// A plan made of what the root holds and of random text; now and then a plan the program refuses.
QByteArray RandomPlan(TRandomNames& random, const QString& root) {
    const QStringList hosts = Values(root, QStringLiteral("Откуда/Scada/Settings/opcclient.conf"), QStringLiteral("host=\"([^\"]*)\""));
    const QStringList devices = Values(root, QStringLiteral("Откуда/Server/Settings/hwlayer.conf"), QStringLiteral("Tag=\"([^\"]*)\"")) +
                                Values(root, QStringLiteral("Откуда/Server/Settings/iprslayer.conf"), QStringLiteral("Name=\"([^\"]*)\""));
    const QStringList titles = Values(root, QStringLiteral("Куда/Scada/Settings/map.conf"), QStringLiteral("title=\"([^\"]*)\""));
    const QStringList ids = Values(root, QStringLiteral("Куда/Scada/Settings/map.conf"), QStringLiteral("<Container id=\"([^\"]*)\""));
    const auto some = [&random](const QStringList& list) { return list.isEmpty() || random.Chance(15) ? random.Name() : random.Pick(list); };

    QJsonObject plan;
    if (random.Chance(50))
        plan.insert(QStringLiteral("continueWithoutConcentrators"), random.Chance(50));
    if (random.Chance(40))
        plan.insert(QStringLiteral("ownServerHosts"), QJsonArray{some(hosts)});
    if (random.Chance(50)) {
        QJsonObject servers;
        for (int i = random.Below(3); i >= 0; --i) {
            const QString host = some(hosts);
            servers.insert(host, random.Chance(60));
        }
        plan.insert(QStringLiteral("opcServers"), servers);
    }
    if (random.Chance(60)) {
        QJsonObject chosen;
        for (int i = random.Below(4); i >= 0; --i) {
            QJsonObject device;
            if (random.Chance(60))
                device.insert(QStringLiteral("transfer"), random.Chance(60));
            if (random.Chance(50))
                device.insert(QStringLiteral("name"), random.Chance(20) ? some(devices) : random.Name());
            chosen.insert(some(devices), device);
        }
        plan.insert(QStringLiteral("devices"), chosen);
    }
    if (random.Chance(30))
        plan.insert(QStringLiteral("controllerAddress"), random.Name());
    if (random.Chance(50)) {
        if (random.Chance(50) || titles.isEmpty())
            plan.insert(QStringLiteral("mapView"), QJsonObject{{QStringLiteral("id"), some(ids)}});
        else
            plan.insert(QStringLiteral("mapView"), titles.first() + (random.Chance(70) ? QStringLiteral(" : ") + some(titles) : QString()));
    }
    if (random.Chance(40))
        plan.insert(QStringLiteral("addSubView"), random.Chance(50));
    if (random.Chance(8))
        plan.insert(random.Chance(50) ? QStringLiteral("addSubView") : random.Name(), 1);  // refused
    QByteArray json = QJsonDocument(plan).toJson(QJsonDocument::Compact);
    if (random.Chance(3))
        json.chop(1 + random.Below(int(json.size())));  // not JSON
    return json;
}

bool PlanIsRefused(const QByteArray& json) {
    try {
        ParsePlan(json);
        return false;
    } catch (const EMergeError&) {
        return true;
    }
}

TEST(RandomRoots, NeverCrashHangBreakAResultOrChangeAnInput) {
    const int runs = Setting("LUVERT_RANDOM_RUNS", 40);
    const int firstSeed = Setting("LUVERT_RANDOM_SEED", 1);
    int succeeded = 0, failed = 0, refused = 0;
    for (int run = 0; run < runs; ++run) {
        const int seed = firstSeed + run;
        TRandomNames random{quint32(seed)};
        QTemporaryDir dir;
        const QString root = QDir::toNativeSeparators(dir.path()) + QDir::separator();
        testing_support::CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR "/") +
                                        (random.Chance(50) ? QStringLiteral("Настройки") : QStringLiteral("НастройкиЛокальный")),
                                    dir.path());
        QStringList story;
        for (int i = random.Below(4); i >= 0; --i)
            story << Mutate(random, root);

        QStringList args;
        TExpectations expect;
        if (random.Chance(15)) {
            args << QStringLiteral("--empty-destination");
            expect.EmptyDestination = true;
        }
        if (random.Chance(30))
            args << QStringLiteral("--no-optimize");
        if (random.Chance(70)) {
            const QByteArray plan = RandomPlan(random, root);
            const QString planFile = dir.path() + QStringLiteral("/plan.json");
            WriteBytes(planFile, plan);
            args << QStringLiteral("--plan") << planFile;
            expect.PlanRefused = PlanIsRefused(plan);
            story << QStringLiteral("plan ") + QString::fromUtf8(plan);
        }
        args << root;
        story << QStringLiteral("options ") + args.mid(0, args.size() - 1).join(u' ');

        const TInputs before = TInputs::Capture(root);
        const TCliRun result = RunCli(args, 60000);
        SCOPED_TRACE(QStringLiteral("seed %1:\n  %2").arg(seed).arg(story.join(QStringLiteral("\n  "))).toStdString());
        ExpectSoundRun(result, before, expect);
        if (testing::Test::HasFailure())
            break;  // the seed above repeats it
        (expect.PlanRefused ? refused : result.ExitCode == 0 ? succeeded : failed)++;
    }
    std::printf("%d random roots: %d merged, %d ended with an error, %d plans refused\n", runs, succeeded, failed, refused);
}

}  // namespace
