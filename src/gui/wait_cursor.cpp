/*
 * Keeps the window alive during long work and the wait cursor honest about it. RunAside moves work
 * to a thread while a local event loop runs. TWaitCursor holds the cursor for its lifetime;
 * TRunCursor watches the application's events and takes it away while a modal window is open.
 */
#include "gui/wait_cursor.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

#include <QApplication>
#include <QEvent>

#include <algorithm>

// Returns only when work is done, but the caller's thread handles events meanwhile, so other slots
// can run before it does.
void RunAside(const std::function<void()>& work) {
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // Read after wait, when the worker can no longer write it.
    if (error)
        std::rethrow_exception(error);
}

TWaitCursor::TWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

TRunCursor::TRunCursor() {
    qApp->installEventFilter(this);
    Update();
}

TRunCursor::~TRunCursor() {
    qApp->removeEventFilter(this);
    // Override cursors form a stack: restoring without one of its own would take off somebody
    // else's.
    if (FShown)
        QApplication::restoreOverrideCursor();
}

bool TRunCursor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            const auto known = std::find(FModals.begin(), FModals.end(), widget);
            // A window already listed is not added twice, so one Hide is enough to remove it.
            if (type == QEvent::Show && widget->isModal() && known == FModals.end())
                FModals.emplace_back(widget);
            else if (type == QEvent::Hide && known != FModals.end())
                FModals.erase(known);
            Update();
        }
    }
    // The event is only observed and goes on to its widget.
    return QObject::eventFilter(watched, event);
}

void TRunCursor::Update() {
    // A window closed by its deletion alone leaves a null pointer behind.
    std::erase_if(FModals, [](const QPointer<QWidget>& modal) { return modal.isNull() || !modal->isVisible(); });
    const bool wanted = FModals.empty();
    // Acts on changes alone: closing the inner of two modal windows leaves one listed, and the
    // cursor stays as it is.
    if (wanted == FShown)
        return;
    FShown = wanted;
    if (wanted)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
