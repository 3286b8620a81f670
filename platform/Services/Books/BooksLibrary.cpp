#include "Services/Books/BooksLibrary.h"

#include "Foundation/NSData.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace platform {

namespace {

bool isArrayOf(const QVariant &value, int element) {
  if (value.metaType().id() == QMetaType::QStringList) return element == QMetaType::QString;
  if (value.metaType().id() != QMetaType::QVariantList) return false;
  const auto list = value.toList();
  return std::all_of(list.begin(), list.end(), [&](const QVariant &e) { return e.metaType().id() == element; });
}

} // namespace

QString booksDirectory() { return QDir(dataDirectory()).filePath(QStringLiteral("Media/Books")); }
QString booksPurchasesDirectory() { return QDir(booksDirectory()).filePath(QStringLiteral("Purchases")); }
QString readerSidecarPath() { return QDir(booksDirectory()).filePath(kReaderSidecarName); }
QString ownSidecarPath(const QString &bundleIdentifier) {
  return QDir(booksDirectory()).filePath(bundleIdentifier.toLower() + QStringLiteral("-sync.plist"));
}

QString booksPurchasesListPath() { return QDir(booksPurchasesDirectory()).filePath(QStringLiteral("Purchases.plist")); }

bool addBooksPurchasesEntry(const QVariantMap &entry) {
  const QString path = booksPurchasesListPath();
  const QString books = QStringLiteral("Books");
  QVariantMap list;
  if (QFileInfo::exists(path)) {
    auto existing = readForeignPropertyList(path, books, QMetaType::QVariantMap);
    if (!existing) return false;
    list = *existing;
  }
  QVariantList entries = list.value(books).toList();
  const QString name = entry.value(QStringLiteral("Path")).toString();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const QVariant &e) { return e.toMap().value(QStringLiteral("Path")) == name; }),
                entries.end());
  entries.append(entry);
  list.insert(books, entries);
  QDir().mkpath(booksPurchasesDirectory());
  NSErrorPtr error;
  if (!NSPropertyListSerialization::writePropertyListToFile(list, path, NSPropertyListXMLFormat_v1_0, true, &error)) {
    NSLog(QStringLiteral("Cannot write %@: %@"), path, error ? error->localizedDescription() : QString());
    return false;
  }
  return true;
}

std::optional<QVariantMap> readForeignPropertyList(const QString &path, const QString &arrayKey, int element) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  NSErrorPtr error;
  // The depth and the objects are bounded while reading: a walk of the values afterwards would
  // visit a shared object once per path to it.
  auto map =
      readPropertyListDictionary(path, kMaxForeignListBytes, &error, {kMaxForeignListDepth, kMaxForeignListObjects});
  QString fault;
  if (!map)
    fault = error ? error->localizedDescription() : path;
  else if (!arrayKey.isEmpty() && map->contains(arrayKey) && !isArrayOf(map->value(arrayKey), element))
    fault = path + QStringLiteral(": \"%1\" is not an array of the expected type").arg(arrayKey);
  if (fault.isEmpty()) return map;
  NSLog(QStringLiteral("Refused property list %@"), fault);
  return std::nullopt;
}

bool writeOwnSidecar(const QVariantMap &plist, const QString &path, NSErrorPtr *error) {
  NSErrorPtr failure;
  const QByteArray data =
      NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0, &failure);
  QString fault = failure ? failure->localizedDescription() : QString();
  if (!data.isEmpty()) {
    QSaveFile file(path);
    // The annotations in it are the user's own: the file is never readable by others, not even
    // before it takes its place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(data) != data.size() ||
        !file.commit())
      fault = file.errorString();
    else
      return true;
  }
  NSLog(QStringLiteral("Could not write %@: %@"), path, fault);
  NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                             {{NSFilePathErrorKey, path}, {NSLocalizedDescriptionKey, fault}}));
  return false;
}

} // namespace platform
