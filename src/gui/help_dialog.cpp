#include "gui/help_dialog.h"

#include "gui/iceberg_style.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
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

QString THelpDialog::GuideText() {
    QFile file(QStringLiteral(":/guide/guide.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
