#pragma once

#include <QChar>
#include <QString>

// Paths inside the program use "/"; a path that a person reads (protocol, message) uses the
// platform's separator, so that a protocol on Windows reads "C:\Настройки\КудаНовые\".
QString ShownPath(const QString& path);
// The separator ShownPath gives. Tests set "\\" to see Windows' form on any platform.
void SetShownSeparator(QChar separator);

// The name a message gives a file, in the shown form. A working copy ("map.tmp", made beside its
// settings file, whose lines it keeps) is named by its settings file ("map.conf"), which the
// person can open and mend.
QString ShownFileName(const QString& fileName);
