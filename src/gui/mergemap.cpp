/*
 * Shows a modal dialog for choosing a destination view, with a preview of it, and runs the gluing
 * of the maps from inside the dialog. Execute stores the caller's two callbacks and a pointer to
 * its choice before exec() and drops them afterwards, so the slots can use them only while the
 * dialog is open. A new selection or a toggled tick leads to ShowPreview, which asks the preview
 * callback for a drawing. The merge button writes the choice, calls the glue callback and closes
 * the dialog only when that returns no error text.
 */
#include "gui/mergemap.h"

#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "gui/iceberg_style.h"
#include "gui/map_preview.h"
#include "gui/wait_cursor.h"
#include "ui_mergemap.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidgetItem>
#include <QPushButton>

namespace {
constexpr int kViewIdRole = Qt::UserRole;
}  // namespace

TfrmMap::TfrmMap(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmMap>()) {
    ui->setupUi(this);
    UseFormFont(this);
    // Picking the map files by hand is kept for service use; a run sets both paths itself.
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui->lblMainMap, ui->lbledtMainMap, ui->btn1,
                                                           ui->lblSecondMap, ui->lbledtSecondMap, ui->btn2})
        hidden->setVisible(false);
    connect(ui->btnMerge, &QPushButton::clicked, this, &TfrmMap::btnMergeClick);
    connect(ui->btnStop, &QPushButton::clicked, this, &TfrmMap::btnStopClick);
    connect(ui->btn1, &QPushButton::clicked, this, &TfrmMap::btn1Click);
    connect(ui->btn2, &QPushButton::clicked, this, &TfrmMap::btn2Click);
    connect(ui->lstViewName, &QListWidget::itemSelectionChanged, this, &TfrmMap::ShowPreview);
    connect(ui->chkAddSubView, &QCheckBox::toggled, this, &TfrmMap::ShowPreview);
    ui->splViews->setStretchFactor(0, 1);
    ui->splViews->setStretchFactor(1, 1);
    // The overlap text takes the outline colour of the link object in the preview, so the warning
    // and the thing it speaks of are seen as one.
    QPalette overlap = ui->lblOverlap->palette();
    overlap.setColor(QPalette::WindowText, TMapPreview::SubViewLinkOutline());
    ui->lblOverlap->setPalette(overlap);
    // Its height stays while it is empty, so that the dialog does not jump.
    ui->lblOverlap->setMinimumHeight(ui->lblOverlap->fontMetrics().height());
}

TfrmMap::~TfrmMap() = default;

// Items are added in the order of entries, so a list row is also the index into the caller's list;
// SelectedIndex and the preview callback depend on that, and sorting the list would break it. Each
// item belongs to the list widget through its constructor, and clear() deletes the old ones.
void TfrmMap::ShowEntries(const QList<TMapViewEntry>& entries) {
    ui->lstViewName->clear();
    for (const TMapViewEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, ui->lstViewName);
        item->setData(kViewIdRole, entry.ID);
    }
}

// Asks for the selection, not the current row, since a list can have a current row that is not
// selected. Gives -1 when nothing is selected.
int TfrmMap::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui->lstViewName->selectedItems();
    return selected.isEmpty() ? -1 : ui->lstViewName->row(selected.first());
}

QString TfrmMap::OverlapText(int covered) {
    if (covered <= 0)
        return QString();
    // The noun follows the Russian plural rules: 1 and 21 take the first form, 3 and 22 the
    // second, 5 and 20 the third. The last two digits catch the teens: 11 ends in 1 and 13 in 3,
    // yet both take the third form.
    const int last = covered % 10;
    const int lastTwo = covered % 100;
    const QString noun = last == 1 && lastTwo != 11                                  ? QStringLiteral("объект")
                         : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? QStringLiteral("объекта")
                                                                                     : QStringLiteral("объектов");
    return QStringLiteral("Ссылка на подвид закроет %1 %2 этого вида").arg(covered).arg(noun);
}

void TfrmMap::ShowPreview() {
    const int index = SelectedIndex();
    // Without a callback or a selection the drawing stays default-constructed, and passing it on
    // replaces whatever view was shown before.
    TViewDrawing drawing;
    if (FPreview && index >= 0)
        drawing = FPreview(index);
    const bool subView = ui->chkAddSubView->isChecked();
    ui->pbxPreview->SetDrawing(drawing);
    ui->pbxPreview->SetShowSubViewLink(subView && index >= 0 && FPreview);
    ui->lblOverlap->setText(subView && drawing.Error.isEmpty() ? OverlapText(drawing.CoveredBySubViewLink) : QString());
}

bool TfrmMap::Execute(const QList<TMapViewEntry>& entries, TMapViewChoice& choice, const TGlue& glue,
                      const TPreview& preview) {
    // Must be set before the list is filled and a row is selected: the selection signal runs
    // ShowPreview at once, and it would find no callback.
    FPreview = preview;
    ui->pbxPreview->setVisible(bool(preview));
    ShowEntries(entries);
    // An index outside the list, such as -1, preselects nothing.
    if (choice.Index >= 0 && choice.Index < entries.size())
        ui->lstViewName->setCurrentRow(choice.Index);
    ui->lstViewName->setFocus();
    adjustPosition(parentWidget());

    // Points at the caller's variable, so it must not outlive this call.
    FChoice = &choice;
    FGlue = glue;
    const bool ok = exec() == QDialog::Accepted;
    FChoice = nullptr;
    FGlue = nullptr;
    FPreview = nullptr;
    ShowPreview();  // lets go of the last drawing
    return ok;
}

void TfrmMap::btnMergeClick() {
    TMapViewChoice chosen;
    // The choice is stored before gluing and stays stored when gluing fails; its Index is -1 if no
    // view is selected.
    chosen.Index = SelectedIndex();
    chosen.AddSubView = ui->chkAddSubView->isChecked();
    if (FChoice)
        *FChoice = chosen;
    QString error;
    if (FGlue) {
        // The wait cursor while the maps are glued, not while the error box waits.
        const TWaitCursor wait;
        error = FGlue(chosen);
    }
    // An error keeps the dialog open, so that the person can choose another view and try again or
    // leave with the stop button.
    if (!error.isEmpty()) {
        ShowErrorBox(this, error);
        return;
    }
    accept();
}

void TfrmMap::btnStopClick() {
    done(QDialog::Rejected);
}

QString TfrmMap::PickMapFile(const QString& current) {
    const QString file = QFileDialog::getOpenFileName(this, QString(), current,
                                                      QStringLiteral("Карта ЛУВЕРТ.SCADA (map.conf)"));
    return file.isEmpty() ? QString() : QDir::toNativeSeparators(file);
}

void TfrmMap::btn1Click() {
    const QString file = PickMapFile(ui->lbledtMainMap->text());
    if (file.isEmpty())
        return;
    // The old entries go before the new map is read, so a failed load does not leave views of the
    // previous map under an emptied path.
    ui->lstViewName->clear();
    ui->lbledtMainMap->setText(file);
    try {
        ShowEntries(FMapMerge.OpenMainMap(file));
    } catch (const std::exception&) {
        ShowErrorBox(this, QStringLiteral("Ошибка загрузки карты"));
        ui->lbledtMainMap->clear();
    }
}

void TfrmMap::btn2Click() {
    const QString file = PickMapFile(ui->lbledtSecondMap->text());
    if (file.isEmpty())
        return;
    ui->lbledtSecondMap->setText(file);
    // Nothing is listed from the second map; it is only checked, and its path stays in the field
    // unless the check throws.
    try {
        FMapMerge.CheckSecondMap(file);
    } catch (const std::exception&) {
        ShowErrorBox(this, QStringLiteral("Ошибка загрузки карты"));
        ui->lbledtSecondMap->clear();
    }
}
