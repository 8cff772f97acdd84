/*
 * Shows the user guide, Markdown text held in the program's resources, in one modeless window that
 * all callers share. AddGuideButton ties a dialog's button and help key to ShowGuide, which
 * creates the window or moves it under the asking window, shows it and has ShowSection scroll to
 * the wanted heading.
 */
#include "gui/help_dialog.h"

#include "gui/iceberg_style.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

THelpDialog::THelpDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowTitle(QStringLiteral("Справка - ") + ApplicationTitle());
    auto* layout = new QVBoxLayout(this);
    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("helpBrowser"));
    FBrowser->setOpenExternalLinks(true);
    FBrowser->setMarkdown(GuideText());
    layout->addWidget(FBrowser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(780, 620);
}

// Returns a null string when the resource cannot be opened, which leaves the browser empty.
QString THelpDialog::GuideText() {
    QFile file(QStringLiteral(":/guide/guide.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Takes the first heading whose text equals the given one exactly. An empty or unknown heading
// shows the guide from its start and leaves FSection empty.
void THelpDialog::ShowSection(const QString& heading) {
    QTextDocument* document = FBrowser->document();
    QTextBlock found = document->begin();
    FSection.clear();
    if (!heading.isEmpty())
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (block.blockFormat().headingLevel() > 0 && block.text() == heading) {
                found = block;
                FSection = heading;
                break;
            }
    FBrowser->setTextCursor(QTextCursor(found));
    // The heading at the top of the window, not merely somewhere in sight.
    const auto scroll = [this, document, found] {
        FBrowser->verticalScrollBar()->setValue(int(document->documentLayout()->blockBoundingRect(found).top()));
    };
    scroll();
    QMetaObject::invokeMethod(this, scroll, Qt::QueuedConnection);  // once the layout has its width
}

THelpDialog* ShowGuide(QWidget* from, const QString& heading) {
    // Becomes null by itself when the window is destroyed along with its owner, and the next call
    // then builds a new one.
    static QPointer<THelpDialog> help;
    QWidget* owner = from ? from->window() : nullptr;
    if (!help) {
        help = new THelpDialog(owner);
    } else if (help->parentWidget() != owner) {
        // Keeps its place and size in its new owner.
        const QRect geometry = help->geometry();
        // A modal dialog blocks windows that are not its descendants, so the guide has to belong
        // to the one asking. Passing the flags keeps it a separate window; setParent also hides
        // it, hence the show() below.
        help->setParent(owner, help->windowFlags());
        help->setGeometry(geometry);
    }
    help->setModal(false);
    help->show();
    help->ShowSection(heading);
    help->raise();
    help->activateWindow();
    return help;
}

void AddGuideButton(QWidget* dialog, QPushButton* button, const QString& heading) {
    auto* action = new QAction(QStringLiteral("Справка"), dialog);
    action->setShortcut(QKeySequence::HelpContents);
    action->setShortcutContext(Qt::WindowShortcut);
    dialog->addAction(action);
    QObject::connect(action, &QAction::triggered, dialog, [dialog, heading] { ShowGuide(dialog, heading); });
    // The button triggers the action, so a click and the shortcut take the same path.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    button->setToolTip(QStringLiteral("Руководство пользователя, раздел об этом окне (F1)"));
}
