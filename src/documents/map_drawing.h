#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One view of "map.conf" as the map dialog draws it: what the file says about the look of each
// object, in the view's own coordinates (nested objects use them too). Only read from the map;
// a value the file holds in a form that cannot be drawn is left out rather than refused.

struct TDrawPoint {
    qint64 X = 0;
    qint64 Y = 0;
    bool operator==(const TDrawPoint&) const = default;
};

// A rectangle of whole units: it covers X .. X + Width - 1 across, Y .. Y + Height - 1 down.
struct TDrawRect {
    qint64 X = 0;
    qint64 Y = 0;
    qint64 Width = 0;
    qint64 Height = 0;

    qint64 Right() const { return X + Width; }    // the first column after it
    qint64 Bottom() const { return Y + Height; }  // the first row after it
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // Whether the two share at least one unit; an empty rectangle meets nothing.
    bool Intersects(const TDrawRect& Other) const;
    // The smallest rectangle holding both; an empty one adds nothing.
    TDrawRect United(const TDrawRect& Other) const;
    bool operator==(const TDrawRect&) const = default;
};

struct TDrawnObject {
    bool HasRect = false;
    TDrawRect Rect;            // "Rect", with a positive size
    qint64 RadiusX = 0;        // "Radius": the rectangle's rounded corners
    qint64 RadiusY = 0;
    QList<TDrawPoint> Points;  // "Points": a polyline
    bool HasOrigin = false;
    TDrawPoint Origin;         // "Origin": where the object is anchored

    bool HasPen = false;       // "Pen": the outline; without it a rectangle has none
    qint64 PenWidth = 1;
    QString PenColor;          // as the file writes it ("#rrggbb"); empty: black
    bool HasBrush = false;     // "Brush": the fill; without it a rectangle is not filled
    QString BrushColor;

    QString Label;             // "Label"
    QString FontColor;         // "Font": empty colour is black, height 0 the default size
    qint64 FontHeight = 0;     // the font's height in pixels, as the file's negative "Height" means it
    bool FontBold = false;
    QString FontFace;

    QString AttachedView;      // a link object leads to the view of this id
    QList<TDrawnObject> Objects;  // nested objects

    // Everything the object draws, its nested objects included (labels aside, whose size depends
    // on the font); a point or a straight line counts one unit wide. Empty when it draws nothing.
    TDrawRect Bounds;
    // Whether the link object that a new sub-view adds would lie over it.
    bool UnderSubViewLink = false;
};

struct TViewDrawing {
    QString ID;
    QString Title;
    QString BackgroundColor;       // as the file writes it; empty: none given
    QList<TDrawnObject> Objects;   // the view's own objects in document order, not its nested views
    // The link object that "Создать подвид..." puts on the view, at its fixed place.
    TDrawnObject SubViewLink;
    int CoveredBySubViewLink = 0;  // how many of Objects it would lie over
    // What a drawing must show: the view's corner (0, 0), every object and the link's place.
    TDrawRect Extent;
    // Why the view could not be read (the map no longer loads, say); the rest is empty then.
    QString Error;
};

// Computes the Bounds of an object and of every object nested in it.
void CompleteDrawnObject(TDrawnObject& Object);
// Computes Bounds of every object, which objects the link would lie over and the extent;
// the reader calls it once the objects are in place.
void CompleteViewDrawing(TViewDrawing& Drawing);
