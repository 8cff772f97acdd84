#pragma once

#include <QDialog>

class QTextBrowser;

// "Справка": the user guide, shipped inside the program as a resource, in a window of its own
// that stays open beside the main window.
class THelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit THelpDialog(QWidget* parent = nullptr);

    // The guide's Markdown text as the program carries it; empty when the resource is missing.
    static QString GuideText();

private:
    QTextBrowser* FBrowser = nullptr;
};
