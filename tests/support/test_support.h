#pragma once

#include "common/run_ui.h"
#include "documents/text_encoding.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QProcess;

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (const QString& s : list)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " ]";
}

namespace testing_support {

// Writes lines the way the product writes settings files: UTF-16 LE with a mark, CR LF.
void WriteLines(const QString& fileName, const QStringList& lines, TTextFormat format = kTemplateFormat);
// Reads a text file as lines (any encoding the product reads).
QStringList ReadLines(const QString& fileName);

// The line of a finished run's protocol that names its error: the last one beginning "Ошибка"
// (what the run left behind follows it); empty when there is none.
QString ErrorLine(const QStringList& protocol);
QByteArray ReadBytes(const QString& fileName);
void WriteBytes(const QString& fileName, const QByteArray& bytes);

// The program's empty settings file for that file name (hwlayer.conf, map.conf, ...): a valid
// stand-in where only the file's presence matters to a test.
void WriteEmptySettingsFile(const QString& fileName);

// A settings root whose inputs pass the settings check: the program's empty settings files on
// both sides, "iprslayer.conf" where asked.
void WriteEmptyInputs(const QString& root, bool destIprs = true, bool sourceIprs = true);

// Every file below a folder, relative path -> bytes; to prove that inputs stay untouched.
QMap<QString, QByteArray> Snapshot(const QString& folder);

// Copies a folder tree (tests only).
void CopyFolder(const QString& from, const QString& to);

// The ids of the views of a map file, depth first.
QStringList MapViewIds(const QString& fileName);

// True when the tests run under Wine rather than on Windows itself.
bool UnderWine();

// A program run to its end, or not.
struct TProgramRun {
    bool Started = false;
    bool Finished = false;  // within the time given
    bool Crashed = false;   // ended by a signal or an unhandled exception
    int ExitCode = -1;
    QByteArray Out;  // standard output
    QByteArray Err;  // standard error
};

// Whether a run never got to the program's own code: Wine's loader now and then fails to start a
// process under load (STATUS_DLL_INIT_FAILED), and the program printed nothing.
bool NeverRan(const TProgramRun& Run);
// How often such a start is tried in all.
inline constexpr int kStartAttempts = 3;

// Waits for a started process: at most TimeoutMs for it to end, else it is killed. Err holds why
// when it did not start.
TProgramRun FinishProgram(QProcess& Process, int TimeoutMs);
// Runs a program (in WorkingDir when given) and waits at most TimeoutMs for it; a run that never
// got to the program is started again. One that does not finish is killed.
TProgramRun RunProgram(const QString& Program, const QStringList& Args, int TimeoutMs,
                       const QString& WorkingDir = QString());

// A scripted person: records the protocol and every message box, answers from its fields.
class TFakeUi : public IRunUi {
public:
    QStringList Protocol;
    QStringList Messages;   // questions, input boxes and error boxes, in order
    QList<bool> Answers;    // yes/no answers, taken in order; "no" when none is left
    QString InputAnswer;    // empty: the default is taken
    QStringList InputAnswers;  // taken one by one before InputAnswer
    std::function<bool(QList<TOpcServerRow>&)> OnOpcServers = [](QList<TOpcServerRow>&) { return true; };
    std::function<bool(TControllerChoice&)> OnControllers = [](TControllerChoice&) { return true; };
    // Returns false to abort; may change the choice before it is glued.
    std::function<bool(const QList<TMapViewEntry>&, TMapViewChoice&)> OnMapView =
        [](const QList<TMapViewEntry>&, TMapViewChoice&) { return true; };
    int OpcDialogShown = 0;
    int ControllerDialogShown = 0;
    int MapDialogShown = 0;

    void Log(const QString& text) override { Protocol << text; }
    bool Confirm(TQuestion, const QString&, const QString& text, TDialogIcon) override;
    QString InputText(const QString& caption, const QString& prompt, const QString& defaultText) override;
    void ShowError(const QString& text) override { Messages << text; }
    bool SelectOpcServers(QList<TOpcServerRow>& rows) override;
    bool EditControllerSelection(TControllerChoice& choice) override;
    bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                       const std::function<QString(const TMapViewChoice&)>& glue,
                       const std::function<TViewDrawing(int)>& preview) override;
};

// A settings root in a temporary folder.
class TTempRoot {
public:
    TTempRoot();
    // The root with its trailing separator, as a run sees it.
    QString Root() const;
    // A path below it, in the platform's form: as the program shows paths in its messages.
    QString Path(const QString& relative) const { return Root() + QDir::toNativeSeparators(relative); }
    // Copies a sample root from examples/ into it.
    void CopyExample(const QString& name = QStringLiteral("Настройки"));
private:
    QTemporaryDir FDir;
};

}  // namespace testing_support
