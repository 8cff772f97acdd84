#include "gui/map_preview.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 6;        // pixels around the view
constexpr qreal kViewPadding = 8;  // view units around the objects, so that none is on the edge
constexpr qreal kMinZoom = 0.2;
constexpr qreal kMaxZoom = 40;

QColor ColorOr(const QString& text, const QColor& fallback) {
    const QColor color = QColor::fromString(text.trimmed());
    return color.isValid() ? color : fallback;
}

QRectF ToRectF(const TDrawRect& rect) {
    return QRectF(qreal(rect.X), qreal(rect.Y), qreal(rect.Width), qreal(rect.Height));
}

// A pen one pixel wide however the view is scaled.
QPen HairPen(const QColor& color, qreal width = 1, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color, width, style);
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

TMapPreview::TMapPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::WheelFocus);
}

QSize TMapPreview::sizeHint() const {
    return {320, 220};
}

QSize TMapPreview::minimumSizeHint() const {
    return {120, 90};
}

void TMapPreview::SetDrawing(const TViewDrawing& drawing) {
    // Another view starts fitted; the same one (the check box changed) keeps the zoom.
    if (drawing.ID != FDrawing.ID || drawing.Title != FDrawing.Title) {
        FZoom = 1;
        FPan = QPointF();
    }
    FDrawing = drawing;
    setToolTip(drawing.Title.isEmpty() ? QString() : drawing.Title + QStringLiteral("\nКолесо: масштаб, мышь: сдвиг, Ctrl+0: целиком"));
    update();
}

void TMapPreview::SetShowSubViewLink(bool show) {
    if (FShowLink == show)
        return;
    FShowLink = show;
    update();
}

QColor TMapPreview::SubViewLinkFill() {
    return QColor(255, 120, 0, 120);
}

QColor TMapPreview::SubViewLinkOutline() {
    return QColor(200, 40, 0);
}

QRectF TMapPreview::ContentRect() const {
    // What the view draws, not the whole canvas: a small view in a corner of a big canvas would
    // otherwise shrink to a few pixels. The link's place counts while it is shown.
    TDrawRect content;
    for (const TDrawnObject& object : FDrawing.Objects)
        content = content.United(object.Bounds);
    if (FShowLink)
        content = content.United(FDrawing.SubViewLink.Bounds);
    if (content.IsEmpty())
        content = FDrawing.Extent;
    QRectF rect = ToRectF(content);
    if (rect.isEmpty())
        rect = QRectF(0, 0, 1, 1);
    return rect.adjusted(-kViewPadding, -kViewPadding, kViewPadding, kViewPadding);
}

QTransform TMapPreview::ViewTransform() const {
    const QRectF content = ContentRect();
    const qreal availableWidth = qMax(this->width() - 2 * kMargin, 1);
    const qreal availableHeight = qMax(this->height() - 2 * kMargin, 1);
    const qreal scale = std::min(availableWidth / content.width(), availableHeight / content.height()) * FZoom;
    // Centred in the widget, then moved as the person dragged it.
    const QPointF centre = QPointF(this->width(), this->height()) / 2 + FPan;
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(scale, scale);
    transform.translate(-content.center().x(), -content.center().y());
    return transform;
}

void TMapPreview::FitView() {
    FZoom = 1;
    FPan = QPointF();
    update();
}

void TMapPreview::ZoomAt(const QPointF& at, qreal factor) {
    const qreal zoom = std::clamp(FZoom * factor, kMinZoom, kMaxZoom);
    if (zoom == FZoom)
        return;
    // The point under the cursor stays where it is.
    const QPointF centre = QPointF(width(), height()) / 2;
    FPan = (at - centre) - (zoom / FZoom) * (at - centre - FPan);
    FZoom = zoom;
    update();
}

void TMapPreview::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    ZoomAt(event->position(), std::pow(1.25, steps / 120.0));
    event->accept();
}

void TMapPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    FDragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void TMapPreview::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    FPan += event->position() - FDragFrom;
    FDragFrom = event->position();
    update();
}

void TMapPreview::mouseReleaseEvent(QMouseEvent* event) {
    unsetCursor();
    QWidget::mouseReleaseEvent(event);
}

void TMapPreview::mouseDoubleClickEvent(QMouseEvent*) {
    FitView();
}

QRectF TMapPreview::SubViewLinkArea() const {
    if (!FShowLink || !FDrawing.Error.isEmpty() || FDrawing.SubViewLink.Bounds.IsEmpty())
        return {};
    return ViewTransform().mapRect(ToRectF(FDrawing.SubViewLink.Bounds));
}

void TMapPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FDrawing.Error.isEmpty()) {
        painter.fillRect(rect(), palette().color(QPalette::Mid));
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignCenter | Qt::TextWordWrap,
                         FDrawing.Error);
        return;
    }
    // The view's background fills the whole widget: the content is fitted, and what lies
    // around it is the view too.
    painter.fillRect(rect(), ColorOr(FDrawing.BackgroundColor, Qt::white));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setTransform(ViewTransform());

    for (const TDrawnObject& object : FDrawing.Objects)
        DrawObject(painter, object, false);
    if (FShowLink)
        DrawSubViewLink(painter);
}

void TMapPreview::DrawObject(QPainter& painter, const TDrawnObject& object, bool nested) const {
    const QColor penColor = ColorOr(object.PenColor, Qt::black);
    // Pen width 0 is Qt's one pixel line, as it is the thinnest line in the product.
    const QPen pen = object.HasPen ? QPen(penColor, qreal(object.PenWidth)) : QPen(Qt::NoPen);
    if (object.HasRect) {
        const QRectF rect = ToRectF(object.Rect);
        // A group, which has neither pen nor brush, is framed lightly all the same; a text is not.
        const bool group = !object.HasPen && !object.HasBrush && !object.Objects.isEmpty();
        painter.setBrush(object.HasBrush ? QBrush(ColorOr(object.BrushColor, Qt::white)) : QBrush(Qt::NoBrush));
        painter.setPen(group ? HairPen(QColor(0, 0, 0, 90), 1, Qt::DotLine) : pen);
        const qreal rx = std::min(qreal(object.RadiusX), rect.width() / 2);
        const qreal ry = std::min(qreal(object.RadiusY), rect.height() / 2);
        if (rx > 0 && ry > 0)
            painter.drawRoundedRect(rect, rx, ry);
        else
            painter.drawRect(rect);
        if (!object.AttachedView.isEmpty())
            DrawLinkMark(painter, rect);
    }
    if (object.Points.size() > 1) {
        QPolygonF line;
        for (const TDrawPoint& p : object.Points)
            line << QPointF(qreal(p.X), qreal(p.Y));
        painter.setPen(object.HasPen ? pen : QPen(penColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    } else if (!object.HasRect && object.HasOrigin && object.Label.isEmpty()) {
        // Only an anchor: a small cross where it is.
        const QPointF at(qreal(object.Origin.X), qreal(object.Origin.Y));
        painter.setPen(HairPen(penColor));
        painter.drawLine(at - QPointF(3, 0), at + QPointF(3, 0));
        painter.drawLine(at - QPointF(0, 3), at + QPointF(0, 3));
    }
    DrawLabel(painter, object, nested);
    for (const TDrawnObject& inner : object.Objects)
        DrawObject(painter, inner, true);
}

void TMapPreview::DrawLabel(QPainter& painter, const TDrawnObject& object, bool nested) const {
    // A lamp's label goes beside it; inside a group, where lamps stand side by side and the group
    // has texts of its own, such labels would only run over each other.
    const bool small = object.HasRect && object.Rect.Width < 24;
    if (object.Label.isEmpty() || (small && nested))
        return;
    QFont font = LabelFont(object);
    painter.setPen(ColorOr(object.FontColor, Qt::black));
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (object.HasRect && object.Rect.Width >= 24) {
        const QRectF inside = ToRectF(object.Rect).adjusted(3, 0, -3, 0);
        font = LabelFont(object, inside.width());
        painter.save();
        painter.setFont(font);
        painter.setClipRect(ToRectF(object.Rect), Qt::IntersectClip);
        painter.drawText(inside, flags | (object.AttachedView.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter),
                         object.Label);
        painter.restore();
    } else if (object.HasRect) {
        painter.setFont(font);
        const QRectF rect = ToRectF(object.Rect);
        painter.drawText(QRectF(rect.right() + 4, rect.top() - 20, 4000, rect.height() + 40), flags | Qt::AlignLeft,
                         object.Label);
    } else if (object.HasOrigin) {
        painter.setFont(font);
        painter.drawText(QPointF(qreal(object.Origin.X), qreal(object.Origin.Y)), object.Label);
    }
}

QFont TMapPreview::LabelFont(const TDrawnObject& object, qreal width) {
    QFont font;
    // The view names a Windows font; where it is missing, the nearest in width and shape.
    QStringList families = {QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    if (!object.FontFace.isEmpty())
        families.prepend(object.FontFace);
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(int(std::clamp<qint64>(object.FontHeight > 0 ? object.FontHeight : 12, 4, 200)));
    font.setBold(object.FontBold);
    // The font on this machine may be wider than the one the view was laid out with: the text is
    // narrowed to the width it was meant to take, measured with the font that is drawn.
    // Glyphs do not narrow in exact proportion, so the text is measured again until it fits.
    qreal needed = QFontMetricsF(font).horizontalAdvance(object.Label);
    for (int stretch = 100; width > 0 && needed > width && stretch > 50;) {
        stretch = std::max(50, std::min(stretch - 1, int(stretch * width / needed)));
        font.setStretch(stretch);
        needed = QFontMetricsF(font).horizontalAdvance(object.Label);
    }
    return font;
}

void TMapPreview::DrawLinkMark(QPainter& painter, const QRectF& rect) const {
    // A small arrow in the top right corner: this object leads to another view.
    const qreal size = std::min({rect.width(), rect.height(), qreal(14)}) * 0.7;
    if (size < 3)
        return;
    const QPointF corner = rect.topRight() + QPointF(-size * 0.35, size * 0.35);
    QPainterPath arrow;
    arrow.moveTo(corner + QPointF(-size, size));
    arrow.lineTo(corner);
    arrow.moveTo(corner + QPointF(-size * 0.6, 0));
    arrow.lineTo(corner);
    arrow.lineTo(corner + QPointF(0, size * 0.6));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(20, 80, 200), std::max<qreal>(size / 5, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arrow);
    painter.restore();
}

void TMapPreview::DrawSubViewLink(QPainter& painter) const {
    const TDrawnObject& link = FDrawing.SubViewLink;
    if (link.Bounds.IsEmpty())
        return;
    painter.save();
    // What it would lie over is outlined, so that it can be told apart under the new link.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(HairPen(SubViewLinkOutline(), 1.5, Qt::DashLine));
    for (const TDrawnObject& object : FDrawing.Objects)
        if (object.UnderSubViewLink)
            painter.drawRect(ToRectF(object.Bounds));
    const QRectF rect = ToRectF(link.Bounds);
    painter.setBrush(SubViewLinkFill());
    painter.setPen(HairPen(SubViewLinkOutline(), 2.5, Qt::DashLine));
    painter.drawRect(rect);
    DrawLinkMark(painter, rect);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    // The caption on a plate of its own, so that no line of the view runs through it.
    const QString caption = QStringLiteral("Новый подвид");
    const QFontMetricsF metrics(font);
    QRectF plate(QPointF(), QSizeF(metrics.horizontalAdvance(caption) + 8, metrics.height() + 4));
    plate.moveCenter(rect.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(plate, 3, 3);
    painter.setPen(SubViewLinkOutline().darker(140));
    painter.drawText(plate, Qt::AlignCenter, caption);
    painter.restore();
}
