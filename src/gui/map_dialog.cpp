#include "gui/map_dialog.h"

#include "documents/map_drawing.h"
#include "documents/merge_error.h"
#include "gui/iceberg_style.h"
#include "gui/map_preview.h"
#include "gui/wait_cursor.h"
#include "ui_map_dialog.h"

#include <QListWidgetItem>
#include <QPushButton>

namespace {
constexpr int kViewIdRole = Qt::UserRole;
}  // namespace

TMapDialog::TMapDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TMapDialog>()) {
    ui->setupUi(this);
    UseFormFont(this);
    connect(ui->okButton, &QPushButton::clicked, this, &TMapDialog::GlueMaps);
    connect(ui->abortButton, &QPushButton::clicked, this, &TMapDialog::Abort);
    connect(ui->viewList, &QListWidget::itemSelectionChanged, this, &TMapDialog::ShowPreview);
    connect(ui->addSubViewCheck, &QCheckBox::toggled, this, &TMapDialog::ShowPreview);
    ui->viewSplitter->setStretchFactor(0, 1);
    ui->viewSplitter->setStretchFactor(1, 1);
    QPalette overlap = ui->overlapLabel->palette();
    overlap.setColor(QPalette::WindowText, TMapPreview::SubViewLinkOutline());
    ui->overlapLabel->setPalette(overlap);
    // Its height stays while it is empty, so that the dialog does not jump.
    ui->overlapLabel->setMinimumHeight(ui->overlapLabel->fontMetrics().height());
}

TMapDialog::~TMapDialog() = default;

void TMapDialog::ShowEntries(const QList<TMapViewEntry>& entries) {
    ui->viewList->clear();
    for (const TMapViewEntry& entry : entries) {
        auto* item = new QListWidgetItem(QString(4 * entry.Level, u' ') + entry.Path, ui->viewList);
        item->setData(kViewIdRole, entry.ID);
    }
}

int TMapDialog::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui->viewList->selectedItems();
    return selected.isEmpty() ? -1 : ui->viewList->row(selected.first());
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
    ui->overlapLabel->setText(subView && drawing.Error.isEmpty() ? OverlapText(drawing.CoveredBySubViewLink) : QString());
}

bool TMapDialog::Execute(const QList<TMapViewEntry>& entries, TMapViewChoice& choice, const TGlue& glue,
                         const TPreview& preview) {
    FPreview = preview;
    ui->previewArea->setVisible(bool(preview));
    ShowEntries(entries);
    if (choice.Index >= 0 && choice.Index < entries.size())
        ui->viewList->setCurrentRow(choice.Index);
    ui->viewList->setFocus();
    adjustPosition(parentWidget());

    FChoice = &choice;
    FGlue = glue;
    const bool ok = exec() == QDialog::Accepted;
    FChoice = nullptr;
    FGlue = nullptr;
    FPreview = nullptr;
    ShowPreview();  // lets go of the last drawing
    return ok;
}

void TMapDialog::GlueMaps() {
    TMapViewChoice chosen;
    chosen.Index = SelectedIndex();
    chosen.AddSubView = ui->addSubViewCheck->isChecked();
    if (FChoice)
        *FChoice = chosen;
    QString error;
    if (FGlue) {
        // The wait cursor while the maps are glued, not while the error box waits.
        const TWaitCursor wait;
        error = FGlue(chosen);
    }
    if (!error.isEmpty()) {
        ShowErrorBox(this, error);
        return;
    }
    accept();
}

void TMapDialog::Abort() {
    done(QDialog::Rejected);
}
