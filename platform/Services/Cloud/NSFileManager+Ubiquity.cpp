#include "Services/Cloud/NSFileManager+Ubiquity.h"

#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Services/DeviceSettings.h"
#include "Services/ServicePaths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace platform {

namespace {

struct UbiquityItemKey {
  QString key;
  const char *attribute; // kept as an extended attribute of the item
  bool initial;
};

const std::vector<UbiquityItemKey> &NSFileManagerUbiquity_keys() {
  static const std::vector<UbiquityItemKey> keys{
      {NSURLUbiquitousItemHasUnresolvedConflictsKey, "lumora.ubiquity.conflicts", false},
      {NSURLUbiquitousItemIsDownloadedKey, "lumora.ubiquity.downloaded", true},
      {NSURLUbiquitousItemIsDownloadingKey, "lumora.ubiquity.downloading", false},
      {NSURLUbiquitousItemIsUploadedKey, "lumora.ubiquity.uploaded", true},
      {NSURLUbiquitousItemIsUploadingKey, "lumora.ubiquity.uploading", false},
  };
  return keys;
}

const UbiquityItemKey *NSFileManagerUbiquity_keyNamed(const QString &key) {
  for (const auto &entry : NSFileManagerUbiquity_keys())
    if (entry.key == key) return &entry;
  return nullptr;
}

bool NSFileManagerUbiquity_enabled() {
  return readDeviceSettings().value(kDeviceSettingCloudDocuments).toInt() == 1;
}

NSErrorPtr NSFileManagerUbiquity_notAnItem(const NSURL &url) {
  return fileError(NSFileReadNoSuchFileError, url.path(), ENOENT,
                   QStringLiteral("The item is not in a cloud container"));
}

} // namespace

QString ubiquityContainersDirectory() {
  return NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/Mobile Documents");
}

NSURL URLForUbiquityContainerIdentifier(const QString &identifier) {
  if (!NSFileManagerUbiquity_enabled()) return NSURL();
  QString name = identifier.isEmpty() ? QStringLiteral("default") : identifier;
  name.replace(QLatin1Char('.'), QLatin1Char('~'));
  if (!isSafePathComponent(name)) return NSURL();
  const QString path = ubiquityContainersDirectory() + QLatin1Char('/') + name;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(path, true)) return NSURL();
  return NSURL::fileURLWithPath(path, true);
}

bool isUbiquitousItemAtURL(const NSURL &url) {
  if (!url.isFileURL() || !NSFileManagerUbiquity_enabled()) return false;
  const QString root = ubiquityContainersDirectory();
  if (!pathResolvesUnder(url.path(), root)) return false;
  // The item lies inside a container, not in the folder of containers itself.
  const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
  const QString canonical = QFileInfo(url.path()).canonicalFilePath();
  return !canonical.isEmpty() && canonical.mid(canonicalRoot.size() + 1).contains(QLatin1Char('/'));
}

std::optional<bool> ubiquitousItemResourceValue(const NSURL &url, const QString &key, NSErrorPtr *error) {
  const UbiquityItemKey *entry = NSFileManagerUbiquity_keyNamed(key);
  if (!entry && key != NSURLIsUbiquitousItemKey) {
    NSSetError(error, fileError(NSFileReadUnknownError, url.path(), EINVAL,
                                QStringLiteral("Unknown resource key %1").arg(key)));
    return std::nullopt;
  }
  if (!url.isFileURL() || !QFileInfo::exists(url.path())) {
    NSSetError(error, fileError(NSFileReadNoSuchFileError, url.path(), ENOENT));
    return std::nullopt;
  }
  const bool ubiquitous = isUbiquitousItemAtURL(url);
  if (!entry || !ubiquitous) return ubiquitous;
  const auto stored = NSFileManager::defaultManager()->extendedAttribute(QString::fromLatin1(entry->attribute),
                                                                         url.path());
  return stored ? *stored == "1" : entry->initial;
}

bool setUbiquitousItemResourceValue(const NSURL &url, const QString &key, bool value, NSErrorPtr *error) {
  const UbiquityItemKey *entry = NSFileManagerUbiquity_keyNamed(key);
  if (!entry) {
    NSSetError(error, fileError(NSFileWriteUnknownError, url.path(), EINVAL,
                                QStringLiteral("The resource key %1 cannot be set").arg(key)));
    return false;
  }
  if (!isUbiquitousItemAtURL(url)) {
    NSSetError(error, NSFileManagerUbiquity_notAnItem(url));
    return false;
  }
  return NSFileManager::defaultManager()->setExtendedAttribute(QString::fromLatin1(entry->attribute),
                                                               value ? QByteArray("1") : QByteArray("0"), url.path(),
                                                               error);
}

bool startDownloadingUbiquitousItemAtURL(const NSURL &url, NSErrorPtr *error) {
  if (!isUbiquitousItemAtURL(url)) {
    NSSetError(error, NSFileManagerUbiquity_notAnItem(url));
    return false;
  }
  // No other device sends anything: the bytes in the container are the item's contents.
  if (ubiquitousItemResourceValue(url, NSURLUbiquitousItemIsDownloadedKey).value_or(false)) return true;
  return setUbiquitousItemResourceValue(url, NSURLUbiquitousItemIsDownloadingKey, false, error) &&
         setUbiquitousItemResourceValue(url, NSURLUbiquitousItemIsDownloadedKey, true, error);
}

} // namespace platform
