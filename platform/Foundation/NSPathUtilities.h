#pragma once
// The application's directories. Everything lives under one data folder: Documents, Library,
// Library/Caches, Library/Preferences and tmp, as in the platform's sandbox.

#include <QString>
#include <QStringList>

enum NSSearchPathDirectory : int {
  NSApplicationDirectory = 1,
  NSLibraryDirectory = 5,
  NSUserDirectory = 7,
  NSDocumentationDirectory = 8,
  NSDocumentDirectory = 9,
  NSCachesDirectory = 13,
  NSApplicationSupportDirectory = 14,
  NSDownloadsDirectory = 15,
};

enum NSSearchPathDomainMask : unsigned {
  NSUserDomainMask = 1,
  NSLocalDomainMask = 2,
  NSNetworkDomainMask = 4,
  NSSystemDomainMask = 8,
  NSAllDomainsMask = 0x0ffff,
};

QStringList NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, unsigned domainMask,
                                                bool expandTilde);
QString NSHomeDirectory();
QString NSTemporaryDirectory(); // ends with "/"

namespace platform {

// The data folder every directory above lives under. Set once at start (--data-dir) or by a test
// fixture; the folders are made on first use.
void setDataDirectory(const QString &path);
QString dataDirectory();
// The user's default data folder for the application.
QString defaultDataDirectory();

} // namespace platform
