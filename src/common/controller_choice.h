#pragma once

#include <QList>
#include <QString>

// A device of the destination's OPC server, shown beside the offers so that the person sees
// which names and numbers are taken.
struct TPresentController {
    QString Name;
    QString IP;
    int ID = 0;  // its number (LuvertBaseID); -1 for a device without one

    friend bool operator==(const TPresentController&, const TPresentController&) = default;
};

// A device of the source's OPC server, offered for carrying over, and what becomes of it.
struct TOfferedController {
    QString Name;  // the present name, as the source's server files hold it
    QString IP;
    int ID = 0;
    int NewID = 0;         // the proposed number; the person does not edit it
    QString NewName;       // the proposed name; the person may edit it
    bool Transfer = true;  // carried over

    friend bool operator==(const TOfferedController&, const TOfferedController&) = default;
};

// The controller selection: the destination's devices and one offer per source device, in the
// order of the source's inventory (offer K is inventory entry K).
struct TControllerChoice {
    QList<TPresentController> Dest;
    QList<TOfferedController> Source;
    // The offer whose new name the last refusal was about, -1 for none: the dialog shown again
    // opens that name for editing. Not part of the choice itself.
    int RefusedOffer = -1;
    // What that name clashed with: another offer's new name, or a destination device's name;
    // -1 for none. Not part of the choice either.
    int ClashingOffer = -1;
    int ClashingDest = -1;

    friend bool operator==(const TControllerChoice& a, const TControllerChoice& b) {
        return a.Dest == b.Dest && a.Source == b.Source;
    }
};
