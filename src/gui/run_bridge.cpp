/*
 * Carries a merge from its worker thread to the window and back. Run starts an attempt on a worker
 * and spins an event loop, which serves the lines, questions and dialogs that the worker hands
 * over through OnWindowThread and Log. The answers gather in FAnswers; "Назад" sets FBackTo and
 * throws to end the attempt, and Run then starts another that replays those answers up to the
 * chosen dialog. Only the pending lines are guarded by a mutex: the rest of the shared state is
 * touched on the window's thread, or while the worker stands blocked or has ended.
 */
#include "gui/run_bridge.h"

#include "common/workspace.h"
#include "documents/merge_error.h"
#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_dialog.h"
#include "gui/protocol_pane.h"
#include "gui/remembered_answers.h"
#include "gui/server_dialog.h"
#include "gui/wait_cursor.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>

namespace {

QMessageBox::Icon BoxIcon(TDialogIcon icon) {
    switch (icon) {
    case TDialogIcon::Question: return QMessageBox::Question;
    case TDialogIcon::Information: return QMessageBox::Information;
    case TDialogIcon::Warning: return QMessageBox::Warning;
    case TDialogIcon::Error: return QMessageBox::Critical;
    }
    // Reached only by a value outside the listed icons.
    return QMessageBox::NoIcon;
}

// Runs f on the thread of owner: directly there, else blocking the calling thread until it is done,
// with what f threw thrown again here.
template <class F>
auto OnWindowThread(QObject* owner, F&& f) -> decltype(f()) {
    using TResult = decltype(f());
    // A blocking queued call to the thread it is made from would deadlock, so f is called directly
    // here.
    if (QThread::currentThread() == owner->thread())
        return f();
    // An exception must not travel through Qt's event delivery. It is caught on the window's
    // thread, stored here and thrown again on the caller's. Capturing locals by reference works
    // because the caller stays blocked until the lambda has ended.
    std::exception_ptr error;
    if constexpr (std::is_void_v<TResult>) {
        QMetaObject::invokeMethod(
            owner,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    } else {
        // The result is made before the call and assigned inside it, so the type f returns must be
        // default-constructible and assignable.
        TResult result{};
        QMetaObject::invokeMethod(
            owner,
            [&] {
                try {
                    result = f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        return result;
    }
}

}  // namespace

QString InputPurpose(const QString& caption) {
    // The caption is matched whole: if the run words it differently, InputText shows the box
    // without the extra line.
    if (caption == u"IP-адрес ПК OPC-сервера [ОТКУДА]")
        return QStringLiteral("Адрес компьютера, на котором работает OPC-сервер [ОТКУДА]. Его локальный контроллер "
                              "становится в [КУДА] сетевым, и [КУДА] будет обращаться к нему по этому адресу "
                              "(он записывается в virm2m.conf). «Отмена» оставляет адрес по умолчанию.");
    return QString();
}

QString RememberedNote() {
    return QStringLiteral("Ответы взяты из прошлого запуска на этой папке настроек; проверьте их.");
}

TRunBridge::TRunBridge(QWidget* window, TProtocolPane& protocol) : FWindow(window), FProtocol(protocol), FRun(*this) {}

void TRunBridge::SetDialogs(TControllerDialog* controllers, TServerDialog* servers, TMapDialog* map) {
    FControllerDialog = controllers;
    FServerDialog = servers;
    FMapDialog = map;
}

// Has to be called on the window's thread, since it touches widgets and its event loop serves the
// worker's blocking calls. Each pass of the loop is one whole attempt, and the outcome is that of
// the last.
TRunBridge::TOutcome TRunBridge::Run(const QString& root, const TMergeOptions& options) {
    TOutcome outcome;
    // Read once, before the first attempt, and reused by each restart; the answers of this run are
    // written only at the end.
    FRemembered = remembered::Load(root);
    FControllersRemembered.reset();
    FAnswers = {};
    FReplaying = false;
    FBackTo = NoDialog;
    FEmptyDestinationRun = options.EmptyDestination;
    // A result folder this run makes is its own: a restart after "Назад" removes it again.
    const QString resultFolder = TWorkspace(root).ResultFolder();
    // Taken before the first attempt; later the folder could be one that an attempt made.
    const bool resultBefore = QFileInfo(resultFolder).isDir();
    for (;;) {
        // The target moves from FBackTo to FReplayTo, and FBackTo is cleared to catch the next
        // "Назад". Going back from the map to the controllers leaves FReplayTo at
        // ControllerDialog: the server ticks are replayed and the controller dialog is shown.
        FReplayTo = FBackTo;
        FBackTo = NoDialog;
        FPassedServers = false;
        FPassedControllers = false;
        const TRunCursor cursor;  // the wait cursor while a step works
        FProtocol.Clear();
        QString crash;
        // The lambda writes outcome and crash by reference; they are read here only after wait has
        // returned.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                outcome.Success = FRun.Run(root, options);
                // The summary reads the result map: done here, not while the window waits.
                if (outcome.Success && FRun.Record())
                    outcome.Summary = SummarizeRun(*FRun.Record());
            } catch (const std::exception& e) {
                crash = QString::fromUtf8(e.what());
            }
        }));
        QEventLoop loop;
        // The finished signal comes from the worker and is queued to this thread, so even a run
        // that ends before exec starts still ends the loop.
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        FProtocol.StartStep(QStringLiteral("подготовка"));
        worker->start();
        loop.exec();
        // The signal comes slightly before the thread is really over, and a QThread must not be
        // destroyed while it runs.
        worker->wait();
        if (!crash.isEmpty()) {
            // The driver ends every failure in the protocol itself; this only guards the window
            // against one that the protocol's own output raises.
            Log(QStringLiteral("Ошибка: ") + crash);
            Log(QStringLiteral("Завершено с ошибкой"));
        }
        FProtocol.StopStep();
        // Success, failure and an abort all leave FBackTo unset and end here.
        if (FBackTo == NoDialog)
            break;
        // Back: the inputs are as they were; only what this run wrote goes before it starts again.
        FReplaying = true;
        // Unset again, so that the controller dialog's first showing in the next attempt takes the
        // rows the person left.
        FControllersRemembered.reset();
        // A result folder that was there before the run is left in place.
        if (!resultBefore && QFileInfo(resultFolder).isDir())
            QDir(resultFolder).removeRecursively();
    }
    // A failed run's answers are kept too, as long as it got far enough to have a record.
    if (FRun.Record())
        remembered::Keep(*FRun.Record());
    return outcome;
}

void TRunBridge::Log(const QString& text) {
    if (QThread::currentThread() == FWindow->thread()) {
        // Lines the run wrote earlier go first, or this one would overtake them.
        ShowPendingLines();
        FProtocol.Append({text});
        QCoreApplication::processEvents();  // a line from this thread lets the window repaint
        return;
    }
    // A line from another thread is a run's, working on its own thread. The window shows it soon,
    // in order: whatever the run asks of the window later is queued after it.
    bool first = false;
    {
        const QMutexLocker lock(&FPendingMutex);
        first = FPendingLines.isEmpty();
        FPendingLines.append(text);
    }
    // Only the line that finds the list empty posts a call. If 300 lines arrive before the window
    // gets to it, they cost one queued call and one append.
    if (first)
        QMetaObject::invokeMethod(FWindow, [this] { ShowPendingLines(); }, Qt::QueuedConnection);
}

void TRunBridge::ShowPendingLines() {
    QStringList lines;
    {
        const QMutexLocker lock(&FPendingMutex);
        // The swap empties the list under the lock, so the slow widget work below runs without it
        // and the next line from the run posts a new call.
        lines.swap(FPendingLines);
    }
    // Log on the window's thread may have shown the lines before the queued call arrived.
    if (lines.isEmpty())
        return;
    FProtocol.Append(lines);
    for (const QString& line : lines)
        FProtocol.StepLine(line);
}

// Gives nothing when this attempt is not replaying, or when the question did not come up before;
// the caller then asks the person.
std::optional<QString> TRunBridge::Replayed(const QString& key) const {
    if (FReplaying)
        for (const auto& [asked, answer] : FAnswers.Questions)
            if (asked == key)
                return answer;
    return std::nullopt;
}

// Holds one entry for a key: a question asked again replaces its answer.
void TRunBridge::Answered(const QString& key, const QString& answer) {
    for (auto& [asked, given] : FAnswers.Questions)
        if (asked == key) {
            given = answer;
            return;
        }
    FAnswers.Questions.append({key, answer});
}

bool TRunBridge::Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) {
    return OnWindowThread(FWindow, [&] {
        // Kind and subject make the key, such as "2|name"; the text is left out, so a reworded
        // question still finds its answer. Input boxes start theirs with "input|", which no number
        // can match.
        const QString key = QString::number(int(kind)) + u'|' + subject;
        if (const std::optional<QString> again = Replayed(key))
            return *again == u"yes";
        // Called on the spot, so that the box and the pause are gone before the answer is stored.
        const bool yes = [&] {
            const TStepPause pause(FProtocol);
            QMessageBox box(BoxIcon(icon), ApplicationTitle(), MessageBoxText(text), QMessageBox::Yes | QMessageBox::No,
                            FWindow);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
            box.setDefaultButton(QMessageBox::Yes);
            // Escape and the close box count as "Нет".
            box.setEscapeButton(QMessageBox::No);
            FitTitle(box);
            return box.exec() == QMessageBox::Yes;
        }();
        Answered(key, yes ? QStringLiteral("yes") : QStringLiteral("no"));
        return yes;
    });
}

QString TRunBridge::InputText(const QString& caption, const QString& prompt, const QString& defaultText) {
    return OnWindowThread(FWindow, [&] {
        const QString key = QStringLiteral("input|") + caption;
        if (const std::optional<QString> again = Replayed(key))
            return *again;
        const QString answer = [&] {
            const TStepPause pause(FProtocol);
            QInputDialog dialog(FWindow);
            dialog.setWindowTitle(caption);
            dialog.setLabelText(MessageBoxText(prompt));
            dialog.setTextValue(defaultText);
            dialog.setOkButtonText(QStringLiteral("OK"));
            dialog.setCancelButtonText(QStringLiteral("Отмена"));
            // The box's own texts stay as the run gives them; a line above says what the answer is for.
            if (const QString purpose = InputPurpose(caption); !purpose.isEmpty()) {
                // With any other kind of layout the box is shown without the note.
                if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) {
                    auto* note = new QLabel(purpose, &dialog);
                    note->setObjectName(QStringLiteral("inputPurposeLabel"));
                    note->setWordWrap(true);
                    layout->insertWidget(0, note);
                }
            }
            dialog.resize(qMax(dialog.sizeHint().width(), 420), dialog.sizeHint().height());
            // Cancelling yields the default text, and that is stored and replayed like a typed
            // answer.
            return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
        }();
        Answered(key, answer);
        return answer;
    });
}

// Nothing is stored here, so a restarted attempt that meets the same error shows it again.
void TRunBridge::ShowError(const QString& text) {
    OnWindowThread(FWindow, [&] {
        const TStepPause pause(FProtocol);
        ShowErrorBox(FWindow, text);
    });
}

bool TRunBridge::SelectOpcServers(QList<TOpcServerRow>& rows) {
    if (!FServerDialog)
        throw EMergeError(QStringLiteral("Окно выбора ОРС-серверов не создано"));
    return OnWindowThread(FWindow, [&] {
        // Rows are matched by host, not by position; a host without an earlier answer keeps the
        // tick the run gave it. The dialog counts as passed although it was not shown, so that
        // later dialogs can still go back to it.
        if (FReplaying && FAnswers.Servers && FReplayTo != OpcDialog) {
            // Answered before the dialog gone back to: the same ticks, not shown again.
            for (TOpcServerRow& row : rows)
                for (const TOpcServerRow& given : std::as_const(*FAnswers.Servers))
                    if (given.Host == row.Host)
                        row.Transfer = given.Transfer;
            FPassedServers = true;
            return true;
        }
        // From the first dialog really shown, the questions that follow are asked afresh.
        FReplaying = false;
        const TStepPause pause(FProtocol);
        bool applied = FRemembered && remembered::ApplyToServers(*FRemembered, rows);
        // This run's own ticks win over those of an earlier run, and the note goes with them. The
        // sizes must agree, because the whole list is replaced.
        if (FAnswers.Servers && FAnswers.Servers->size() == rows.size()) {
            rows = *FAnswers.Servers;
            applied = false;
        }
        FServerDialog->SetNote(applied ? RememberedNote() : QString());
        const bool ok = FServerDialog->Execute(rows);
        // Stored before ok is looked at.
        FAnswers.Servers = rows;
        FPassedServers = ok;
        return ok;
    });
}

bool TRunBridge::EditControllerSelection(TControllerChoice& choice) {
    if (!FControllerDialog)
        throw EMergeError(QStringLiteral("Окно выбора контроллеров не создано"));
    return OnWindowThread(FWindow, [&] {
        const TStepPause pause(FProtocol);
        // This dialog is shown even in a restart: "Назад" leads to it or to the servers, never
        // past it.
        FReplaying = false;
        // Only the first showing of a run starts from memory; a refused one shows what was left.
        if (!FControllersRemembered) {
            // Unset means not shown yet in this attempt. Once set, the value survives a refused
            // choice, so the reopened dialog keeps its note and the person's edits are not
            // overwritten.
            FControllersRemembered = FRemembered && remembered::ApplyToControllers(*FRemembered, choice);
            // After "Назад" the rows as they were left, when they are the same rows.
            if (FAnswers.Controllers && FAnswers.Controllers->Source.size() == choice.Source.size()) {
                // A row has to agree in both place and name; just its new name and tick are taken,
                // the rest stays as this attempt read it.
                for (int i = 0; i < choice.Source.size(); ++i)
                    if (FAnswers.Controllers->Source[i].Name == choice.Source[i].Name) {
                        choice.Source[i].NewName = FAnswers.Controllers->Source[i].NewName;
                        choice.Source[i].Transfer = FAnswers.Controllers->Source[i].Transfer;
                    }
                FControllersRemembered = false;
            }
        }
        FControllerDialog->SetNote(*FControllersRemembered ? RememberedNote() : QString());
        const TDialog previous = FPassedServers ? OpcDialog : NoDialog;
        // Back from here only to a dialog the person answered, and never in a merge into an
        // empty SCADA, whose first attempt already rewrote "Куда".
        FControllerDialog->SetBackEnabled(previous != NoDialog && !FEmptyDestinationRun);
        const bool ok = FControllerDialog->Execute(choice);
        // Stored before the "Назад" check, so the restart finds the edits made in the rows.
        FAnswers.Controllers = choice;
        FPassedControllers = ok;
        if (!ok && FControllerDialog->WentBack()) {
            // FBackTo is what tells Run to restart. The exception only gets the worker out of the
            // merge: OnWindowThread rethrows it there.
            FBackTo = previous;
            throw EMergeError(QStringLiteral("Назад"));
        }
        return ok;
    });
}

bool TRunBridge::ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                               const std::function<QString(const TMapViewChoice&)>& glue,
                               const std::function<TViewDrawing(int)>& preview) {
    if (!FMapDialog)
        throw EMergeError(QStringLiteral("Окно склейки карт не создано"));
    return OnWindowThread(FWindow, [&] {
        FReplaying = false;
        const TStepPause pause(FProtocol);
        bool applied = FRemembered && remembered::ApplyToMap(*FRemembered, entries, choice);
        // The entries may differ in a new attempt: with 2 of them, a kept index of 2 is out of
        // range and the choice stays as prepared above.
        if (FAnswers.Map && FAnswers.Map->Index < entries.size()) {
            choice = *FAnswers.Map;
            applied = false;
        }
        // With nothing remembered or answered, the dialog's own setting is left alone.
        if (applied || FAnswers.Map)
            FMapDialog->SetSubView(choice.AddSubView);
        FMapDialog->SetNote(applied ? RememberedNote() : QString());
        // The nearest dialog passed in this attempt: controllers first, then servers, and with
        // neither the button is off.
        const TDialog previous = FPassedControllers ? ControllerDialog : FPassedServers ? OpcDialog : NoDialog;
        FMapDialog->SetBackEnabled(previous != NoDialog && !FEmptyDestinationRun);
        const bool ok = FMapDialog->Execute(entries, choice, glue, preview);
        if (!ok && FMapDialog->WentBack()) {
            // Unlike the other two dialogs, the choice is stored only on the way back.
            FAnswers.Map = choice;
            FBackTo = previous;
            throw EMergeError(QStringLiteral("Назад"));
        }
        return ok;
    });
}
