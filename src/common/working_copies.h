#pragma once

#include "documents/settings_text.h"
#include "documents/xml_text.h"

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

// Rewrites a settings file with its values changed as XmlRewrite changes them, in one pass (with A
// to B and B to C every A ends as B and every B as C), and writes it back in its own encoding with
// CR LF after every line. Logs the file ("Вношу изменения в файл: ") and each of Shown ("A --> B"),
// the changes as the protocol names them. Held: the file's text, which the run holds; it is
// rewritten instead of the file's and becomes the text written.
void RewriteSettingsFile(const QString& FileName, const TChanges& Shown, const TXmlChanges& Changes,
                         const TXmlPlaces& Places, const TLogProc& Log, TSettingsText* Held = nullptr);
