#pragma once

#include "common/run_ui.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TMapDialog;
}
class QTreeWidgetItem;

// The map dialog: the views of the destination map as a tree of their own titles (the whole path
// as a tooltip), a filter on any part of the path, the choice "Создать подвид..." and "Ок",
// which has the run glue the maps. The gluing itself is the core's (TMapGlue).
class TMapDialog : public QDialog {
    Q_OBJECT

public:
    using TGlue = std::function<QString(const TMapViewChoice&)>;
    using TPreview = std::function<TViewDrawing(int)>;

    explicit TMapDialog(QWidget* parent = nullptr);
    ~TMapDialog() override;

    // Lists the entries, selects choice.Index and shows the dialog modally. "Ок", enabled only
    // while a listed view is selected, puts the selection and the check box into choice and
    // calls glue(choice): an empty result ends the dialog with true, an error text is shown and
    // the dialog stays open. "Прервать", Escape and the close box return false once the person
    // confirms it; Escape in a filter that holds text clears it, Enter there moves into the
    // views. The check box keeps its state from one showing to the next. preview(index), when
    // given, describes the view of an entry: the selected view is drawn beside the list.
    bool Execute(const QList<TMapViewEntry>& entries, TMapViewChoice& choice, const TGlue& glue,
                 const TPreview& preview = {});

    // The line under the list that tells how many objects the new sub-view's link would lie
    // over; empty when it lies over none.
    static QString OverlapText(int covered);

    // A line about where the rows' values come from (answers remembered from an earlier run);
    // empty hides it.
    void SetNote(const QString& text);
    // "Назад" for the next showing: it ends the dialog without a question, keeping what was
    // edited (Execute returns false and WentBack() true).
    void SetBackEnabled(bool enabled);
    bool WentBack() const { return FWentBack; }
    // Ticks or clears "Создать подвид..." before the next showing (the box keeps its state otherwise).
    void SetSubView(bool add);

private Q_SLOTS:
    void GlueMaps();
    void Abort();
    void ShowPreview();
    // Shows the views whose path holds the text (any case, "ё" as "е"), with the views above
    // them; when none does, nothing stays selected.
    void Filter(const QString& text);

public Q_SLOTS:
    // Asks "Прервать объединение?" first; only "Да" ends the dialog.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool Matches(const QTreeWidgetItem* item, const QString& key);
    void ShowEntries(const QList<TMapViewEntry>& entries);
    int SelectedIndex() const;

    std::unique_ptr<Ui::TMapDialog> ui;
    QLabel* FNote = nullptr;
    bool FWentBack = false;
    TMapViewChoice* FChoice = nullptr;
    TGlue FGlue;
    TPreview FPreview;
    QList<QTreeWidgetItem*> FItems;  // entry K's item at K
    bool FGluing = false;
};
