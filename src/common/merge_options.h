#pragma once

#include <QString>

// The choices a person makes before a run: the two check boxes of the main window, the two
// options of a plan file.
struct TMergeOptions {
    // "Перенести настройки в пустую SCADA": "Куда" is first made an empty SCADA (with backups).
    bool EmptyDestination = false;
    // "Оптимизировать карту [ОТКУДА] перед добавлением": views that show nothing carried over leave the source map.
    bool OptimizeMap = true;
    // The previous "КудаНовые" goes to the system's trash instead of being deleted, so that
    // changes made in it by hand can be taken back (the desktop program; the batch program deletes it).
    bool TrashOldResult = false;
    // The id of the empty map that EmptyDestination writes; empty: a fresh GUID. A replay sets
    // the recorded one, so that it writes the same bytes.
    QString EmptyMapID;
};
