#pragma once

#include "documents/settings_text.h"

#include <QList>
#include <QString>
#include <QStringList>

// A settings file of the result that a step wrote. Before success the run driver checks every
// result file with its loader and names a written one with both inputs when it fails.
struct TWrittenFile {
    QString FileName;
    bool SourceMerged = true;  // the source's file of that name went into it (not only a host rewrite)
    // The step loaded the text it wrote with the file's own loader and found it sound: the run
    // does not read it back for the check before success.
    bool Loaded = false;
};
using TWrittenFiles = QList<TWrittenFile>;

// Which tags of the source map are worth keeping. When Restricted, optimising the map removes the
// views that show none of Prefixes ("DA.[" host "{" class "}]." for a server that stays, also
// when none was left out; the own server's prefix and a device name for a device of the source's
// own server, when one of them was left out).
struct TKeptTags {
    bool Restricted = false;
    QStringList Prefixes;
};

// A protocol line beginning "Внимание: " as a step knows it, so that a report can name what it
// is about without reading the protocol's wording.
struct TWarning {
    QString Text;     // the protocol line, as logged
    QString Kind;      // "deviceIdTaken", "baseIdTaken", "mapRelaid", "viewIdTaken", "linkTargetTaken"
    QString Subject;   // the device, controller, view or map side
    QString Value;     // the identifier that is taken, or the layout fault
    QString File;      // the settings file's name
    QString NewValue = {};  // the identifier given instead, when one was
};
using TWarnings = QList<TWarning>;

// The two maps a run holds from the settings check to the gluing, each read and checked once: the
// result's (the destination's, copied into the result) and the source's working copy. A step that
// changes a map writes its file and changes the value alike, so the next step needs no read. The
// gluing writes the result's map a piece at a time and holds none of it: the result's value ends there.
struct TRunMaps {
    TSettingsText Result;
    TSettingsText Source;
};
