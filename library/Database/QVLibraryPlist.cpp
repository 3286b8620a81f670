#include "Database/QVLibraryPlist.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURL.h"
#include "Runtime/QVStopWatch.h"
#include "Services/Books/BooksLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace {

QString stringValue(const QVariantMap &entry, const QString &key) {
  const QVariant value = entry.value(key);
  return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

bool flagValue(const QVariantMap &entry, const QString &key) {
  const QVariant value = entry.value(key);
  switch (value.metaType().id()) {
  case QMetaType::Bool:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Int:
  case QMetaType::Double: return value.toBool();
  default: return false;
  }
}

// A number's decimal text, a string unchanged, none for anything else.
QString textOrNumber(const QVariantMap &entry, const QString &key) {
  const QVariant value = entry.value(key);
  switch (value.metaType().id()) {
  case QMetaType::QString: return value.toString();
  case QMetaType::LongLong:
  case QMetaType::Int: return QString::number(value.toLongLong());
  case QMetaType::ULongLong: return QString::number(value.toULongLong());
  case QMetaType::Double: return QString::number(value.toDouble());
  default: return QString();
  }
}

QString canonicalParent(const QString &path) { return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(); }

// Entries and deletes are compared in one order, that of the names' UTF-8 bytes.
bool QVLibraryPlist_bytewiseLess(const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); }

} // namespace

QVLibraryPlist::QVLibraryPlist(QString directory, const QString &fileName)
    : m_path(QDir(directory).filePath(fileName)), m_directory(std::move(directory)) {}

QString QVLibraryPlist::booksDirectory() { return platform::booksDirectory(); }
QString QVLibraryPlist::purchasesDirectory() { return platform::booksPurchasesDirectory(); }
QString QVLibraryPlist::booksPlistPath() { return QDir(booksDirectory()).filePath(QStringLiteral("Books.plist")); }

QVLibraryPlistPtr QVLibraryPlist::booksLibraryPlistWithDirectory(const QString &directory, const QString &fileName) {
  auto list = std::make_shared<QVLibraryPlist>(directory, fileName);
  return QFileInfo(list->path()).isFile() ? list : nullptr;
}

QVLibraryPlistPtr QVLibraryPlist::booksLibraryPlist() {
  return booksLibraryPlistWithDirectory(booksDirectory(), QStringLiteral("Books.plist"));
}

QVLibraryPlistPtr QVLibraryPlist::purchasesLibraryPlist() {
  return booksLibraryPlistWithDirectory(purchasesDirectory(), QStringLiteral("Purchases.plist"));
}

QVLibraryPlistPtr QVLibraryPlist::libraryPlistForFilePath(const QString &path) {
  const QString parent = canonicalParent(path);
  if (parent.isEmpty()) return nullptr;
  if (parent == QFileInfo(booksDirectory()).canonicalFilePath()) return booksLibraryPlist();
  if (parent == QFileInfo(purchasesDirectory()).canonicalFilePath()) return purchasesLibraryPlist();
  return nullptr;
}

QVLibraryPlistPtr QVLibraryPlist::libraryPlistForFileURLString(const QString &urlString) {
  const NSURL url = NSURL::URLWithString(urlString);
  if (url.isNil() || !url.isFileURL()) return nullptr;
  return libraryPlistForFilePath(url.path());
}

bool QVLibraryPlist::isValidBookPath(const QString &path) {
  const QString parent = canonicalParent(path);
  return !parent.isEmpty() && (parent == QFileInfo(booksDirectory()).canonicalFilePath() ||
                               parent == QFileInfo(purchasesDirectory()).canonicalFilePath());
}

bool QVLibraryPlist::isPathInDirectory(const QString &path) const {
  const QString parent = canonicalParent(path);
  return !parent.isEmpty() && parent == QFileInfo(m_directory).canonicalFilePath();
}

QString QVLibraryPlist::sidecarPath() const { return QDir(m_directory).filePath(QStringLiteral("Deletes.plist")); }

std::optional<QVariantMap> QVLibraryPlist::unfilteredContents() const {
  return platform::readForeignPropertyList(m_path, keyNameForBooksArray(), QMetaType::QVariantMap);
}

std::optional<QVariantMap> QVLibraryPlist::unfilteredSidecarContents() const {
  return platform::readForeignPropertyList(sidecarPath(), keyNameForDeletesArray(), QMetaType::QString);
}

QList<QVariantMap> QVLibraryPlist::booksFromContents(const std::optional<QVariantMap> &contents) {
  QList<QVariantMap> books;
  if (!contents) return books;
  for (const auto &entry : contents->value(keyNameForBooksArray()).toList())
    if (entry.metaType().id() == QMetaType::QVariantMap) books.append(entry.toMap());
  return books;
}

std::optional<QVariantMap> QVLibraryPlist::contents() const {
  auto library = unfilteredContents();
  const auto sidecar = unfilteredSidecarContents();
  const QStringList deletes = sidecar ? sidecar->value(keyNameForDeletesArray()).toStringList() : QStringList();
  if (deletes.isEmpty()) return library;
  if (!library) return std::nullopt;
  auto books = booksFromContents(library);
  if (books.isEmpty()) {
    (void)NSFileManager::defaultManager()->removeItemAtPath(sidecarPath());
    return library;
  }
  std::stable_sort(books.begin(), books.end(), [](const QVariantMap &a, const QVariantMap &b) {
    return QVLibraryPlist_bytewiseLess(folderNameFromPlistEntry(a), folderNameFromPlistEntry(b));
  });
  const std::set<QString> deleted(deletes.begin(), deletes.end());
  QVariantList kept;
  std::set<QString> hits;
  for (const auto &entry : books) {
    const QString name = folderNameFromPlistEntry(entry);
    if (!name.isEmpty() && deleted.count(name))
      hits.insert(name);
    else
      kept.append(entry);
  }
  library->insert(keyNameForBooksArray(), kept);
  if (hits.empty()) {
    (void)NSFileManager::defaultManager()->removeItemAtPath(sidecarPath());
  } else if (std::set<QString>(deletes.begin(), deletes.end()).size() > hits.size()) {
    // Names that match no book any more are dropped.
    auto rewritten = *sidecar;
    rewritten.insert(keyNameForDeletesArray(), QStringList(hits.begin(), hits.end()));
    (void)writeSidecar(rewritten);
  }
  return library;
}

bool QVLibraryPlist::addDeletedPaths(const QStringList &paths) const {
  if (paths.isEmpty()) return true;
  if (QFileInfo::exists(sidecarPath()) && !unfilteredSidecarContents()) return false;
  QVariantMap sidecar = unfilteredSidecarContents().value_or(QVariantMap());
  QStringList names = sidecar.value(keyNameForDeletesArray()).toStringList();
  for (const auto &path : paths)
    names.append(QFileInfo(path).fileName());
  names.removeDuplicates();
  sidecar.insert(keyNameForDeletesArray(), names);
  if (!writeSidecar(sidecar)) return false;
  bumpModificationDate();
  return true;
}

bool QVLibraryPlist::removeDeletedPaths(const QStringList &paths) const {
  auto sidecar = unfilteredSidecarContents();
  if (paths.isEmpty() || !sidecar || !sidecar->contains(keyNameForDeletesArray())) return true;
  QStringList names = sidecar->value(keyNameForDeletesArray()).toStringList();
  qsizetype removed = 0;
  for (const auto &path : paths)
    removed += names.removeAll(QFileInfo(path).fileName());
  if (removed == 0) return true;
  sidecar->insert(keyNameForDeletesArray(), names);
  if (!writeSidecar(*sidecar)) return false;
  bumpModificationDate();
  return true;
}

bool QVLibraryPlist::writeSidecar(const QVariantMap &sidecar) const {
  NSErrorPtr error;
  if (NSPropertyListSerialization::writePropertyListToFile(sidecar, sidecarPath(), NSPropertyListXMLFormat_v1_0, true,
                                                           &error))
    return true;
  NSLog(QStringLiteral("Could not write %@: %@"), sidecarPath(), error ? error->localizedDescription() : QString());
  return false;
}

bool QVLibraryPlist::bumpModificationDate() const {
  // Watchers of the list see the change of the sidecar through the list's date.
  return NSFileManager::defaultManager()->setAttributes({{NSFileModificationDate, QVariant::fromValue(NSDate())}},
                                                        m_path);
}

bool QVLibraryPlist::rewriteSidecarWithDeletes(const QStringList &deletes) const {
  const auto watch =
      QVStopWatch::stopwatchWithDescription(QStringLiteral("QVLibraryPlist rewriteSidecarWithDeletes: %1").arg(deletes.size()));
  QVariantMap sidecar = unfilteredSidecarContents().value_or(QVariantMap());
  sidecar.insert(keyNameForDeletesArray(), deletes);
  const bool written = writeSidecar(sidecar);
  watch->report();
  return written;
}

QString QVLibraryPlist::calculateChecksum() const {
  const auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(m_path, nullptr);
  if (!attributes || !attributes->contains(NSFileModificationDate)) return QString();
  const NSDate date = attributes->value(NSFileModificationDate).value<NSDate>();
  NSDateFormatter formatter;
  formatter.setDateFormat(QStringLiteral("~~~~~HH:mm:ss;yyyy-MM-dd"));
  return formatter.stringFromDate(date);
}

bool QVLibraryPlist::isLumoraFromPlistEntry(const QVariantMap &entry) {
  return flagValue(entry, QStringLiteral("Is Lumora"));
}
QString QVLibraryPlist::feedURLFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Feed URL"));
}
QString QVLibraryPlist::albumFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Album"));
}
QString QVLibraryPlist::authorFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Artist"));
}
QString QVLibraryPlist::titleFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Name"));
}
QString QVLibraryPlist::persistentIDFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Persistent ID"));
}
QString QVLibraryPlist::mimeTypeFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("MIME Type"));
}
QString QVLibraryPlist::bookEpubIdFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Publisher Unique ID"));
}
QString QVLibraryPlist::folderNameFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForPath());
}
bool QVLibraryPlist::isSampleFromPlistEntry(const QVariantMap &entry) {
  return flagValue(entry, QStringLiteral("isSample"));
}
QString QVLibraryPlist::publicationVersionFromPlistEntry(const QVariantMap &entry) {
  return textOrNumber(entry, QStringLiteral("Publication Version"));
}

QString QVLibraryPlist::uniqueIdFromPlistEntry(const QVariantMap &entry) {
  QString id = stringValue(entry, QStringLiteral("Package Hash"));
  if (id.isEmpty()) id = stringValue(entry, QStringLiteral("Paginet-UniqueId"));
  return id.size() < 2 ? QString() : id;
}

QString QVLibraryPlist::storeIdFromPlistEntry(const QVariantMap &entry) {
  QString id;
  if (entry.contains(QStringLiteral("Item ID"))) {
    bool ok = false;
    const quint64 value = stringValue(entry, QStringLiteral("Item ID")).toULongLong(&ok, 16);
    if (ok) id = QString::number(value);
  } else {
    id = textOrNumber(entry, QStringLiteral("s"));
  }
  return id.size() < 2 ? QString() : id;
}

QString QVLibraryPlist::sortAuthorFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForSortAuthor());
}
QString QVLibraryPlist::sortTitleFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForSortTitle());
}
QString QVLibraryPlist::genreFromPlistEntry(const QVariantMap &entry) { return stringValue(entry, keyNameForGenre()); }
bool QVLibraryPlist::isExplicitContentFromPlistEntry(const QVariantMap &entry) {
  return flagValue(entry, keyNameForExplicitContent());
}
QString QVLibraryPlist::assetTypeFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForAssetType());
}
QString QVLibraryPlist::humanReadablePublicationVersionFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForHumanReadablePublicationVersion());
}
QString QVLibraryPlist::pageProgressionFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForPageProgression());
}
QStringList QVLibraryPlist::languagesFromPlistEntry(const QVariantMap &entry) {
  const QVariant value = entry.value(keyNameForLanguages());
  QStringList languages;
  if (value.metaType().id() != QMetaType::QVariantList) return languages;
  for (const QVariant &language : value.toList())
    if (language.metaType().id() == QMetaType::QString) languages << language.toString();
  return languages;
}
QString QVLibraryPlist::primaryLanguageFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForPrimaryLanguage());
}
QString QVLibraryPlist::scrollDirectionFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForScrollDirection());
}
QString QVLibraryPlist::coverWritingModeFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, keyNameForCoverWritingMode());
}
QString QVLibraryPlist::temporaryItemIdentifierFromPlistEntry(const QVariantMap &entry) {
  return persistentIDFromPlistEntry(entry);
}
QString QVLibraryPlist::coverPathFromPlistEntry(const QVariantMap &entry) {
  return stringValue(entry, QStringLiteral("Cover Path"));
}

QString QVLibraryPlist::languageFromPlistEntry(const QVariantMap &entry) {
  const QVariant languages = entry.value(keyNameForLanguages());
  if (languages.metaType().id() == QMetaType::QVariantList) {
    const QVariantList list = languages.toList();
    if (!list.isEmpty() && list.first().metaType().id() == QMetaType::QString && !list.first().toString().isEmpty())
      return list.first().toString();
  }
  static const QHash<QString, QString> codes = {{QStringLiteral("chinese"), QStringLiteral("zh")},
                                                {QStringLiteral("turkish"), QStringLiteral("tr")},
                                                {QStringLiteral("polish"), QStringLiteral("pl")},
                                                {QStringLiteral("ukrainian"), QStringLiteral("uk")}};
  return codes.value(primaryLanguageFromPlistEntry(entry).toLower());
}

QString QVLibraryPlist::extensionFromPlistEntry(const QVariantMap &entry) {
  const QString extension = stringValue(entry, QStringLiteral("Extension"));
  if (!extension.isEmpty()) return extension;
  const QString fromPath = QFileInfo(folderNameFromPlistEntry(entry)).suffix();
  return fromPath.isEmpty() ? QString() : fromPath;
}

bool QVLibraryPlist::isThinnedAssetFromPlistEntry(const QVariantMap &entry) {
  const QString flavor = stringValue(entry, QStringLiteral("Flavor"));
  return flavor == QStringLiteral("lrpluspub") || flavor == QStringLiteral("lrpub");
}
