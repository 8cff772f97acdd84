#pragma once

#include <QIcon>
#include <QString>

// The program's icon, drawn from the same SVG file that is installed for the desktop's menus.
QIcon ApplicationIcon();
// Where that file lies among the program's resources.
QString ApplicationIconResource();
