/*
 * Turns the markup of one view into plain drawing data, reading a pugixml tree without changing
 * it. Objects are read recursively, and a missing or malformed number drops the shape it belongs
 * to or falls back to a default instead of failing. The view reader gathers the view's direct
 * objects, attaches the link drawing it is given and then completes the whole. The link drawing is
 * parsed from the shared text once and kept for later calls.
 */
#include "map_merge/view_drawing.h"

#include "map_merge/sub_view_link.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace {

QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// A 32-bit integer in decimal, blanks around it allowed, as the file's integers are; nothing
// when the text is not one.
std::optional<qint64> Int32(std::string_view Value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!Value.empty() && blank(Value.front()))
        Value.remove_prefix(1);
    while (!Value.empty() && blank(Value.back()))
        Value.remove_suffix(1);
    // std::from_chars takes a minus sign but no plus, so a plus is removed first.
    if (!Value.empty() && Value.front() == '+')
        Value.remove_prefix(1);
    qint64 number = 0;
    // Parsed into 64 bits, so 3000000000 is read and then refused by the range check. The end must
    // be reached too: "12px" gives nothing.
    const auto [end, error] = std::from_chars(Value.data(), Value.data() + Value.size(), number);
    if (Value.empty() || error != std::errc() || end != Value.data() + Value.size() ||
        number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return number;
}

std::optional<qint64> IntAttr(pugi::xml_node Node, const char* Name) {
    const pugi::xml_attribute attr = Node.attribute(Name);
    return attr ? Int32(attr.value()) : std::nullopt;
}

std::optional<TDrawPoint> ReadPoint(pugi::xml_node Node) {
    const auto x = IntAttr(Node, "x");
    const auto y = IntAttr(Node, "y");
    if (!Node || !x || !y)
        return std::nullopt;
    return TDrawPoint{*x, *y};
}

}  // namespace

TDrawnObject ReadDrawnObject(pugi::xml_node Object) {
    TDrawnObject drawn;
    if (const pugi::xml_node rect = Object.child("Rect")) {
        const auto x = IntAttr(rect, "x");
        const auto y = IntAttr(rect, "y");
        const auto width = IntAttr(rect, "Width");
        const auto height = IntAttr(rect, "Height");
        if (x && y && width && height && *width != 0 && *height != 0) {
            // A rectangle given from its other corner is the same rectangle.
            drawn.HasRect = true;
            // With x 100 and Width -30 the left edge becomes 70 and the width 30. The sums of two
            // 32-bit values are held in 64 bits and cannot overflow.
            drawn.Rect = {std::min(*x, *x + *width), std::min(*y, *y + *height), qAbs(*width), qAbs(*height)};
        }
    }
    if (const auto radius = ReadPoint(Object.child("Radius"))) {
        drawn.RadiusX = qAbs(radius->X);
        drawn.RadiusY = qAbs(radius->Y);
    }
    // A point lacking a readable coordinate is skipped; the rest keep their order.
    for (const pugi::xml_node point : Object.child("Points").children("Point"))
        if (const auto p = ReadPoint(point))
            drawn.Points.append(*p);
    if (const auto origin = ReadPoint(Object.child("Origin"))) {
        drawn.HasOrigin = true;
        drawn.Origin = *origin;
    }
    if (const pugi::xml_node pen = Object.child("Pen")) {
        drawn.HasPen = true;
        // A missing or unreadable width counts as 1, a negative one as 0.
        drawn.PenWidth = qMax<qint64>(IntAttr(pen, "width").value_or(1), 0);
        drawn.PenColor = Text(pen.attribute("color").value());
    }
    if (const pugi::xml_node brush = Object.child("Brush")) {
        drawn.HasBrush = true;
        drawn.BrushColor = Text(brush.attribute("color").value());
    }
    drawn.Label = Text(Object.child_value("Label"));
    if (const pugi::xml_node font = Object.child("Font")) {
        drawn.FontColor = Text(font.attribute("color").value());
        // The sign is dropped, so -13 and 13 give the same height.
        drawn.FontHeight = qAbs(Int32(font.child_value("Height")).value_or(0));
        drawn.FontBold = Int32(font.child_value("Weight")).value_or(400) >= 600;
        drawn.FontFace = Text(font.child_value("FaceName"));
    }
    drawn.AttachedView = Text(Object.child_value("AttachedView")).trimmed();
    for (const pugi::xml_node nested : Object.children("Object"))
        drawn.Objects.append(ReadDrawnObject(nested));
    return drawn;
}

// A null View is accepted: pugixml gives it no attributes and no children, so the result has no
// objects of its own, just the link.
TViewDrawing ReadViewDrawing(pugi::xml_node View, const TDrawnObject& SubViewLink) {
    TViewDrawing drawing;
    drawing.ID = Text(View.attribute("id").value());
    drawing.Title = Text(View.attribute("title").value());
    drawing.BackgroundColor = Text(View.attribute("backgroundColor").value());
    for (const pugi::xml_node object : View.children("Object"))
        drawing.Objects.append(ReadDrawnObject(object));
    drawing.SubViewLink = SubViewLink;
    CompleteViewDrawing(drawing);
    return drawing;
}

// Head and tail are joined with no id between them. The static is filled on the first call, so the
// returned reference stays valid for later callers.
const TDrawnObject& SubViewLinkDrawing() {
    static const TDrawnObject link = [] {
        const QByteArray text = (kSubViewLinkHead + kSubViewLinkTail).toUtf8();
        pugi::xml_document doc;
        doc.load_buffer(text.constData(), size_t(text.size()));
        TDrawnObject drawn = ReadDrawnObject(doc.child("Object"));
        // ReadDrawnObject leaves an object uncompleted, so the link is completed here.
        CompleteDrawnObject(drawn);
        return drawn;
    }();
    return link;
}
