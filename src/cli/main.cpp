// The batch program: the same merge as the desktop program, every answer from a plan file.

#include "merge_error.h"
#include "merge_run.h"
#include "plan_file.h"
#include "plan_ui.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kUsage =
    "Использование: luvert-merge-cli [--empty-destination] [--no-optimize] [--plan ФАЙЛ] КОРЕНЬ\n"
    "  КОРЕНЬ                папка с настройками, в которой лежат Куда и Откуда\n"
    "  --empty-destination   перенести настройки в пустую SCADA\n"
    "  --no-optimize         не оптимизировать карту [ОТКУДА] перед добавлением\n"
    "  --plan ФАЙЛ           ответы на вопросы и диалоги (JSON)\n";

int Usage(QTextStream& err, const QString& reason) {
    if (!reason.isEmpty())
        err << reason << '\n';
    err << QString::fromUtf8(kUsage);
    err.flush();
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    bool emptyDestination = false;
    bool optimize = true;
    QString planFile;
    QString root;
    bool haveRoot = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--help" || arg == u"-h") {
            out << QString::fromUtf8(kUsage);
            return 0;
        } else if (arg == u"--empty-destination") {
            emptyDestination = true;
        } else if (arg == u"--no-optimize") {
            optimize = false;
        } else if (arg == u"--plan") {
            if (++i >= args.size())
                return Usage(err, QStringLiteral("После --plan нужен файл плана"));
            planFile = args[i];
        } else if (arg.startsWith(u"--")) {
            return Usage(err, QStringLiteral("Неизвестный параметр: ") + arg);
        } else if (haveRoot) {
            return Usage(err, QStringLiteral("Лишний параметр: ") + arg);
        } else {
            root = arg;
            haveRoot = true;
        }
    }
    if (!haveRoot)
        return Usage(err, QStringLiteral("Не указана папка с настройками"));

    TPlan plan;
    if (!planFile.isEmpty()) {
        try {
            plan = LoadPlanFile(planFile);
        } catch (const EMergeError& e) {
            err << QStringLiteral("Ошибка в файле плана %1: %2").arg(planFile, e.Message()) << '\n';
            return 2;
        }
    }

    TPlanUi ui(plan, out, err);
    TMergeRun run(ui);
    run.chkEmptyLocal = emptyDestination;
    run.chkOptimizeRemoteMap = optimize;
    return run.btnCheckClick(FixRoot(root)) ? 0 : 1;
}
