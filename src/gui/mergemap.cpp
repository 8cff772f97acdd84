#include "gui/mergemap.h"

#include "documents/merge_error.h"
#include "gui/iceberg_style.h"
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
}

TfrmMap::~TfrmMap() = default;

void TfrmMap::ShowEntries(const QList<TMapViewEntry>& entries) {
    ui->lstViewName->clear();
    for (const TMapViewEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, ui->lstViewName);
        item->setData(kViewIdRole, entry.ID);
    }
}

int TfrmMap::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ui->lstViewName->selectedItems();
    return selected.isEmpty() ? -1 : ui->lstViewName->row(selected.first());
}

bool TfrmMap::Execute(const QList<TMapViewEntry>& entries, TMapViewChoice& choice, const TGlue& glue) {
    ShowEntries(entries);
    if (choice.Index >= 0 && choice.Index < entries.size())
        ui->lstViewName->setCurrentRow(choice.Index);
    ui->lstViewName->setFocus();
    adjustPosition(parentWidget());

    FChoice = &choice;
    FGlue = glue;
    const bool ok = exec() == QDialog::Accepted;
    FChoice = nullptr;
    FGlue = nullptr;
    return ok;
}

void TfrmMap::btnMergeClick() {
    TMapViewChoice chosen;
    chosen.Index = SelectedIndex();
    chosen.AddSubView = ui->chkAddSubView->isChecked();
    if (FChoice)
        *FChoice = chosen;
    const QString error = FGlue ? FGlue(chosen) : QString();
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
    try {
        FMapMerge.CheckSecondMap(file);
    } catch (const std::exception&) {
        ShowErrorBox(this, QStringLiteral("Ошибка загрузки карты"));
        ui->lbledtSecondMap->clear();
    }
}
