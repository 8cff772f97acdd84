#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

// "Справка": the user guide, shipped inside the program as a resource, in a window of its own
// that stays open beside the main window and beside a run's dialogs.
class THelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit THelpDialog(QWidget* parent = nullptr);

    // The guide's Markdown text as the program carries it; empty when the resource is missing.
    static QString GuideText();

    // Scrolls to the heading with this text (the guide's top when empty or not found).
    void ShowSection(const QString& heading);
    // The heading the guide was last opened at; empty for its top.
    QString Section() const { return FSection; }

private:
    QTextBrowser* FBrowser = nullptr;
    QString FSection;
};

// Opens the program's one guide window at a section, without closing anything. A modal dialog
// blocks every window but its own children, so the guide becomes a child of the window it is
// opened from: from a run's dialog it can be read and scrolled while the dialog waits.
THelpDialog* ShowGuide(QWidget* from, const QString& heading = QString());

// A dialog's "Справка" button and F1 open the guide at the dialog's own section.
void AddGuideButton(QWidget* dialog, QPushButton* button, const QString& heading);
