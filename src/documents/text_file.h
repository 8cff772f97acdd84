#pragma once

#include "documents/text_encoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A settings file handled as a list of lines.
struct TTextFile {
    QStringList Lines;
    TTextFormat Format;

    static TTextFile Load(const QString& fileName);
    void Save(const QString& fileName) const;
};
