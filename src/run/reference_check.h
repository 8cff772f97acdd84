#pragma once

#include "map_merge/map_index.h"
#include "map_merge/map_merge.h"

#include <QList>
#include <QString>

// A cross-reference of a workstation's settings that does not hold: a link to no view, two views
// with one id, a map tag of a device or server the settings do not have, two devices with one
// name, ID or number in a server file.
struct TReferenceFinding {
    // "linkNowhere", "linkRetargeted", "viewIdRepeated", "tagWithoutDevice", "tagWithoutServer",
    // "deviceNameRepeated", "deviceIdRepeated", "controllerNumberRepeated"
    QString Kind;
    QString File;     // the settings file's name
    QString Subject;  // the id, device, server, name or number it is about
    QString Text;     // the finding in words, without "Внимание: "

    // One fault, wherever it was found: the same kind of fault of the same thing in the same file.
    bool SameFault(const TReferenceFinding& Other) const {
        return Kind == Other.Kind && File == Other.File && Subject == Other.Subject;
    }
};
using TReferenceFindings = QList<TReferenceFinding>;

// Checks the cross-references of one workstation: its map and server list in ScadaFolder, its
// server files in ServerFolder (folders end with "/"; "iprslayer.conf" may be absent). A fault
// is one finding, named with the first place it stands. With Links, the map's links as well.
// Throws EMergeError when a file cannot be read.
TReferenceFindings CheckReferences(const QString& ScadaFolder, const QString& ServerFolder, TMapLinks* Links = nullptr);

// The links of a merged map that lead into a view (by its title path) other than the one they
// led to in their own map: Dest's links where they were, Source's moved below the view glued into
// (Glued; none when the source map became the result map). A link that now leads nowhere is no
// finding here: the check of the map names it.
TReferenceFindings RetargetedLinks(const TMapLinks& Result, const TMapLinks& Dest, const TMapLinks& Source,
                                   const std::optional<TGluedInto>& Glued);

// The heading of a kind of finding, for a group of them in the protocol.
QString ReferenceKindHeading(const QString& Kind);

// What a merge did to the references: the findings it introduced, and the number of the result's
// findings that an input had already.
struct TReferenceCheck {
    bool Done = false;
    int ResultViews = -1;  // the views of the result map
    TReferenceFindings Introduced;
    int InDestination = 0;
    int InSource = 0;
    // Repeated IDs and numbers that the server step's warnings have named already, not repeated.
    int Announced = 0;
    QString NotChecked;  // the protocol's line when the result could not be read for the check
};
