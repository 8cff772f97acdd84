// Single steps of a merge on one map file, for bench/run:
//   luvert-map-bench rename MAP RENAMES     the map's renames in one pass, as a run makes them (ApplyMapChanges),
//                                           RENAMES: "old<TAB>new" per line, UTF-8
//   luvert-map-bench optimize MAP PREFIXES  OptimizeMap with these tag prefixes (one per line, UTF-8)
//   luvert-map-bench resave MAP             load and SaveToFile, nothing else
//   luvert-map-bench judge MAP PARSER       well-formedness of the map as the loader reads it (UTF-8),
//                                           judged by libxml2 (the program's check), expat, qt or none
// The map is changed in place. Prints what the step did on standard output.

#include "common/working_copies.h"
#include "documents/file_io.h"
#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/xml_check.h"
#include "map_merge/map_optimize.h"
#include "server_merge/rename_propagation.h"

#include <expat.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

QStringList ReadUtf8Lines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EMergeError(QStringLiteral("Не удаётся открыть файл %1").arg(fileName));
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).remove(u'\r');
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

int Usage() {
    std::fputs("usage: luvert-map-bench rename MAP RENAMES | optimize MAP PREFIXES | resave MAP | "
               "judge MAP libxml2|expat|qt|none\n", stderr);
    return 2;
}

// The candidates for judging well-formedness, each streamed over the same UTF-8 text.
bool JudgedWellFormed(const QByteArray& utf8, const QString& parser) {
    if (parser == u"none")  // the reading alone, to set the judges against
        return true;
    if (parser == u"libxml2")
        return !FindXmlFault(utf8);
    if (parser == u"expat") {
        XML_Parser expat = XML_ParserCreate("UTF-8");
        bool ok = true;
        constexpr qsizetype kPiece = qsizetype(1) << 20;
        for (qsizetype at = 0; ok && at < utf8.size(); at += kPiece)
            ok = XML_Parse(expat, utf8.constData() + at, int(qMin(kPiece, utf8.size() - at)), 0) == XML_STATUS_OK;
        ok = ok && XML_Parse(expat, nullptr, 0, 1) == XML_STATUS_OK;
        XML_ParserFree(expat);
        return ok;
    }
    if (parser == u"qt") {
        // Given as text: its declaration may name another encoding than the bytes have now.
        QXmlStreamReader reader(QString::fromUtf8(utf8));
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    }
    throw EMergeError(QStringLiteral("Неизвестный разборщик: ") + parser);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return Usage();
    const QString& step = args[0];
    const QString& map = args[1];
    int lines = 0;
    const TLogProc log = [&lines](const QString&) { ++lines; };
    try {
        if (step == u"rename" && args.size() == 3) {
            TDeviceRenames renames;
            for (const QString& line : ReadUtf8Lines(args[2])) {
                const QStringList parts = line.split(u'\t');
                if (parts.size() != 2)
                    throw EMergeError(QStringLiteral("Неверная строка переименования: ") + line);
                TDeviceRename rename;
                rename.From = parts[0];
                rename.To = parts[1];
                renames << rename;
            }
            TSettingsText text = TSettingsText::Read(map);
            ApplyMapChanges(map, renames, log, text);
            std::printf("renames: %lld\n", static_cast<long long>(renames.size()));
        } else if (step == u"optimize" && args.size() == 3) {
            const QStringList prefixes = ReadUtf8Lines(args[2]);
            TSettingsText text = ReadCheckedSettingsText(map, TSettingsKind::Map);
            const TMapIndex index = TMapIndex::Of(std::string_view(text.Utf8.constData(), size_t(text.Utf8.size())));
            OptimizeMap(map, prefixes, log, text, index);
            std::printf("prefixes: %lld, views removed: %d\n", static_cast<long long>(prefixes.size()), lines);
        } else if (step == u"judge" && args.size() == 3) {
            const bool ok = JudgedWellFormed(ReadFileUtf8(map, nullptr), args[2]);
            std::printf("%s: %s\n", qPrintable(args[2]), ok ? "well-formed" : "NOT well-formed");
            if (!ok)
                return 1;
        } else if (step == u"resave" && args.size() == 2) {
            LoadMapDocument(map).OwnerDocument()->SaveToFile(map);
            std::printf("saved\n");
        } else {
            return Usage();
        }
    } catch (const EMergeError& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}
