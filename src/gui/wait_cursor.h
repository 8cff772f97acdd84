#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// Runs work on a thread of its own while the calling thread's events go on (repaints, a busy
// indicator, timers); returns once it is done and throws again what it threw.
void RunAside(const std::function<void()>& work);

// The wait cursor for as long as it lives.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The wait cursor for as long as a run works: lifted while a modal window (a question, an error
// box, a dialog of the run) is up and waits for an answer, shown again once the last one closes.
class TRunCursor : public QObject {
public:
    TRunCursor();
    ~TRunCursor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();

    std::vector<QPointer<QWidget>> FModals;  // modal windows up now
    bool FShown = false;                     // whether this run's wait cursor is on the stack
};
