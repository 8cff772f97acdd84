#pragma once

#include <QString>

// File system steps of a run. Each throws EMergeError with the system's message on failure.

// Creates a folder with its missing parents.
void ForceFolder(const QString& path);
// Removes a folder with everything in it. A link is removed itself; nothing is removed
// through it.
void RemoveTree(const QString& path);
// Copies a folder tree. Links are copied as the files and folders they point to, so that
// the copy holds plain files only; a folder link that leads back into the tree is skipped.
void CopyTree(const QString& from, const QString& to);
// Copies a file, replacing the target; a link at the target is replaced, never written through.
void CopyFileReplacing(const QString& from, const QString& to);
// Deletes a file if it exists.
void DeleteFileIfExists(const QString& path);
// Whether path, every link on the way resolved, is folder or lies in it; false when either is missing.
bool LiesIn(const QString& path, const QString& folder);
// Throws when a write below root into folder (relative to root) would land outside root: a part
// of the path, as far as it exists, is a link out of the root.
void CheckWritesStayInside(const QString& root, const QString& folder);
