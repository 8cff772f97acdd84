/*
 * Works out what area each drawn object covers, then which objects the sub-view link would overlap
 * and how large the whole drawing is. Rectangles are half-open, so Right and Bottom lie just
 * outside.
 */
#include "documents/map_drawing.h"

#include <algorithm>

bool TDrawRect::Intersects(const TDrawRect& Other) const {
    // Without this test a rectangle of zero width at X 5 would pass the comparisons against one
    // covering 0 to 9.
    if (IsEmpty() || Other.IsEmpty())
        return false;
    // Strict comparisons: X 0 with Width 10 does not meet a rectangle starting at X 10.
    return X < Other.Right() && Other.X < Right() && Y < Other.Bottom() && Other.Y < Bottom();
}

TDrawRect TDrawRect::United(const TDrawRect& Other) const {
    if (Other.IsEmpty())
        return *this;
    if (IsEmpty())
        return Other;
    const qint64 left = std::min(X, Other.X);
    const qint64 top = std::min(Y, Other.Y);
    // Uniting {0, 0, 1, 1} with {5, 5, 2, 2} gives {0, 0, 7, 7}.
    return {left, top, std::max(Right(), Other.Right()) - left, std::max(Bottom(), Other.Bottom()) - top};
}

namespace {

// A point as a rectangle one unit wide, so that it can be met.
TDrawRect PointRect(const TDrawPoint& P) {
    return {P.X, P.Y, 1, 1};
}

}  // namespace

void CompleteDrawnObject(TDrawnObject& Object) {
    TDrawRect bounds;
    if (Object.HasRect)
        bounds = Object.Rect;
    if (!Object.Points.isEmpty()) {
        TDrawRect line = PointRect(Object.Points.first());
        for (const TDrawPoint& p : Object.Points)
            line = line.United(PointRect(p));
        bounds = bounds.United(line);
    }
    if (Object.HasOrigin)
        bounds = bounds.United(PointRect(Object.Origin));
    for (TDrawnObject& nested : Object.Objects) {
        // The nested bounds must be computed before they are united below.
        CompleteDrawnObject(nested);
        bounds = bounds.United(nested.Bounds);
    }
    Object.Bounds = bounds;
}

void CompleteViewDrawing(TViewDrawing& Drawing) {
    // Comes first, because the loop compares every object with the link's bounds.
    CompleteDrawnObject(Drawing.SubViewLink);
    Drawing.Extent = TDrawRect{0, 0, 1, 1}.United(Drawing.SubViewLink.Bounds);
    // Reset so that a repeated call does not count twice.
    Drawing.CoveredBySubViewLink = 0;
    for (TDrawnObject& object : Drawing.Objects) {
        CompleteDrawnObject(object);
        object.UnderSubViewLink = object.Bounds.Intersects(Drawing.SubViewLink.Bounds);
        if (object.UnderSubViewLink)
            ++Drawing.CoveredBySubViewLink;
        Drawing.Extent = Drawing.Extent.United(object.Bounds);
    }
}
