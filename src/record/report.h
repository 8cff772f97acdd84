#pragma once

#include "record/run_record.h"

#include <QByteArray>
#include <QString>

// The report of a run as JSON (UTF-8, indented), in the format that schemas/report.schema.json
// describes. program: the program's name and version, as it says them.
QByteArray ReportJson(const TRunRecord& record, const QString& program);
// A kind of warning in words, for a list that groups them.
QString WarningKindTitle(const QString& kind);

// Writes ReportJson atomically. Throws EMergeError when the file cannot be written.
void SaveReport(const TRunRecord& record, const QString& program, const QString& fileName);
