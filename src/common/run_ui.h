#pragma once

#include "common/controller_choice.h"

#include <QList>
#include <QString>

#include <functional>

// One row of the OPC server dialog: a source server whose tags the source map uses.
struct TOpcServerRow {
    QString Host;
    bool Transfer = true;
    QString Clsid = {};  // with the host, the server as the map's tags name it

    // "host{CLSID}", as a plan names the server.
    QString Server() const { return Host + u'{' + Clsid + u'}'; }
    friend bool operator==(const TOpcServerRow&, const TOpcServerRow&) = default;
};

// A view of a map, as the map dialog lists it.
struct TMapViewEntry {
    QString Path;   // the titles from the root view down to this one, joined by " : "
    QString Title;  // the view's own title
    // The list's indentation: the root view and its own views 1, each deeper view one more.
    int Level = 1;
    QString ID;
};

// What the person chose in the map dialog.
struct TMapViewChoice {
    int Index = 0;            // -1: nothing selected
    bool AddSubView = true;
};

struct TViewDrawing;  // documents/map_drawing.h

enum class TDialogIcon { Question, Information, Warning, Error };

// Which yes/no question a run asks, so that an answer can come from a plan as well.
enum class TQuestion {
    MissingConcentrators,  // go on without "iprslayer.conf"?
    OwnServerHost          // is this single OPC server's host the SCADA machine itself? subject: the host
};

// The only way a run reaches a person. Any method may throw EMergeError to end the run
// (the batch program does when its plan cannot answer). The main window implements it with real dialogs,
// the batch program from its plan file, tests with a scripted fake.
class IRunUi {
public:
    virtual ~IRunUi() = default;

    // One protocol line; the window lets pending events run so that it repaints.
    virtual void Log(const QString& text) = 0;
    // Yes/no question with the application's title as caption; a closed box is "no".
    virtual bool Confirm(TQuestion kind, const QString& subject, const QString& text, TDialogIcon icon) = 0;
    // One line of text; the default when the person cancels.
    virtual QString InputText(const QString& caption, const QString& prompt, const QString& defaultText) = 0;
    // Error message box.
    virtual void ShowError(const QString& text) = 0;

    // OPC server dialog: edits the rows' ticks in place; false on abort.
    virtual bool SelectOpcServers(QList<TOpcServerRow>& rows) = 0;
    // Controller dialog: edits the offers' ticks and new names in place; false on abort.
    virtual bool EditControllerSelection(TControllerChoice& choice) = 0;
    // Map dialog: glue(choice) writes the merged map and returns an empty text, or returns
    // the error text, which the dialog shows while staying open. True once glue succeeded.
    // preview(index), when given, describes the view of entries[index] for a drawing; a face that
    // draws nothing ignores it.
    virtual bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                               const std::function<QString(const TMapViewChoice&)>& glue,
                               const std::function<TViewDrawing(int)>& preview) = 0;
};
