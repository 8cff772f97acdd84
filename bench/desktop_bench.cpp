// The desktop program's run on a large pair, for bench/run:
//   luvert-desktop-bench [--timeline] ROOT
// opens the main window as the program does, puts ROOT in its root box, presses "Выполнить" and
// answers every window as a person who takes the defaults would, at once: "Ok" in each dialog, the
// default in each input box, "no" to each question. Prints, in milliseconds, the times the person
// waits: from the controller dialog's Ok to the map dialog shown (and how much of it an input box
// was up, waiting for the person), from the map dialog's Ok to the end of the run, and the whole
// run; then the protocol's last line. With --timeline, every protocol line with the moment it was
// written. The root is changed as a run changes it. Run it with
// QT_QPA_PLATFORM=offscreen where there is no display; it keeps its answers in Qt's test folders.

#include "gui/controller_dialog.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPair>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// The moments of a run, in milliseconds since "Выполнить".
struct TMoments {
    qint64 ControllersOk = -1;
    qint64 MapShown = -1;
    qint64 MapOk = -1;
    qint64 InputUp = 0;  // while an input box waited between the controllers' Ok and the map
    qint64 End = -1;
};

template <class T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) {
        std::fprintf(stderr, "luvert-desktop-bench: no %s in the window\n", name);
        std::exit(1);
    }
    return child;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool timeline = args.removeAll(QStringLiteral("--timeline")) > 0;
    if (args.size() != 1) {
        std::fputs("usage: luvert-desktop-bench [--timeline] ROOT\n", stderr);
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);

    TMainWindow window;
    window.SetDialogs(new TControllerDialog(&window), new TServerDialog(&window), new TMapDialog(&window));
    window.show();
    Child<QLineEdit>(&window, "rootEdit")->setText(args[0]);

    QElapsedTimer clock;
    TMoments at;
    QPointer<QWidget> answered;
    qint64 inputShown = -1;
    // The person: looks at the screen every millisecond and answers what is new there.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered)
            return;
        answered = modal;
        const auto click = [](QWidget* dialog) { Child<QPushButton>(dialog, "okButton")->click(); };
        if (auto* servers = qobject_cast<TServerDialog*>(modal)) {
            click(servers);
        } else if (auto* controllers = qobject_cast<TControllerDialog*>(modal)) {
            at.ControllersOk = clock.elapsed();
            click(controllers);
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            inputShown = clock.elapsed();
            QObject::connect(input, &QDialog::finished, [&] {
                if (at.ControllersOk >= 0 && at.MapShown < 0)
                    at.InputUp += clock.elapsed() - inputShown;
            });
            input->accept();
        } else if (auto* map = qobject_cast<TMapDialog*>(modal)) {
            at.MapShown = clock.elapsed();
            at.MapOk = clock.elapsed();
            click(map);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->close();
        }
    });
    person.start(1);

    // When each protocol line came.
    QList<QPair<qint64, int>> written;  // the moment, the lines by then
    auto* protocolView = Child<QPlainTextEdit>(&window, "protocolView");
    QObject::connect(protocolView, &QPlainTextEdit::blockCountChanged, [&](int blocks) {
        if (clock.isValid())
            written.append({clock.elapsed(), blocks});
    });

    QPushButton* run = Child<QPushButton>(&window, "runButton");
    QTimer::singleShot(0, [&] {
        clock.start();
        run->click();  // returns when the run has ended
        at.End = clock.elapsed();
        app.quit();
    });
    app.exec();

    const QStringList protocol = protocolView->toPlainText().split(u'\n');
    if (timeline) {
        int shown = 0;
        for (const auto& [moment, blocks] : written) {
            for (; shown < blocks - 1 && shown < protocol.size(); ++shown)
                std::printf("%7lld ms  %s\n", static_cast<long long>(moment), qPrintable(protocol[shown].left(100)));
        }
        std::printf("%7lld ms  controllers' Ok, %lld ms map dialog shown, %lld ms its Ok\n",
                    static_cast<long long>(at.ControllersOk), static_cast<long long>(at.MapShown),
                    static_cast<long long>(at.MapOk));
    }
    const auto ms = [](qint64 value) { return value < 0 ? QStringLiteral("-") : QString::number(value); };
    std::printf("controllers' Ok to the map dialog shown: %s ms (an input box up for %s ms of it)\n",
                qPrintable(ms(at.MapShown < 0 || at.ControllersOk < 0 ? -1 : at.MapShown - at.ControllersOk)),
                qPrintable(ms(at.InputUp)));
    std::printf("map dialog's Ok to the end of the run: %s ms\n", qPrintable(ms(at.MapOk < 0 ? -1 : at.End - at.MapOk)));
    std::printf("the whole run: %s ms\n", qPrintable(ms(at.End)));
    std::printf("last protocol line: %s\n", qPrintable(protocol.value(protocol.size() - 1)));
    return 0;
}
