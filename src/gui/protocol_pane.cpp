/*
 * Writes protocol lines into a text view, shows the running step when it takes long, and leads
 * through the warnings of the last run. Each step line hides the step display and restarts a
 * single-shot timer; the display returns only if the timer runs out before the next line.
 * ShowWarnings loads an ended run's warnings and their kinds, and the kind box then decides what
 * CountWarnings counts and where JumpToWarning stops. The total comes from the run's record, while
 * the jumps search the text in the view, so both must hold the same lines.
 */
#include "gui/protocol_pane.h"

#include "record/report.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Used both to colour the lines and to find the warnings again, so the trailing space counts too.
const QString kWarningStart = QStringLiteral("Внимание: ");
constexpr int kStepWidth = 420;  // the step's line under the protocol

// How a protocol line stands out: the warnings to check and the errors.
QTextCharFormat LineFormat(const QString& text) {
    QTextCharFormat format;
    if (text.startsWith(kWarningStart)) {
        format.setForeground(QColor(160, 82, 0));
        format.setFontWeight(QFont::Bold);
    } else if (text.startsWith(QStringLiteral("Ошибка")) || text == u"Завершено с ошибкой") {
        format.setForeground(QColor(190, 0, 0));
        format.setFontWeight(QFont::Bold);
    }
    return format;
}

}  // namespace

TProtocolPane::TProtocolPane(const TProtocolWidgets& widgets, QAction* save) : ui(widgets), FSave(save) {
    ui.View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.View, &QWidget::customContextMenuRequested, this, &TProtocolPane::ShowMenu);
    // The lambda drops the signal's index on purpose: handed to CountWarnings, it would be taken
    // for a warning's position.
    connect(ui.WarningKindBox, &QComboBox::currentIndexChanged, this, [this] { CountWarnings(); });
    ui.StepLabel->setMaximumWidth(kStepWidth);
    FStepTimer.setSingleShot(true);
    connect(&FStepTimer, &QTimer::timeout, this, [this] { ShowStep(true); });
    ShowStep(false);
}

void TProtocolPane::Clear() {
    ui.View->clear();
    FEmpty = true;
}

void TProtocolPane::Append(const QStringList& lines) {
    QTextCursor cursor(ui.View->document());
    cursor.movePosition(QTextCursor::End);
    // One edit block makes the whole batch a single change of the document, instead of one for
    // every line.
    cursor.beginEditBlock();
    for (const QString& text : lines) {
        // After a clear the document already has its one empty block: the first line goes there,
        // so that a protocol may begin with an empty line.
        if (FEmpty)
            FEmpty = false;
        else
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // Each line brings its own format, a plain one if nothing stands out, so the colour of a
        // warning does not run on into the next line.
        cursor.insertText(text, LineFormat(text));
    }
    cursor.endEditBlock();
    ui.View->moveCursor(QTextCursor::End);
}

QStringList TProtocolPane::Lines() const {
    return ui.View->toPlainText().split(u'\n');
}

void TProtocolPane::ScrollToEndLater() {
    // A zero timer waits for the event loop to come round; with the pane as context, the call is
    // dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        ui.View->moveCursor(QTextCursor::End);
        QScrollBar* bar = ui.View->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void TProtocolPane::ShowMenu(const QPoint& pos) {
    QMenu menu(ui.View->window());
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), ui.View, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(ui.View->textCursor().hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), ui.View, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    // The action is shared with the window: the menu only shows it and does not delete it.
    menu.addAction(FSave);
    menu.exec(ui.View->viewport()->mapToGlobal(pos));
}

void TProtocolPane::SetRunning(bool running) {
    FRunning = running;
}

void TProtocolPane::SetStepDelay(int milliseconds) {
    FStepDelay = milliseconds;
}

void TProtocolPane::StartStep(const QString& step) {
    FStep = step;
    FStepTimer.start(FStepDelay);
}

void TProtocolPane::StepLine(const QString& text) {
    // After "Ok" or an empty line the last named step stays, but its delay still starts anew.
    if (!text.isEmpty() && text != u"Ok")
        FStep = text;
    ShowStep(false);
    FStepTimer.start(FStepDelay);
}

void TProtocolPane::StopStep() {
    FStepTimer.stop();
    ShowStep(false);
}

void TProtocolPane::PauseStep(bool paused) {
    ShowStep(false);
    // Resuming waits the full delay again, and outside a run it starts nothing, so a pause that
    // ends after the run cannot bring the busy bar back.
    if (paused)
        FStepTimer.stop();
    else if (FRunning)
        FStepTimer.start(FStepDelay);
}

void TProtocolPane::ShowStep(bool shown) {
    if (shown) {
        // A long line (a path) is shortened in the middle, so that the window keeps its width;
        // the whole of it is the tooltip.
        const QString text = QStringLiteral("Выполняется: ") + FStep;
        ui.StepLabel->setToolTip(text);
        ui.StepLabel->setText(ui.StepLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, kStepWidth));
    }
    ui.StepLabel->setVisible(shown);
    ui.BusyBar->setVisible(shown);
}

void TProtocolPane::ShowWarnings(const std::optional<TRunRecord>& record) {
    // The kinds as the steps told them, in the order they first appear.
    FWarningLines = record ? record->WarningLines : QStringList();
    FWarningKinds.clear();
    // The list keeps the order of first appearance, which the hash of counts does not.
    QStringList kinds;
    QHash<QString, int> counts;
    if (record)
        for (const TWarning& w : record->Findings.Warnings()) {
            // Keyed by the text of the warning: when the same text comes twice, the later kind
            // replaces the earlier, though both are counted.
            FWarningKinds.insert(w.Text, w.Kind);
            if (counts[w.Kind]++ == 0)
                kinds << w.Kind;
        }
    {
        // Clearing and filling the box would emit index changes and count against a half-filled
        // list; the count is made once, at the end.
        const QSignalBlocker quiet(ui.WarningKindBox);
        ui.WarningKindBox->clear();
        // Empty data stands for no filter; IsChosenWarning tests for exactly that.
        ui.WarningKindBox->addItem(QStringLiteral("все виды"), QString());
        for (const QString& kind : std::as_const(kinds))
            ui.WarningKindBox->addItem(QStringLiteral("%1 (%2)").arg(WarningKindTitle(kind)).arg(counts.value(kind)), kind);
    }
    // Grouping helps only where there is more than one kind.
    ui.WarningKindBox->setVisible(kinds.size() > 1);
    CountWarnings();
}

bool TProtocolPane::IsChosenWarning(const QString& line) const {
    const QString kind = ui.WarningKindBox->currentData().toString();
    // The whole line is looked up, prefix included. A line not among the last run's warnings has
    // no kind, so it passes only while all kinds are shown.
    return line.startsWith(kWarningStart) && (kind.isEmpty() || FWarningKinds.value(line) == kind);
}

void TProtocolPane::CountWarnings(int at) {
    int total = 0;
    // Each match adds 1, as a bool turns into 0 or 1.
    for (const QString& line : std::as_const(FWarningLines))
        total += IsChosenWarning(line);
    ui.WarningsLabel->setText(at > 0 ? QStringLiteral("Предупреждение «Внимание» %1 из %2").arg(at).arg(total)
                                     : QStringLiteral("Предупреждений «Внимание»: %1").arg(total));
    ui.PreviousWarning->setEnabled(total > 0);
    ui.NextWarning->setEnabled(total > 0);
}

void TProtocolPane::JumpToWarning(bool forward) {
    // The lines counted are the last ended run's; a run on now writes new ones.
    if (FRunning)
        return;
    QPlainTextEdit* view = ui.View;
    QTextDocument* document = view->document();
    const QTextBlock current = view->textCursor().block();
    const int count = document->blockCount();
    // Runs up to count itself, so the last block tried is the current one and a lone warning is
    // found again from its own line.
    for (int step = 1; step <= count; ++step) {
        // The second modulo keeps the number from going negative: from block 0 of 10, one step
        // back gives -1, then 9.
        const int number = ((current.blockNumber() + (forward ? step : -step)) % count + count) % count;
        const QTextBlock block = document->findBlockByNumber(number);
        if (IsChosenWarning(block.text())) {
            QTextCursor cursor(block);
            // The cursor ends in the block it selected, so the next jump starts from this warning.
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            view->centerCursor();
            // Which one of how many: the warnings of the chosen kind up to this one.
            int at = 0;
            for (QTextBlock b = document->begin(); b.isValid() && b.blockNumber() <= number; b = b.next())
                at += IsChosenWarning(b.text());
            CountWarnings(at);
            return;
        }
    }
}
