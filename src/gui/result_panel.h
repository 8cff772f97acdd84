#pragma once

#include "record/run_record.h"
#include "record/run_summary.h"

#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

// After a failed run: a root folder without "Куда" and "Откуда" whose parent holds both gets a line
// naming the parent; empty otherwise.
QString RootHint(const QString& root);

// The main window's widgets the result panel works with.
struct TResultWidgets {
    QWidget* Panel = nullptr;
    QLabel* PathLabel = nullptr;
    QLabel* SummaryLabel = nullptr;
    QPushButton* OpenResult = nullptr;
};

// Under the protocol once a run has ended: where its result is and what the merge did, or, after
// a failure, what it leaves and a hint at the root.
class TResultPanel {
public:
    explicit TResultPanel(const TResultWidgets& widgets);

    // typedRoot is the root as the box shows it, for a run that made no record.
    void Show(bool success, const std::optional<TRunRecord>& record, const std::optional<TRunSummary>& summary,
              const QString& typedRoot);
    // Out of sight while a run works; it still knows the last result.
    void Hide();
    // Stale: out of sight and the result forgotten.
    void Clear();
    // The last successful run's result folder; empty after any other.
    const QString& ResultFolder() const { return FResultFolder; }
    // What the panel tells, line by line: the result, and after success what the merge did.
    QStringList Told(bool success) const;

private:
    TResultWidgets ui;
    QString FResultFolder;
};
