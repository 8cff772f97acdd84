#include "gui/map_dialog.h"

#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "gui/help_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/map_preview.h"
#include "gui/wait_cursor.h"
#include "ui_map_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {
constexpr int kIndexRole = Qt::UserRole;      // the entry's index in the run's list
constexpr int kViewIdRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;
constexpr int kKeyRole = Qt::UserRole + 3;  // the path as the filter compares it
}  // namespace

TMapDialog::TMapDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TMapDialog>()) {
    ui->setupUi(this);
    UseFormFont(this);
    connect(ui->okButton, &QPushButton::clicked, this, &TMapDialog::GlueMaps);
    connect(ui->abortButton, &QPushButton::clicked, this, &TMapDialog::Abort);
    // The dialog's own section of the guide: its heading is the dialog's title.
    AddGuideButton(this, ui->helpButton, windowTitle());
    FNote = AddNoteLine(this);
    connect(ui->backButton, &QPushButton::clicked, this, [this] {
        FWentBack = true;
        QDialog::reject();
    });
    connect(ui->viewList, &QTreeWidget::itemSelectionChanged, this, &TMapDialog::ShowPreview);
    connect(ui->filterEdit, &QLineEdit::textChanged, this, &TMapDialog::Filter);
    // Down from the filter box goes to the views it left.
    ui->filterEdit->installEventFilter(this);
    connect(ui->addSubViewCheck, &QCheckBox::toggled, this, &TMapDialog::ShowPreview);
    // The drawing takes most of the room; the tree keeps what its titles need.
    ui->viewSplitter->setStretchFactor(0, 0);
    ui->viewSplitter->setStretchFactor(1, 1);
    ui->viewSplitter->setSizes({300, 680});
    QPalette overlap = ui->overlapLabel->palette();
    overlap.setColor(QPalette::WindowText, TMapPreview::SubViewLinkOutline());
    ui->overlapLabel->setPalette(overlap);
    // Its height stays while it is empty, so that the dialog does not jump.
    ui->overlapLabel->setMinimumHeight(ui->overlapLabel->fontMetrics().height());
}

TMapDialog::~TMapDialog() = default;

void TMapDialog::ShowEntries(const QList<TMapViewEntry>& entries) {
    ui->viewList->clear();
    FItems.clear();
    FItems.reserve(entries.size());
    // The entries come depth first; entry 0 is the root view, the others hang at their level
    // below it (the root's own views have level 1, as the root itself does).
    QList<QTreeWidgetItem*> parents;
    for (int i = 0; i < entries.size(); ++i) {
        const TMapViewEntry& entry = entries[i];
        const int depth = i == 0 ? 0 : std::max(entry.Level, 1);
        parents.resize(std::min<qsizetype>(depth, parents.size()));
        while (!FItems.isEmpty() && parents.size() < depth)  // a level skipped: under the last view
            parents << (parents.isEmpty() ? FItems.constFirst() : parents.constLast());
        QTreeWidgetItem* item = parents.isEmpty() ? new QTreeWidgetItem(ui->viewList)
                                                  : new QTreeWidgetItem(parents.constLast());
        item->setText(0, entry.Title.isEmpty() ? entry.Path : entry.Title);
        item->setToolTip(0, entry.Path);
        item->setData(0, kIndexRole, i);
        item->setData(0, kViewIdRole, entry.ID);
        item->setData(0, kPathRole, entry.Path);
        item->setData(0, kKeyRole, FilterKey(entry.Path));
        FItems << item;
        parents.append(item);
    }
    ui->viewList->expandAll();
    ui->filterEdit->clear();
    ui->filterLabel->clear();
}

void TMapDialog::Filter(const QString& text) {
    const QString wanted = FilterKey(text.trimmed());
    QTreeWidget* tree = ui->viewList;
    tree->setUpdatesEnabled(false);
    // Children come after their parent: walking backwards, a parent learns whether any view
    // below it matched before it is decided itself.
    QSet<QTreeWidgetItem*> keep;
    int matches = 0;
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = FItems[i];
        const bool match = wanted.isEmpty() || Matches(item, wanted);
        matches += match && !wanted.isEmpty();
        const bool shown = match || keep.contains(item);
        item->setHidden(!shown);
        if (shown && item->parent())
            keep.insert(item->parent());
        // A view shown only for what lies below it is greyed, so that the matches stand out.
        item->setForeground(0, match ? QBrush() : palette().brush(QPalette::Disabled, QPalette::Text));
    }
    if (!wanted.isEmpty())
        tree->expandAll();
    tree->setUpdatesEnabled(true);
    ui->filterLabel->setText(wanted.isEmpty() ? QString()
                                              : matches ? QStringLiteral("Найдено видов: %1").arg(matches)
                                                        : QStringLiteral("Ни один вид не подходит"));
    // The selection stays on a view that is still shown, or moves to the first match.
    QTreeWidgetItem* current = tree->currentItem();
    if (current && !current->isHidden() && (wanted.isEmpty() || Matches(current, wanted)))
        return;
    for (QTreeWidgetItem* item : std::as_const(FItems))
        if (!item->isHidden() && Matches(item, wanted)) {
            tree->setCurrentItem(item);
            tree->scrollToItem(item);
            return;
        }
    // Nothing matches: nothing stays selected, so that nothing is drawn and "Ок" cannot glue.
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    ShowPreview();
}

bool TMapDialog::Matches(const QTreeWidgetItem* item, const QString& key) {
    return item->data(0, kKeyRole).toString().contains(key);
}

bool TMapDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->filterEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the filter goes into the views found too: it never glues by itself.
        if (key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->viewList->setFocus();
            return true;
        }
        // Escape clears the filter; only an empty filter lets it reach the dialog.
        if (key == Qt::Key_Escape && !ui->filterEdit->text().isEmpty()) {
            ui->filterEdit->clear();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMapDialog::keyPressEvent(QKeyEvent* event) {
    // The drawing's zoom from wherever the focus is: Ctrl+0 fits, Ctrl++ and Ctrl+- zoom.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        TMapPreview* preview = ui->previewArea;
        const QPointF centre = QPointF(preview->width(), preview->height()) / 2;
        switch (event->key()) {
        case Qt::Key_0: preview->FitView(); return;
        case Qt::Key_Plus:
        case Qt::Key_Equal: preview->ZoomAt(centre, 1.25); return;
        case Qt::Key_Minus: preview->ZoomAt(centre, 0.8); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}

int TMapDialog::SelectedIndex() const {
    const QList<QTreeWidgetItem*> selected = ui->viewList->selectedItems();
    return selected.isEmpty() || selected.first()->isHidden() ? -1 : selected.first()->data(0, kIndexRole).toInt();
}

QString TMapDialog::OverlapText(int covered) {
    if (covered <= 0)
        return QString();
    const int last = covered % 10;
    const int lastTwo = covered % 100;
    const QString noun = last == 1 && lastTwo != 11                                  ? QStringLiteral("объект")
                         : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? QStringLiteral("объекта")
                                                                                     : QStringLiteral("объектов");
    return QStringLiteral("Ссылка на подвид закроет %1 %2 этого вида").arg(covered).arg(noun);
}

void TMapDialog::ShowPreview() {
    const int index = SelectedIndex();
    TViewDrawing drawing;
    if (FPreview && index >= 0)
        drawing = FPreview(index);
    const bool subView = ui->addSubViewCheck->isChecked();
    ui->previewArea->SetDrawing(drawing);
    ui->previewArea->SetShowSubViewLink(subView && index >= 0 && FPreview);
    ui->okButton->setEnabled(index >= 0);
    ui->overlapLabel->setText(subView && drawing.Error.isEmpty() ? OverlapText(drawing.CoveredBySubViewLink) : QString());
}

bool TMapDialog::Execute(const QList<TMapViewEntry>& entries, TMapViewChoice& choice, const TGlue& glue,
                         const TPreview& preview) {
    FPreview = preview;
    ui->previewArea->setVisible(bool(preview));
    ShowEntries(entries);
    if (choice.Index >= 0 && choice.Index < entries.size())
        ui->viewList->setCurrentItem(FItems[choice.Index]);
    ui->okButton->setEnabled(SelectedIndex() >= 0);
    ui->viewList->setFocus();
    adjustPosition(parentWidget());

    FChoice = &choice;
    FGlue = glue;
    FWentBack = false;
    const bool ok = exec() == QDialog::Accepted;
    if (FWentBack) {
        // "Назад" keeps the view and the box for the dialog's next showing.
        choice.Index = SelectedIndex();
        choice.AddSubView = ui->addSubViewCheck->isChecked();
    }
    FChoice = nullptr;
    FGlue = nullptr;
    FPreview = nullptr;
    ShowPreview();  // lets go of the last drawing
    ui->viewList->clear();  // and of the entries, which a big map has thousands of
    FItems.clear();
    return ok;
}

void TMapDialog::GlueMaps() {
    TMapViewChoice chosen;
    chosen.Index = SelectedIndex();
    if (chosen.Index < 0)
        return;
    chosen.AddSubView = ui->addSubViewCheck->isChecked();
    if (FChoice)
        *FChoice = chosen;
    QString error;
    if (FGlue) {
        // The wait cursor and a busy line while the maps are glued (a big map takes seconds),
        // not while the error box waits; nothing in the dialog changes meanwhile.
        const TWaitCursor wait;
        FGluing = true;
        ui->viewSplitter->setEnabled(false);
        ui->addSubViewCheck->setEnabled(false);
        ui->okButton->setEnabled(false);
        ui->abortButton->setEnabled(false);
        ui->backButton->setEnabled(false);
        const QString overlap = ui->overlapLabel->text();
        ui->overlapLabel->setText(QStringLiteral("Склеиваем карты..."));
        try {
            RunAside([&] { error = FGlue(chosen); });
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            if (const auto* merge = dynamic_cast<const EMergeError*>(&e))
                error = merge->Message();
        }
        ui->overlapLabel->setText(overlap);
        ui->viewSplitter->setEnabled(true);
        ui->addSubViewCheck->setEnabled(true);
        ui->okButton->setEnabled(true);
        ui->abortButton->setEnabled(true);
        ui->backButton->setEnabled(true);
        FGluing = false;
    }
    if (!error.isEmpty()) {
        ShowErrorBox(this, error);
        return;
    }
    accept();
}

void TMapDialog::SetSubView(bool add) {
    ui->addSubViewCheck->setChecked(add);
}

void TMapDialog::SetBackEnabled(bool enabled) {
    ui->backButton->setVisible(enabled);
}

void TMapDialog::SetNote(const QString& text) {
    FNote->setText(text);
    FNote->setVisible(!text.isEmpty());
}

void TMapDialog::Abort() {
    reject();
}

void TMapDialog::reject() {
    // "Прервать", Escape and the close box end the whole run: only when the person says so, and
    // not while the maps are being glued.
    if (!FGluing && ConfirmAbortRun(this))
        QDialog::reject();
}
