#pragma once

#include <QString>

// The object that "Создать подвид..." puts into the chosen view: a link to the glued map's root
// view, whose id goes between the two halves. Twelve lines joined by CR LF, none after the last.
// The gluing inserts it and the preview draws it from this one text.
inline const QString kSubViewLinkHead = QStringLiteral(
    "<Object type=\"763A83E7-0592-4DCC-8D75-812F1E64958E\">\r\n"
    "\t\t\t<AttachedView>");
inline const QString kSubViewLinkTail = QStringLiteral(
    "</AttachedView>\r\n"
    "\t\t\t<Attached>true</Attached>\r\n"
    "\t\t\t<Rect x=\"32\" y=\"192\" Width=\"208\" Height=\"96\"/>\r\n"
    "\t\t\t<Pen width=\"2\"/>\r\n"
    "\t\t\t<Brush color=\"#e0e0e0\"/>\r\n"
    "\t\t\t<Notification>\r\n"
    "\t\t\t\t<Pen/>\r\n"
    "\t\t\t\t<Brush color=\"#fafafa\"/>\r\n"
    "\t\t\t\t<Delta2 x=\"-17\" y=\"-70.7\"/>\r\n"
    "\t\t\t</Notification>\r\n"
    "\t\t</Object>");
