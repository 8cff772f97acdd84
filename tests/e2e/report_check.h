#pragma once

// Checks of the reports the batch program writes: each one against the schema in schemas/, and
// against the protocol and the result folder of the same run.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace e2e {

// Validates the report file against schemas/report.schema.json (scripts/validate-report, with
// python3-jsonschema) and returns it parsed; a failure names every fault.
QJsonObject ValidReport(const QString& fileName);
// False where no validator can run (under Wine); ValidateReport then accepts every report.
bool CanValidateReports();
// The validator's exit status for a report file (0 valid, 1 invalid), its findings in *faults.
int ValidateReport(const QString& fileName, QString* faults);

// Everything the protocol names is in the report: the OPC servers it lists (and which were not
// chosen or had no tags), the devices whose renames reach the source map, the views the
// optimisation removed, every warning line and the outcome.
void ExpectReportNamesProtocol(const QJsonObject& report, const QStringList& protocol);

// The report's files are exactly the files of the result folder, with their sizes and SHA-256.
void ExpectReportFilesMatch(const QJsonObject& report, const QString& resultFolder);

}  // namespace e2e
