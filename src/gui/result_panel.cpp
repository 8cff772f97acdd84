/*
 * Decides what the panel under the protocol says once a run has ended. Show takes the success text
 * from the record and summary, or builds the failure text by looking at what is on disk, then
 * makes the panel wide enough for both. The label texts are also the panel's memory: Told reads
 * them back, while the result folder is held apart so that Hide keeps it and Clear drops it.
 */
#include "gui/result_panel.h"

#include "common/settings_root.h"
#include "common/workspace.h"
#include "documents/shown_path.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kPanelWidth = 300;  // beside the protocol, which keeps the rest of the window's width

}  // namespace

QString RootHint(const QString& root) {
    // Both side folders have to be there; one alone does not make a root.
    const auto holdsBoth = [](const QDir& folder) {
        return folder.exists(TWorkspace::SideFolder(TSide::Destination)) && folder.exists(TWorkspace::SideFolder(TSide::Source));
    };
    // An empty root stands for the current folder.
    const QDir chosen(root.isEmpty() ? QStringLiteral(".") : root);
    // A folder that is not there is a typing slip, not a folder chosen one level too deep.
    if (!chosen.exists() || holdsBoth(chosen))
        return QString();
    // cdUp moves the copy, so chosen stays as given, and it fails at the top of the file system.
    QDir parent = chosen;
    if (!parent.cdUp() || !holdsBoth(parent))
        return QString();
    return QStringLiteral("Похоже, выбрана папка на уровень ниже: ") + ShownPath(parent.absolutePath() + u'/');
}

TResultPanel::TResultPanel(const TResultWidgets& widgets) : ui(widgets) {
    ui.Panel->hide();
}

void TResultPanel::Show(bool success, const std::optional<TRunRecord>& record, const std::optional<TRunSummary>& summary,
                        const QString& typedRoot) {
    ui.OpenResult->setVisible(success);
    ui.SummaryLabel->setVisible(success);
    if (success && record && summary) {
        FResultFolder = TWorkspace(record->Root).ResultFolder();
        ui.PathLabel->setText(QStringLiteral("Результат: ") + summary->ResultFolder);
        ui.SummaryLabel->setText(summary->Lines().join(u'\n'));
    } else {
        FResultFolder.clear();
        // A run that made no record has just the typed text, which FixRoot puts into shape first.
        const QString root = record ? record->Root : FixRoot(typedRoot);
        const QString result = TWorkspace::ResultFolderName().chopped(1);
        // Only a result folder that is there can be warned about.
        QStringList lines = {QFileInfo(TWorkspace(root).ResultFolder()).isDir()
                                 ? QStringLiteral("Перенос не завершён: папку %1 переносить на АРМ нельзя.").arg(result)
                                 : QStringLiteral("Перенос не выполнен: папка %1 не создана.").arg(result)};
        if (const QString hint = RootHint(root); !hint.isEmpty())
            lines << hint;
        ui.PathLabel->setText(lines.join(u'\n'));
    }
    // The labels wrap at blanks only: the panel is wide enough for the longest path they name.
    int words = 0;
    // isHidden asks about the label's own flag. The panel may still be hidden here, and isVisible
    // would then be false for both labels.
    for (const QLabel* label : {ui.PathLabel, ui.SummaryLabel})
        if (!label->isHidden())
            for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+"))))
                words = std::max(words, label->fontMetrics().horizontalAdvance(word));
    // The panel must have a layout by now: it is used unchecked.
    const QMargins margins = ui.Panel->layout()->contentsMargins();
    int frame = margins.left() + margins.right();
    if (const auto* box = qobject_cast<const QFrame*>(ui.Panel))
        frame += 2 * box->frameWidth();
    // With 9-pixel margins and a 1-pixel frame, a 350-pixel path gives 350 + 20 + 1 = 371; a
    // 200-pixel one gives 221, so the panel keeps 300.
    ui.Panel->setFixedWidth(std::max(kPanelWidth, words + frame + 1));
    ui.Panel->show();
}

void TResultPanel::Hide() {
    ui.Panel->hide();
}

void TResultPanel::Clear() {
    ui.Panel->hide();
    FResultFolder.clear();
}

// After a failure the summary label is hidden but keeps its old text, so success has to be the
// value last given to Show.
QStringList TResultPanel::Told(bool success) const {
    QStringList lines = ui.PathLabel->text().split(u'\n');
    if (success)
        lines << ui.SummaryLabel->text().split(u'\n');
    return lines;
}
