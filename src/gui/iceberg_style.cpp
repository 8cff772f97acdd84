/*
 * Gives the program one look and supplies the small helpers its windows and message boxes share.
 * ApplyIcebergClassico wraps Fusion in a proxy style that overrides one hint and the focus
 * drawing, then sets the palette and the font on the whole application. The message box helpers
 * build a box on the stack, widen it through FitTitle and block in exec until it is answered. The
 * remaining functions hand out colours, fonts, a comparison key for filters and a hidden note
 * label, and none of them keeps state between calls.
 */
#include "gui/iceberg_style.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// Fusion, with plain text buttons in the message boxes as on the classic desktop.
class TIcebergStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Keyboard focus in plain sight: a frame in the selection's blue, two pixels on buttons.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Replaces the base style's focus rectangle altogether, hence the return before the call
        // to the base.
        if (element == PE_FrameFocusRect) {
            painter->save();
            painter->setPen(QPen(FocusColor(), 1));
            painter->setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the half-pixel inset keeps the whole line inside
            // the rectangle: at width 20 the path runs from 0.5 to 19.5 and the stroke covers 0 to
            // 20.
            painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The base draws the button first; in the other order its bevel would cover the ring.
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_Enabled)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(FocusColor(), 2));
            painter->setBrush(Qt::NoBrush);
            // With a two-pixel pen, an inset of 2 puts the stroke between 1 and 3 pixels from the
            // button's edge, so nothing is clipped.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(2, 2, -2, -2), 2, 2);
            painter->restore();
        }
    }
};

// The palette: ice-blue greys for surfaces, a steel blue for the selection, ink for text.
const QColor kWindow(0xE8, 0xEE, 0xF4);
const QColor kButton(0xDD, 0xE6, 0xEF);
const QColor kBase(0xFB, 0xFC, 0xFE);
const QColor kAlternateBase(0xEF, 0xF4, 0xF9);
const QColor kText(0x1C, 0x28, 0x35);
// Also used for placeholder text, so a change here alters both.
const QColor kDisabledText(0x8C, 0x98, 0xA6);
const QColor kHighlight(0x4F, 0x7F, 0xB0);
const QColor kLink(0x2D, 0x5F, 0x95);

}  // namespace

QColor FocusColor() {
    return QColor(0x1F, 0x5F, 0xBF);
}

QString ApplicationTitle() {
    return QStringLiteral("Объединение настроек ЛУВЕРТ.SCADA");
}

// The proxy takes ownership of the Fusion style and the application takes ownership of the proxy,
// so nothing is deleted here. Palette and font are applied whichever branch is taken.
void ApplyIcebergClassico(QApplication& app) {
    // A missing style is not fatal: the platform's own style stays and start-up goes on.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new TIcebergStyle(fusion));
    else
        qWarning("Iceberg Classico: the Fusion style is not available");

    QPalette palette;
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::AlternateBase, kAlternateBase);
    palette.setColor(QPalette::ToolTipBase, QColor(0xF6, 0xF9, 0xFC));
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::PlaceholderText, kDisabledText);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Button, kButton);
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Midlight, QColor(0xF0, 0xF4, 0xF8));
    palette.setColor(QPalette::Mid, QColor(0xB4, 0xC0, 0xCC));
    palette.setColor(QPalette::Dark, QColor(0x8E, 0x9C, 0xAB));
    palette.setColor(QPalette::Shadow, QColor(0x5E, 0x6B, 0x78));
    palette.setColor(QPalette::Highlight, kHighlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, kLink);
    palette.setColor(QPalette::LinkVisited, QColor(0x5A, 0x4E, 0x8C));
    // setColor without a group writes the active, inactive and disabled groups alike, so the
    // group-specific colours from here on must come after the general ones or they would be
    // overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, kDisabledText);
    // A disabled field takes the window's colour and so blends into the surface around it.
    palette.setColor(QPalette::Disabled, QPalette::Base, kWindow);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xA9, 0xB7, 0xC6));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x8F, 0xAE, 0xCD));
    QApplication::setPalette(palette);

    app.setFont(FormFont());
}

QFont FormFont(int pointSize) {
    QFont font;
    // Order matters: Qt tries the families from first to last.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setPointSize(pointSize);
    return font;
}

void UseFormFont(QWidget* window) {
    window->setFont(FormFont());
}

QColor InactiveCaptionColor() {
    return QColor(0xDA, 0xE1, 0xE9);
}

QColor ActiveCaptionColor() {
    return QColor(0xC2, 0xD6, 0xEB);
}

QString MessageBoxText(const QString& text) {
    // Only the pair is replaced: "a\r\nb" becomes "a\nb", while a lone CR or LF stays as it is.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), MessageBoxText(text), QMessageBox::Ok, parent);
    FitTitle(box);
    box.exec();
}

void FitTitle(QMessageBox& box) {
    // Qt sizes a box by its text only; the title bar of a window manager needs room for the
    // caption in its own, larger font and for its buttons.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // The caption is estimated as bold and 1.3 times the box's font: 8 pt is measured as 10.4 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    // The caption must be set before this call, since its measured width decides the result: a
    // caption of 300 pixels asks for 440.
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 140;
    // QMessageBox works out its own size from its layout, so the width is forced by a spacer of
    // zero height in a new last row across all columns. With another kind of layout the box keeps
    // its size.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

bool AskNoByDefault(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& objectName) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(objectName);
    // Both buttons exist because the constructor asked for them. Their texts are set here, so they
    // are Russian even without Qt's translations.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(QMessageBox::No);
    // Closing the box from its title bar counts as Escape too, so it also yields false.
    box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

bool ConfirmAbortRun(QWidget* parent) {
    return AskNoByDefault(parent, QMessageBox::Question, QStringLiteral("Прервать объединение?"),
                          QStringLiteral("abortQuestion"));
}

QString FilterKey(const QString& text) {
    // Folding comes first and turns "Ё" into "ё", so one replacement covers both cases: "Ёлка"
    // becomes "елка". Both the filter and the text it is compared with need this key.
    QString key = text.toCaseFolded();
    key.replace(u'ё', u'е');
    return key;
}

// The dialog must already have its layout: a box layout takes the note at its start, a grid in a
// new last row across all columns. The dialog owns the label.
QLabel* AddNoteLine(QWidget* dialog) {
    auto* note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setWordWrap(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QColor(0x2D, 0x5F, 0x95));
    note->setPalette(palette);
    if (auto* box = qobject_cast<QBoxLayout*>(dialog->layout()))
        box->insertWidget(0, note);
    else if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    // Setting a text later does not reveal the label; the caller has to show it.
    note->hide();
    return note;
}
