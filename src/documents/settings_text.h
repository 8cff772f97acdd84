#pragma once

#include "documents/text_encoding.h"

#include <QByteArray>
#include <QString>

// A settings file's text as a run holds it between its steps: read once, checked once, then handed
// from the step that changes it to the next and on to the writer. It is held as the UTF-8 that the
// XML layer reads, with the format the file is written back in. Copies share the bytes.
struct TSettingsText {
    QByteArray Utf8;
    TTextFormat Format;

    // The file's text, in any encoding DetectTextFormat knows. Throws EMergeError naming the file.
    static TSettingsText Read(const QString& FileName);
    // Writes the text in its format, atomically. Throws EMergeError naming the file.
    void Write(const QString& FileName) const;
};
