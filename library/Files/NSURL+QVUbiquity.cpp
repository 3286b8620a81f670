#include "Files/NSURL+QVUbiquity.h"

#include "Foundation/NSThread.h"
#include "Logging/QVLogger.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"

namespace QV {

void coordinateReadingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error,
                                const NSFileCoordinator::Accessor &accessor) {
  if (NSThread::isMainThread())
    QVLog(QStringLiteral("This should not be called from the foreground thread. [URL: %@]"), url.absoluteString());
  NSFileCoordinator().coordinateReadingItemAtURL(url, options, error, accessor);
}

void coordinateWritingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error,
                                const NSFileCoordinator::Accessor &accessor) {
  NSFileCoordinator().coordinateWritingItemAtURL(url, options, error, accessor);
}

namespace {
bool NSURLQVUbiquity_value(const NSURL &url, const QString &key) {
  return platform::ubiquitousItemResourceValue(url, key).value_or(false);
}
} // namespace

bool isUbiquitous(const NSURL &url) { return NSURLQVUbiquity_value(url, NSURLIsUbiquitousItemKey); }
bool hasUnresolvedConflicts(const NSURL &url) {
  return NSURLQVUbiquity_value(url, NSURLUbiquitousItemHasUnresolvedConflictsKey);
}
bool isDownloaded(const NSURL &url) { return NSURLQVUbiquity_value(url, NSURLUbiquitousItemIsDownloadedKey); }
bool isDownloading(const NSURL &url) { return NSURLQVUbiquity_value(url, NSURLUbiquitousItemIsDownloadingKey); }
bool isUploaded(const NSURL &url) { return NSURLQVUbiquity_value(url, NSURLUbiquitousItemIsUploadedKey); }
bool isUploading(const NSURL &url) { return NSURLQVUbiquity_value(url, NSURLUbiquitousItemIsUploadingKey); }

} // namespace QV
