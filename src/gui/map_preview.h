#pragma once

#include "documents/map_drawing.h"

#include <QRectF>
#include <QTransform>
#include <QWidget>

class QPainter;

// The drawing of one view of the destination map in the map dialog: its background, its objects
// as the file describes them (links marked), and, when asked, the link object that a new sub-view
// would add, set off over whatever it covers. What the view draws is fitted into the widget with
// its proportions kept; the wheel zooms at the cursor, a drag moves the drawing, Ctrl+0 (or a
// double click) fits it again.
class TMapPreview : public QWidget {
    Q_OBJECT

public:
    explicit TMapPreview(QWidget* parent = nullptr);

    void SetDrawing(const TViewDrawing& drawing);
    const TViewDrawing& Drawing() const { return FDrawing; }
    void SetShowSubViewLink(bool show);
    bool ShowSubViewLink() const { return FShowLink; }

    // From the view's coordinates to the widget's, for the present size, zoom and pan.
    QTransform ViewTransform() const;
    // The part of the view that is fitted: its objects (and the link while shown), padded.
    QRectF ContentRect() const;
    qreal Zoom() const { return FZoom; }
    void FitView();
    void ZoomAt(const QPointF& at, qreal factor);
    // A label's font: the view's face, or the nearest one this machine has; given a width, narrowed
    // so that the label fits it.
    static QFont LabelFont(const TDrawnObject& object, qreal width = 0);
    // Where the sub-view's link object is drawn in the widget; empty when it is not shown.
    QRectF SubViewLinkArea() const;

    // The colours the link object of a new sub-view is set off with.
    static QColor SubViewLinkFill();
    static QColor SubViewLinkOutline();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DrawObject(QPainter& painter, const TDrawnObject& object, bool nested) const;
    void DrawLabel(QPainter& painter, const TDrawnObject& object, bool nested) const;
    void DrawLinkMark(QPainter& painter, const QRectF& rect) const;
    void DrawSubViewLink(QPainter& painter) const;

    TViewDrawing FDrawing;
    bool FShowLink = false;
    qreal FZoom = 1;      // 1: fitted
    QPointF FPan;         // pixels the drawing was dragged by
    QPointF FDragFrom;
};
