#pragma once

#include "documents/map_drawing.h"

#include <pugixml.hpp>

// Reads the drawing of a view for the map dialog straight from the loaded tree: the typed
// accessors would add every absent child they are asked for, and a preview changes nothing.

// One "Object" element with its nested objects.
TDrawnObject ReadDrawnObject(pugi::xml_node Object);

// One "Container" element: its title, background and own objects (not its nested views), with
// SubViewLink as the link object a sub-view would add; completed (bounds, overlap, extent).
TViewDrawing ReadViewDrawing(pugi::xml_node View, const TDrawnObject& SubViewLink);

// The link object that "Создать подвид..." inserts, as drawn: read from the very text the
// gluing inserts.
const TDrawnObject& SubViewLinkDrawing();
