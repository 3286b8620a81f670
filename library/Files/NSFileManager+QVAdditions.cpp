#include "Files/NSFileManager+QVAdditions.h"

#include "Services/Cloud/NSFileManager+Ubiquity.h"

namespace QV {

bool talvaneAwareIsUbiquitousItemAtURL(const NSURL &url) { return platform::isUbiquitousItemAtURL(url); }

bool isDirectoryPath(const QString &path) {
  bool directory = false;
  return NSFileManager::defaultManager()->fileExistsAtPath(path, &directory) && directory;
}

QString nonCollidingNameForFileName(const NSFileManager &manager, const QString &fileName, const QString &destPath) {
  const QString folder = destPath.endsWith(QLatin1Char('/')) ? destPath : destPath + QLatin1Char('/');
  if (!manager.fileExistsAtPath(folder + fileName)) return fileName;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const bool hasExtension = dot > 0;
  const QString base = hasExtension ? fileName.left(dot) : fileName;
  const QString extension = hasExtension ? fileName.mid(dot + 1) : QString();
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("%1 %2.%3").arg(base, QString::number(n), extension);
    if (!manager.fileExistsAtPath(folder + candidate)) return candidate;
  }
}

NSInteger indexForIndexPath(const NSIndexPath *indexPath) { return indexPath ? indexPath->row() : NSNotFound; }

} // namespace QV
