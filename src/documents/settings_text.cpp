/*
 * Reads and writes the text with its format kept beside it, so both directions use one encoding.
 */
#include "documents/settings_text.h"

#include "documents/file_io.h"

TSettingsText TSettingsText::Read(const QString& FileName) {
    TSettingsText text;
    text.Utf8 = ReadFileUtf8(FileName, &text.Format);
    return text;
}

void TSettingsText::Write(const QString& FileName) const {
    TTextWriter out(FileName, Format);
    out.WriteUtf8(Utf8);
    out.Commit();
}
