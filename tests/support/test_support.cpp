#include "test_support.h"

#include "common/workspace.h"
#include "documents/line_breaks.h"
#include "documents/map.h"
#include "documents/text_encoding.h"
#include "documents/text_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <gtest/gtest.h>

namespace testing_support {

namespace {
#ifdef Q_OS_WIN
// Wine's own export, which Windows does not have.
bool HasWineExport() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel && GetProcAddress(kernel, "wine_get_unix_file_name") != nullptr;
}
#endif
}  // namespace

bool UnderWine() {
#ifdef Q_OS_WIN
    return HasWineExport();
#else
    return false;
#endif
}

// The status does not fit a signed int, so it is cast to the negative value QProcess reports. Any
// output proves that the program did run. Elsewhere than on Windows the answer is false, so
// RunProgram makes a single attempt.
bool NeverRan(const TProgramRun& Run) {
#ifdef Q_OS_WIN
    constexpr int kDllInitFailed = static_cast<int>(0xC0000142u);
    return Run.Crashed && Run.ExitCode == kDllInitFailed && Run.Out.isEmpty() && Run.Err.isEmpty();
#else
    Q_UNUSED(Run);
    return false;
#endif
}

// TimeoutMs covers the program's run alone; the start and the wait after a kill have 30 seconds
// each. If the start fails, ExitCode keeps its default of -1.
TProgramRun FinishProgram(QProcess& Process, int TimeoutMs) {
    TProgramRun run;
    if (!Process.waitForStarted(30000)) {
        run.Err = Process.errorString().toUtf8();
        return run;
    }
    run.Started = true;
    run.Finished = Process.waitForFinished(TimeoutMs);
    if (!run.Finished) {
        Process.kill();
        Process.waitForFinished(30000);
    }
    // A killed process also ends with CrashExit, so Crashed is set only for one that ended by
    // itself; a timeout shows as Finished being false.
    run.Crashed = run.Finished && Process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = Process.exitCode();
    // Read after a kill too, so a hung program's output up to that point is kept.
    run.Out = Process.readAllStandardOutput();
    run.Err = Process.readAllStandardError();
    return run;
}

// Only a run that NeverRan recognises is repeated; a timeout, a crash of another kind or a failed
// start is returned at once. After the last attempt its result is returned as it is.
TProgramRun RunProgram(const QString& Program, const QStringList& Args, int TimeoutMs, const QString& WorkingDir) {
    TProgramRun run;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (attempt > 0)
            std::fprintf(stderr, "%s did not start (status 0xC0000142): started again\n", qPrintable(Program));
        QProcess process;
        if (!WorkingDir.isEmpty())
            process.setWorkingDirectory(WorkingDir);
        process.start(Program, Args);
        run = FinishProgram(process, TimeoutMs);
        if (!NeverRan(run))
            break;
    }
    return run;
}


void WriteEmptySettingsFile(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // Any name but these four gets the OPC template, opcclient.conf among them.
    const QString alias = name == u"hwlayer.conf"     ? QStringLiteral("HWL")
                          : name == u"virm2m.conf"    ? QStringLiteral("VIRM")
                          : name == u"iprslayer.conf" ? QStringLiteral("IPRS")
                          : name == u"map.conf"       ? QStringLiteral("MAP")
                                                      : QStringLiteral("OPC");
    QFile file(QStringLiteral(":/templates/") + alias);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no template for " + name.toStdString());
    WriteBytes(fileName, file.readAll());
}

void WriteEmptyInputs(const QString& root, bool destIprs, bool sourceIprs) {
    const TWorkspace files(root);
    // Only the iprslayer file depends on the flags: with destIprs false and sourceIprs true it is
    // written for the source side alone.
    for (const TSide side : {TSide::Destination, TSide::Source})
        for (const TSettingsKind kind : TWorkspace::AllKinds())
            if (kind != TSettingsKind::IprsLayer || (side == TSide::Destination ? destIprs : sourceIprs))
                WriteEmptySettingsFile(files.Input(side, kind));
}

QStringList MapViewIds(const QString& fileName) {
    QStringList ids;
    // A std::function, because the lambda calls itself through the captured name. The outermost
    // view's id comes first.
    const std::function<void(const map::TXMLContainerType&)> walk = [&](const map::TXMLContainerType& view) {
        ids << view.id();
        const map::TXMLContainerTypeList subs = view.Container();
        for (int i = 0; i < subs.Count(); ++i)
            walk(subs.Container(i));
    };
    walk(LoadMapDocument(fileName).Container());
    return ids;
}

void WriteLines(const QString& fileName, const QStringList& lines, TTextFormat format) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    WriteBytes(fileName, EncodeText(JoinLines(lines), format, fileName));
}

QStringList ReadLines(const QString& fileName) {
    return TTextFile::Load(fileName).Lines;
}

// An unreadable file gives empty bytes, the same as an empty file, but the test is marked as
// failed.
QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << fileName.toStdString();
        return {};
    }
    return file.readAll();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << fileName.toStdString();
        return;
    }
    file.write(bytes);
}

// Keys are relative to the folder, so snapshots of two different folders can be compared directly.
// Empty folders leave no entry.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), ReadBytes(path));
    }
    return files;
}

// QFile::copy does not overwrite, so a file already present in the target keeps its content.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + base.relativeFilePath(path);
        if (QFileInfo(path).isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// The kind of question is ignored: answers must be scripted in the order in which the questions
// come.
bool TFakeUi::Confirm(TQuestion, const QString&, const QString& text, TDialogIcon) {
    Messages << text;
    if (Answers.isEmpty())
        return false;
    return Answers.takeFirst();
}

// An empty InputAnswer means the default, so an empty reply can only be scripted through
// InputAnswers.
QString TFakeUi::InputText(const QString& caption, const QString&, const QString& defaultText) {
    Messages << caption;
    if (!InputAnswers.isEmpty())
        return InputAnswers.takeFirst();
    return InputAnswer.isEmpty() ? defaultText : InputAnswer;
}

bool TFakeUi::SelectOpcServers(QList<TOpcServerRow>& rows) {
    ++OpcDialogShown;
    return OnOpcServers(rows);
}

bool TFakeUi::EditControllerSelection(TControllerChoice& choice) {
    ++ControllerDialogShown;
    return OnControllers(choice);
}

// OnMapView runs first and may change the choice; glue then gets the changed one. If OnMapView
// declines, glue is not called at all. An error from glue is recorded like a message box and
// counts as an abort.
bool TFakeUi::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                            const std::function<QString(const TMapViewChoice&)>& glue,
                            const std::function<TViewDrawing(int)>&) {
    ++MapDialogShown;
    if (!OnMapView(entries, choice))
        return false;
    const QString error = glue(choice);
    if (!error.isEmpty()) {
        Messages << error;
        return false;
    }
    return true;
}

TTempRoot::TTempRoot() {
    EXPECT_TRUE(FDir.isValid());
}

QString TTempRoot::Root() const {
    return QDir::toNativeSeparators(FDir.path()) + QDir::separator();
}

// Copies the content of the example folder straight into the root, without a subfolder of its
// name.
void TTempRoot::CopyExample(const QString& name) {
    CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR) + u'/' + name, FDir.path());
}

// Searches from the end, so with several error lines the latest is returned.
QString ErrorLine(const QStringList& protocol) {
    for (qsizetype i = protocol.size() - 1; i >= 0; --i)
        if (protocol[i].startsWith(QStringLiteral("Ошибка")))
            return protocol[i];
    return QString();
}

}  // namespace testing_support
