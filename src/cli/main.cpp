// The batch program: the same merge as the desktop program, every answer from a plan file.

#include "cli/plan_file.h"
#include "cli/plan_ui.h"
#include "documents/merge_error.h"
#include "run/merge_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

const char* const kUsage =
    "Использование: luvert-merge-cli [--empty-destination] [--no-optimize] [--plan ФАЙЛ] КОРЕНЬ\n"
    "  КОРЕНЬ                папка с настройками, в которой лежат Куда и Откуда\n"
    "  --empty-destination   перенести настройки в пустую SCADA\n"
    "  --no-optimize         не оптимизировать карту [ОТКУДА] перед добавлением\n"
    "  --plan ФАЙЛ           ответы на вопросы и диалоги (JSON)\n"
    "  --help                эта справка\n"
    "  --version             версия программы\n";

// Wrong arguments: the reason and the usage on standard error, status 2, nothing runs.
int Usage(QTextStream& err, const QString& reason) {
    if (!reason.isEmpty())
        err << reason << '\n';
    err << QString::fromUtf8(kUsage);
    err.flush();
    return 2;
}

QString OptionText(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(LUVERT_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    QCommandLineParser parser;
    // The texts are our own, in Russian: the parser's built-in help and version options would
    // print Qt's English ones.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption emptyDestination(QStringLiteral("empty-destination"), QString());
    const QCommandLineOption noOptimize(QStringLiteral("no-optimize"), QString());
    const QCommandLineOption plan(QStringLiteral("plan"), QString(), QStringLiteral("file"));
    parser.addOptions({help, version, emptyDestination, noOptimize, plan});
    parser.addPositionalArgument(QStringLiteral("root"), QString());
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return Usage(err, QStringLiteral("Неизвестный параметр: ") + OptionText(unknown.first()));
        if (app.arguments().constLast() == u"--plan")
            return Usage(err, QStringLiteral("После --plan нужен файл плана"));
        return Usage(err, parser.errorText());
    }
    if (parser.isSet(help)) {
        out << QString::fromUtf8(kUsage);
        return 0;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("luvert-merge-cli ") << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return Usage(err, QStringLiteral("Не указана папка с настройками"));
    if (positional.size() > 1)
        return Usage(err, QStringLiteral("Лишний параметр: ") + positional[1]);

    TPlan answers;
    const QString planFile = parser.value(plan);
    if (!planFile.isEmpty()) {
        try {
            answers = LoadPlanFile(planFile);
        } catch (const EMergeError& e) {
            err << QStringLiteral("Ошибка в файле плана %1: %2").arg(planFile, e.Message()) << '\n';
            return 2;
        }
    }

    TPlanUi ui(answers, out, err);
    TMergeRun run(ui);
    run.chkEmptyLocal = parser.isSet(emptyDestination);
    run.chkOptimizeRemoteMap = !parser.isSet(noOptimize);
    return run.btnCheckClick(FixRoot(positional[0])) ? 0 : 1;
}
