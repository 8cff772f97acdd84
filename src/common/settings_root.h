#pragma once

#include "common/working_copies.h"

#include <QString>

// A non-empty root that does not end in a separator gets one.
QString FixRoot(const QString& root);

// Creates the four input folders below the root (the button "Создать каталоги").
// The root must already be fixed. Throws EMergeError when a folder cannot be made.
void CreateFolderSkeleton(const QString& root, const TLogProc& Log);
