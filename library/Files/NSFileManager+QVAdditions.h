#pragma once
// File-system helpers and the row of an index path.

#include "Foundation/NSFileManager.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSURL.h"

#include <QString>

namespace QV {

bool isDirectoryPath(const QString &path);
// `fileName`, or "base n.ext" with the first n from 1 that does not exist in the folder.
QString nonCollidingNameForFileName(const NSFileManager &manager, const QString &fileName, const QString &destPath);
// Whether the platform counts the URL as an item of its cloud document storage.
bool talvaneAwareIsUbiquitousItemAtURL(const NSURL &url);
// The row, or NSNotFound for no index path.
NSInteger indexForIndexPath(const NSIndexPath *indexPath);

} // namespace QV
