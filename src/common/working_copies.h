#pragma once

#include <QList>
#include <QString>

#include <functional>

// A procedure that writes one protocol line.
using TLogProc = std::function<void(const QString& line)>;

// One text substitution.
struct TChange {
    QString From;
    QString To;
    qint32 Tag = 0;  // what the change is about, for its producer; applying ignores it
};
using TChanges = QList<TChange>;

// The working copy of a settings file: same folder, extension replaced by ".tmp".
QString TempFileName(const QString& FileName);

// Removes what a run killed while writing the working copy left beside it: QSaveFile's temporary
// files, the copy's own name followed by "." and six ASCII letters (plain files only). Returns
// how many were removed; one that cannot be removed is left and not counted.
int RemoveSaveLeftovers(const QString& WorkingCopy);

// Throws "Нет файла: " + FileName unless a file (not a folder) of that name exists.
void CheckFileExists(const QString& FileName);

// The changes applied at once, not as a chain: one pass over the text; at each position the
// longest From that starts there is replaced (the first in list order among equal ones), and the
// scan goes on after it, so text put in is never searched again. Changes with an empty From are
// ignored. Linear in the text whatever the number of changes.
void ReplaceSimultaneously(QString& text, const TChanges& Changes);

// Applies the changes at once (ReplaceSimultaneously) to the file as text and writes it back in its
// own encoding, with CR LF after every line: with A to B and B to C every A ends as B and every B
// as C. Logs the file ("Вношу изменения в файл: ") and every change ("A --> B").
void ApplyChangesSimultaneously(const QString& FileName, const TChanges& Changes, const TLogProc& Log);
