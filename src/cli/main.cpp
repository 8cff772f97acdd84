// The batch program: the same merge as the desktop program, every answer from a plan file.

#include "common/allocator.h"
#include "record/plan_file.h"
#include "cli/console_device.h"
#include "cli/plan_ui.h"
#include "common/settings_root.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"
#include "record/report.h"
#include "record/run_record.h"
#include "run/reference_check.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <QStringList>
#include <QTextStream>

namespace {

const char* const kUsage =
    "Использование: luvert-merge-cli [--empty-destination] [--no-optimize] [--plan ФАЙЛ]\n"
    "                                [--report ФАЙЛ] [--save-plan ФАЙЛ] КОРЕНЬ\n"
    "       luvert-merge-cli --check ПАПКА\n"
    "  КОРЕНЬ                папка с настройками, в которой лежат Куда и Откуда\n"
    "  --empty-destination   перенести настройки в пустую SCADA\n"
    "  --no-optimize         не оптимизировать карту [ОТКУДА] перед добавлением\n"
    "  --plan ФАЙЛ           ответы на вопросы и диалоги (JSON)\n"
    "  --report ФАЙЛ         записать отчёт о запуске (JSON), каким бы ни был исход\n"
    "  --save-plan ФАЙЛ      записать план с ответами этого запуска\n"
    "  --check ПАПКА         проверить ссылки одного АРМ (папка с Scada/Settings и Server/Settings):\n"
    "                        статус 0 - замечаний нет, 1 - есть, 2 - папку не прочитать\n"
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

// --check: the findings of one workstation's cross-references, one line each under a heading per
// kind, on standard output.
int CheckWorkstation(QTextStream& out, QTextStream& err, const QString& folder) {
    const QString shown = ShownPath(folder);
    TReferenceFindings findings;
    try {
        // The subfolders are appended without a separator, so folder must already end in one, or
        // be empty for the current folder.
        findings = CheckReferences(folder + QStringLiteral("Scada/Settings/"), folder + QStringLiteral("Server/Settings/"));
    } catch (const EMergeError& e) {
        // Nothing has gone to standard output yet, so an unreadable folder leaves no half-written
        // list there.
        err << QStringLiteral("Настройки %1 не прочитаны: ").arg(shown) << e.Message() << '\n';
        return 2;
    }
    out << QStringLiteral("Проверка ссылок: ") << shown << '\n';
    QString kind;
    // A heading is printed when the kind differs from the previous finding's, so findings of one
    // kind must stand together: kinds A, A, B give two headings, while A, B, A would give three.
    for (const TReferenceFinding& f : std::as_const(findings)) {
        if (f.Kind != kind)
            out << ReferenceKindHeading(kind = f.Kind) << QStringLiteral(":\n");
        out << QStringLiteral("Внимание: ") << f.Text << '\n';
    }
    out << (findings.isEmpty() ? QStringLiteral("Замечаний нет") : QStringLiteral("Замечаний: %1").arg(findings.size()))
        << '\n';
    return findings.isEmpty() ? 0 : 1;
}

// Puts back the dashes that the parser strips from an unknown name: "x" becomes "-x" and "plam"
// becomes "--plam".
QString OptionText(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Comes before the application object, so that the buffers allocated from here on already
    // follow the setting.
    KeepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(LUVERT_VERSION));
    // The devices are declared before the streams that write to them. Locals are destroyed in
    // reverse order, so each stream flushes its remaining text while its device still exists; the
    // --help and --version exits rely on this, as they do not flush by themselves.
    TConsoleDevice standardOutput(stdout);
    TConsoleDevice standardError(stderr);
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);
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
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("file"));
    const QCommandLineOption savePlan(QStringLiteral("save-plan"), QString(), QStringLiteral("file"));
    const QCommandLineOption check(QStringLiteral("check"), QString(), QStringLiteral("folder"));
    parser.addOptions({help, version, emptyDestination, noOptimize, plan, report, savePlan, check});
    parser.addPositionalArgument(QStringLiteral("root"), QString());
    // parse() reports failure to the caller, whereas process() would print its own message and
    // exit. That keeps the wording and status 2 in Usage.
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return Usage(err, QStringLiteral("Неизвестный параметр: ") + OptionText(unknown.first()));
        // With no unknown option, the usual cause is an option that lacks its value at the end of
        // the line, so the last argument tells which message fits. Other cases fall through to the
        // parser's own text.
        const QString last = app.arguments().constLast();
        if (last == u"--plan")
            return Usage(err, QStringLiteral("После --plan нужен файл плана"));
        if (last == u"--check")
            return Usage(err, QStringLiteral("После --check нужна папка АРМ"));
        if (last == u"--report" || last == u"--save-plan")
            return Usage(err, QStringLiteral("После %1 нужно имя файла").arg(last));
        return Usage(err, parser.errorText());
    }
    // Answered before the root is looked for, so --help works alone. The usage goes to standard
    // output with status 0 here, but to standard error with status 2 when Usage prints it.
    if (parser.isSet(help)) {
        out << QString::fromUtf8(kUsage);
        return 0;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("luvert-merge-cli ") << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // The folder is the value of --check itself, so any positional argument is one too many. This
    // branch returns before the merge options are read: a --plan or --report beside --check has no
    // effect.
    if (parser.isSet(check)) {
        if (!positional.isEmpty())
            return Usage(err, QStringLiteral("Лишний параметр: ") + positional[0]);
        const int status = CheckWorkstation(out, err, FixRoot(parser.value(check)));
        out.flush();
        err.flush();
        return status;
    }
    // Exactly one root is accepted. With two or more, the message names the second, the first that
    // is surplus.
    if (positional.isEmpty())
        return Usage(err, QStringLiteral("Не указана папка с настройками"));
    if (positional.size() > 1)
        return Usage(err, QStringLiteral("Лишний параметр: ") + positional[1]);

    const QString root = FixRoot(positional[0]);
    const QString program = QStringLiteral("luvert-merge-cli ") + QCoreApplication::applicationVersion();
    const QString reportFile = parser.value(report);
    // The report and the plan are written whatever the outcome; a file that cannot be written is
    // said on standard error and turns a success into status 1.
    const auto writeOut = [&](const TRunRecord& record, int status) {
        // A failed write must not escape main as an exception, nor hide a worse result. The larger
        // status wins: 0 becomes 1, while the 2 of a refused plan stays 2.
        try {
            if (!reportFile.isEmpty())
                SaveReport(record, program, reportFile);
        } catch (const EMergeError& e) {
            err << QStringLiteral("Отчёт не записан: ") << e.Message() << '\n';
            status = std::max(status, 1);
        }
        return status;
    };

    // Without --plan this stays default-constructed, and the run is answered from the defaults of
    // TPlan.
    TPlan answers;
    const QString planFile = parser.value(plan);
    if (!planFile.isEmpty()) {
        try {
            answers = LoadPlanFile(planFile);
        } catch (const EMergeError& e) {
            const QString reason = QStringLiteral("Ошибка в файле плана %1: %2").arg(planFile, e.Message());
            err << reason << '\n';
            err.flush();
            // No run takes place, so the record is filled by hand to let --report still describe
            // the refusal. The options come from the command line alone, since the plan that could
            // have added to them was not loaded. No plan is saved on this path.
            TRunRecord refused;
            refused.Root = root;
            refused.EmptyDestination = parser.isSet(emptyDestination);
            refused.OptimizeMap = !parser.isSet(noOptimize);
            refused.Outcome = QStringLiteral("refused plan");
            refused.Error = reason;
            return writeOut(refused, 2);
        }
    }

    // The protocol goes to standard output and the messages to standard error. The ui copies the
    // answers but holds the streams by reference, so they must outlive it.
    TPlanUi ui(answers, out, err);
    TRecordedRun run(ui);
    // The plan's options add to the command line's: either one can tick or clear a box.
    TMergeOptions options;
    // Neither source can undo the other. An empty destination needs one of the two to ask for it;
    // optimizing needs both to allow it, so --no-optimize wins over a plan that has it on, and a
    // plan that has it off wins without the flag.
    options.EmptyDestination = parser.isSet(emptyDestination) || answers.EmptyDestination;
    options.OptimizeMap = !parser.isSet(noOptimize) && answers.OptimizeMap;
    options.EmptyMapID = answers.EmptyMapID.value_or(QString());
    int status = run.Run(root, options) ? 0 : 1;
    out.flush();
    // Read after Run has finished, whether it succeeded or not; both the saved plan and the report
    // are made from this record.
    const TRunRecord& record = *run.Record();
    // Saved after a failed run as well. An error here is caught on the spot, so the report below
    // is still attempted, and the status becomes at least 1.
    if (const QString planOut = parser.value(savePlan); !planOut.isEmpty()) {
        try {
            SavePlanFile(PlanFromRecord(record), planOut);
        } catch (const EMergeError& e) {
            err << QStringLiteral("План не записан: ") << e.Message() << '\n';
            status = std::max(status, 1);
        }
    }
    status = writeOut(record, status);
    // Flushed after writeOut, which may have added its own message to the stream.
    err.flush();
    return status;
}
