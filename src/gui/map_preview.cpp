#include "gui/map_preview.h"

#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace {

constexpr int kMargin = 6;        // pixels around the view
constexpr qreal kViewPadding = 8;  // view units after the last object, so that it is not on the edge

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
}

QSize TMapPreview::sizeHint() const {
    return {320, 220};
}

QSize TMapPreview::minimumSizeHint() const {
    return {120, 90};
}

void TMapPreview::SetDrawing(const TViewDrawing& drawing) {
    FDrawing = drawing;
    setToolTip(drawing.Title);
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

QTransform TMapPreview::ViewTransform() const {
    const TDrawRect& extent = FDrawing.Extent;
    const qreal width = qMax<qreal>(qreal(extent.Width) + kViewPadding, 1);
    const qreal height = qMax<qreal>(qreal(extent.Height) + kViewPadding, 1);
    const qreal availableWidth = qMax(this->width() - 2 * kMargin, 1);
    const qreal availableHeight = qMax(this->height() - 2 * kMargin, 1);
    const qreal scale = std::min(availableWidth / width, availableHeight / height);
    // Centred in the widget.
    const qreal left = (this->width() - width * scale) / 2;
    const qreal top = (this->height() - height * scale) / 2;
    QTransform transform;
    transform.translate(left, top);
    transform.scale(scale, scale);
    transform.translate(-qreal(extent.X), -qreal(extent.Y));
    return transform;
}

QRectF TMapPreview::SubViewLinkArea() const {
    if (!FShowLink || !FDrawing.Error.isEmpty() || FDrawing.SubViewLink.Bounds.IsEmpty())
        return {};
    return ViewTransform().mapRect(ToRectF(FDrawing.SubViewLink.Bounds));
}

void TMapPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    if (!FDrawing.Error.isEmpty()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignCenter | Qt::TextWordWrap,
                         FDrawing.Error);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setTransform(ViewTransform());

    const TDrawRect& extent = FDrawing.Extent;
    const QRectF canvas(qreal(extent.X), qreal(extent.Y), qreal(extent.Width) + kViewPadding,
                        qreal(extent.Height) + kViewPadding);
    painter.fillRect(canvas, ColorOr(FDrawing.BackgroundColor, Qt::white));
    painter.setPen(HairPen(palette().color(QPalette::Dark)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(canvas);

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
    QFont font = painter.font();
    if (!object.FontFace.isEmpty())
        font.setFamilies({object.FontFace, font.family()});
    font.setPixelSize(int(std::clamp<qint64>(object.FontHeight > 0 ? object.FontHeight : 12, 4, 200)));
    font.setBold(object.FontBold);
    painter.setFont(font);
    painter.setPen(ColorOr(object.FontColor, Qt::black));
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (object.HasRect && object.Rect.Width >= 24) {
        const QRectF inside = ToRectF(object.Rect).adjusted(3, 0, -3, 0);
        painter.save();
        painter.setClipRect(ToRectF(object.Rect), Qt::IntersectClip);
        painter.drawText(inside, flags | (object.AttachedView.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter),
                         object.Label);
        painter.restore();
    } else if (object.HasRect) {
        const QRectF rect = ToRectF(object.Rect);
        painter.drawText(QRectF(rect.right() + 4, rect.top() - 20, 4000, rect.height() + 40), flags | Qt::AlignLeft,
                         object.Label);
    } else if (object.HasOrigin) {
        painter.drawText(QPointF(qreal(object.Origin.X), qreal(object.Origin.Y)), object.Label);
    }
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
    painter.setPen(SubViewLinkOutline().darker(140));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Новый подвид"));
    painter.restore();
}
