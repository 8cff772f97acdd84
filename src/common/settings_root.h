#pragma once

#include "common/working_copies.h"

#include <QString>
#include <QStringList>

// The fixed relative folders of a settings root (with the native separator).
namespace paths {
QString DestScada();    // "Куда\Scada\Settings\"
QString DestServer();   // "Куда\Server\Settings\"
QString SourceScada();  // "Откуда\Scada\Settings\"
QString SourceServer(); // "Откуда\Server\Settings\"
QString Dest();         // "Куда\"
QString Result();       // "КудаНовые\"
QString ResultScada();  // "КудаНовые\Scada\Settings\"
QString ResultServer(); // "КудаНовые\Server\Settings\"
QStringList InputFolders();  // the four input folders in their fixed order
}  // namespace paths

// A non-empty root that does not end in a separator gets one.
QString FixRoot(const QString& root);

// Creates the four input folders below the root (the button "Создать каталоги").
// The root must already be fixed. Throws EMergeError when a folder cannot be made.
void CreateFolderSkeleton(const QString& root, const TLogProc& Log);
