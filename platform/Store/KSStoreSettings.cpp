#include "Store/KSStoreSettings.h"

#include "Foundation/NSPathUtilities.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>

namespace {
std::mutex g_mutex;
KSStoreSettings &settings() {
  static KSStoreSettings s;
  return s;
}

NSErrorPtr fileError(const QString &path, const QString &why) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, 512, // NSFileWriteUnknownError
                                  {{NSFilePathErrorKey, path}, {NSLocalizedDescriptionKey, why}});
}
} // namespace

KSStoreSettings KSStoreSettings::current() {
  std::lock_guard lock(g_mutex);
  return settings();
}

void KSStoreSettings::setCurrent(const KSStoreSettings &s) {
  std::lock_guard lock(g_mutex);
  settings() = s;
}

namespace platform {

QString storeDirectory(NSErrorPtr *error) {
  const QString path = QDir(dataDirectory()).filePath(QStringLiteral("Library/Store"));
  if (!QDir().mkpath(path)) {
    NSSetError(error, fileError(path, QStringLiteral("The store folder could not be made.")));
    return {};
  }
  const auto others =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if ((QFile::permissions(path) & others) &&
      !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    NSSetError(error, fileError(path, QStringLiteral("The store folder could not be made owner-only.")));
    return {};
  }
  return path;
}

bool writeStoreFile(const QString &name, const QByteArray &contents, NSErrorPtr *error) {
  const QString folder = storeDirectory(error);
  if (folder.isEmpty()) return false;
  const QString path = QDir(folder).filePath(name);
  QSaveFile file(path);
  // The folder is owner-only already; the file is too before it holds anything.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      file.write(contents) != contents.size() || !file.commit()) {
    NSSetError(error, fileError(path, file.errorString()));
    return false;
  }
  return true;
}

} // namespace platform
