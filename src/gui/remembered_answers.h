#pragma once

#include "common/run_ui.h"
#include "record/plan_file.h"
#include "record/run_record.h"

#include <QString>

#include <optional>

// The answers of the last runs on a settings root, kept between the program's sessions as a plan
// (the batch program's format), one file per root in the program's data folder. A run on the
// same root starts each dialog from them, where they still apply.
namespace remembered {

// The file that keeps a root's answers.
QString FileFor(const QString& root);
// The answers kept for a root; none when there are none or the file cannot be read.
std::optional<TPlan> Load(const QString& root);
// Keeps the answers a run gave: the dialogs it did not answer keep what was kept before.
void Keep(const TRunRecord& record);

// Each applies what applies to a dialog's rows and says whether anything did.
bool ApplyToServers(const TPlan& plan, QList<TOpcServerRow>& rows);
bool ApplyToControllers(const TPlan& plan, TControllerChoice& choice);
bool ApplyToMap(const TPlan& plan, const QList<TMapViewEntry>& entries, TMapViewChoice& choice);

}  // namespace remembered
