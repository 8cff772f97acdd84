#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// One row of the OPC server dialog: a source server whose tags the source map uses.
struct TOpcServerRow {
    QString Host;
    bool Transfer = true;
};

// The controller selection table as the dialog shows it: 9 columns, row 0 is the header,
// data rows 1..RowCount()-1. Integer cells hold decimal text; a check box lives in column 8.
class TSelectionTable {
public:
    static constexpr int kColumnCount = 9;
    enum TColumn {
        colDestName = 0, colDestIP = 1, colDestID = 2,
        colSourceName = 3, colSourceIP = 4, colSourceID = 5,
        colNewID = 6, colNewName = 7, colTransfer = 8
    };
    static QStringList Headers();

    void Clear();                       // keeps only the header row
    void SetRowCount(int rows);         // header row included
    int RowCount() const { return int(FRows.size()); }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int Ints(int col, int row) const;   // 0 when the text is not a number
    void SetInts(int col, int row, int value);

    void AddCheckBox(int col, int row, bool state);
    bool HasCheckBox(int col, int row) const;
    bool GetCheckBoxState(int col, int row) const;   // false without a box
    void SetCheckBoxState(int col, int row, bool state);  // ignored without a box

private:
    struct TCell {
        QString Text;
        bool HasBox = false;
        bool Checked = false;
    };
    using TRow = std::array<TCell, kColumnCount>;
    QList<TRow> FRows{TRow{}};
    const TCell* Cell(int col, int row) const;
    TCell* Cell(int col, int row);
};

// One entry of the map dialog's view list: display text and the view's id.
struct TMapViewEntry {
    QString Text;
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
    // Controller dialog: edits ticks and new names in place; false on abort.
    virtual bool EditControllerSelection(TSelectionTable& table) = 0;
    // Map dialog: glue(choice) writes the merged map and returns an empty text, or returns
    // the error text, which the dialog shows while staying open. True once glue succeeded.
    virtual bool ChooseMapView(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                               const std::function<QString(const TMapViewChoice&)>& glue) = 0;

    // The map dialog with a drawing of the selected view: preview(index) describes the view of
    // entries[index]. A face that shows no drawing answers as ChooseMapView.
    virtual bool ChooseMapViewWithPreview(const QList<TMapViewEntry>& entries, TMapViewChoice& choice,
                                          const std::function<QString(const TMapViewChoice&)>& glue,
                                          const std::function<TViewDrawing(int)>& preview) {
        (void)preview;
        return ChooseMapView(entries, choice, glue);
    }
};
