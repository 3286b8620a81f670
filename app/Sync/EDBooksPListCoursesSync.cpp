#include "Sync/EDBooksPListCoursesSync.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Services/ServicePaths.h"
#include "Sync/EDFetchRows.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr NSUInteger kMaterialBatchSize = 100;

struct BookKind {
  QString materialType;
  QString entity;
  QString uti;
};

std::optional<BookKind> kindForMimeType(const QString &mimeType) {
  const QString type = mimeType.toLower();
  if (type == QLatin1String("application/pdf"))
    return BookKind{QStringLiteral("document"), EDMaterialDocument::entityName, QStringLiteral("com.adobe.pdf")};
  if (type == QLatin1String("application/epub+zip") || type == QLatin1String("application/x-paginet+zip"))
    return BookKind{QStringLiteral("book"), EDMaterialBook::entityName, QStringLiteral("public.epub")};
  return std::nullopt;
}

quint64 scanPersistentID(const QString &hex) {
  bool ok = false;
  const quint64 value = hex.trimmed().toULongLong(&ok, 16);
  return ok ? value : 0;
}

qint64 scanStoreID(const QString &text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// The book's file in the list's folder; none when the entry names nothing or a path that leaves it.
QString bookPathOf(const QVariantMap &entry, const QVLibraryPlist &library) {
  const QString name = QVLibraryPlist::folderNameFromPlistEntry(entry);
  if (name.isEmpty() || !platform::isSafePathComponent(name)) return QString();
  const QString path = QDir(library.directory()).filePath(name);
  return platform::pathResolvesUnder(path, library.directory()) ? path : QString();
}

QString feedKeyOf(const EDMaterial &material) {
  if (!material.isInLegacyCourse()) return QString();
  if (const auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(material.course())) return legacy->feedURLID();
  return material.podcastFeedURLID();
}

} // namespace

void EDBooksPListCoursesSync::main() {
  const auto books = QVLibraryPlist::booksLibraryPlist();
  const auto purchases = QVLibraryPlist::purchasesLibraryPlist();
  if (!books && !purchases) return;
  m_fileManager = NSFileManager::defaultManager();
  if (!createPrivateContext()) return;
  addNewLumoraBooksFromLibrary(books);
  addNewLumoraBooksFromLibrary(purchases);
  std::vector<QVLibraryPlistPtr> libraries;
  for (const auto &library : {books, purchases})
    if (library) libraries.push_back(library);
  updateBookMaterialsWithLibraries(libraries);
  removeDidSaveObserver();
  if (m_addedNewCourse) EDCourseLibrary::sharedInstance()->pushCloudCourseList();
  releasePrivateContext();
}

const QList<QVariantMap> &EDBooksPListCoursesSync::booksOf(const QVLibraryPlist &library) {
  auto found = m_books.find(library.path());
  if (found == m_books.end())
    found = m_books.emplace(library.path(), QVLibraryPlist::booksFromContents(library.contents())).first;
  return found->second;
}

void EDBooksPListCoursesSync::addNewLumoraBooksFromLibrary(const QVLibraryPlistPtr &library) {
  if (!library) return;
  const auto &context = moc();
  for (const auto &entry : booksOf(*library)) {
    const QString feedURL = QVLibraryPlist::feedURLFromPlistEntry(entry);
    if (feedURL.isEmpty() || !QVLibraryPlist::isLumoraFromPlistEntry(entry)) continue;
    if (EDUtil::isCourseFeedURL(feedURL)) {
      if (m_subscriber) m_subscriber(feedURL);
      continue;
    }
    const QString album = QVLibraryPlist::albumFromPlistEntry(entry);
    const QString author = QVLibraryPlist::authorFromPlistEntry(entry);
    const QString title = QVLibraryPlist::titleFromPlistEntry(entry);
    const quint64 persistentID = scanPersistentID(QVLibraryPlist::persistentIDFromPlistEntry(entry));
    const auto kind = kindForMimeType(QVLibraryPlist::mimeTypeFromPlistEntry(entry));

    const auto courses =
        ED::fetchRows<EDLegacyCourse>(context, EDLegacyCourse::entityName,
                                      NSPredicate::predicateWithFormat(QStringLiteral("feedURL == %@"), feedURL), 1);
    auto course = courses.empty() ? nullptr : courses.back();
    if (course && kind) {
      const auto materials = course->materials();
      const bool mirrored = std::any_of(materials.begin(), materials.end(), [&](const auto &material) {
        return material->materialType() == kind->materialType &&
               (material->corvanePersistentID() == persistentID || material->title() == title);
      });
      if (mirrored) continue;
    }
    if (!course) {
      course =
          NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, context);
      course->setSubscribed(true);
      course->setFeedURL(feedURL);
      course->setLongName(album);
      course->setAlbumArtist(author);
      m_addedNewCourse = true;
      EDCourseLibrary::sharedInstance()->stampCloudCourseList();
    }
    if (!kind) continue;
    auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterial>(kind->entity, context);
    material->setUti(kind->uti);
    material->setCourse(course);
    material->setTitle(title);
    material->setMimeType(QVLibraryPlist::mimeTypeFromPlistEntry(entry));
    material->setMaterialType(kind->materialType);
    material->setCorvanePersistentID(persistentID);
    material->setAttribution(author);
    material->setIsInLegacyCourse(true);
    material->setPodcastIsLumora(true);
    material->generateLegacyMaterialID();
    course->setHidden(0);
  }
  if (context->hasChanges()) (void)saveContextIfNeeded();
}

void EDBooksPListCoursesSync::updateBookMaterialsWithLibraries(const std::vector<QVLibraryPlistPtr> &libraries) {
  if (libraries.empty()) return;
  std::vector<QList<QVariantMap>> bookInfos;
  for (const auto &library : libraries)
    bookInfos.push_back(booksOf(*library));

  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(
      QStringLiteral("uti == %@ OR uti == %@"), QStringLiteral("com.adobe.pdf"), QStringLiteral("public.epub")));
  request->setFetchBatchSize(kMaterialBatchSize);
  NSErrorPtr error;
  const auto materials = moc()->executeFetchRequestOf<EDMaterial>(request, &error);
  QV::logRecursively(error);
  for (const auto &material : materials) {
    bool found = false;
    for (size_t i = 0; i < libraries.size(); ++i) {
      const auto entry = findEntryMatchingMaterial(*material, bookInfos[i]);
      if (!entry) continue;
      const QString bookPath = bookPathOf(*entry, *libraries[i]);
      if (bookPath.isEmpty() || !m_fileManager->fileExistsAtPath(bookPath)) continue;
      syncBookInfoMetadata(*entry, *libraries[i], *material);
      found = true;
    }
    if (!found && material->isDownloaded() && !EDUtil::isURLInSandbox(material->URLForLocalAsset())) {
      material->setDownloadState(EDMaterialNotDownloaded);
      material->setAssetLocalURL(QString());
    }
  }
  if (moc()->hasChanges()) (void)saveContextIfNeeded();
}

std::optional<QVariantMap> EDBooksPListCoursesSync::findEntryMatchingMaterial(const EDMaterial &material,
                                                                              const QList<QVariantMap> &bookInfos) {
  const QString assetID = material.assetID();
  const quint64 tarvidID = material.tarvidID();
  const QString localName = material.assetLocalURL().isEmpty()
                                ? QString()
                                : QFileInfo(NSURL::URLWithString(material.assetLocalURL()).path()).fileName();
  const QString feedKey = feedKeyOf(material);
  const auto course = material.course();
  for (const auto &entry : bookInfos) {
    if (!assetID.isEmpty() &&
        (assetID.compare(QVLibraryPlist::uniqueIdFromPlistEntry(entry), Qt::CaseInsensitive) == 0 ||
         assetID.compare(QVLibraryPlist::bookEpubIdFromPlistEntry(entry), Qt::CaseInsensitive) == 0))
      return entry;
    if (tarvidID != 0 && static_cast<qint64>(tarvidID) == scanStoreID(QVLibraryPlist::storeIdFromPlistEntry(entry)))
      return entry;
    if (!localName.isEmpty() &&
        localName.compare(QVLibraryPlist::folderNameFromPlistEntry(entry), Qt::CaseInsensitive) == 0)
      return entry;
    const QString feedURL = QVLibraryPlist::feedURLFromPlistEntry(entry);
    if (feedURL.isEmpty()) continue;
    bool belongs;
    if (EDUtil::isCourseFeedURL(feedURL)) {
      const quint64 courseID = EDUtil::tarvidIDFromCourseFeedURL(feedURL);
      belongs = courseID != 0 && course && courseID == course->tarvidID();
    } else {
      belongs = !feedKey.isEmpty() && EDUtil::feedURLIDFromFeedURLString(feedURL) == feedKey;
    }
    if (belongs && QVLibraryPlist::mimeTypeFromPlistEntry(entry) == material.mimeType() &&
        !material.title().isEmpty() &&
        material.title().compare(QVLibraryPlist::titleFromPlistEntry(entry), Qt::CaseInsensitive) == 0)
      return entry;
  }
  return std::nullopt;
}

void EDBooksPListCoursesSync::syncBookInfoMetadata(const QVariantMap &bookInfo, const QVLibraryPlist &library,
                                                   EDMaterial &material) {
  const QString mimeType = QVLibraryPlist::mimeTypeFromPlistEntry(bookInfo);
  const auto kind = kindForMimeType(mimeType);
  if (!kind) return;
  const QString bookPath = bookPathOf(bookInfo, library);
  if (bookPath.isEmpty() || !m_fileManager->fileExistsAtPath(bookPath)) return;
  const qint64 storeID = scanStoreID(QVLibraryPlist::storeIdFromPlistEntry(bookInfo));
  const QString epubID = QVLibraryPlist::bookEpubIdFromPlistEntry(bookInfo);
  if (kind->materialType == QLatin1String("book") && storeID == 0 && epubID.trimmed().isEmpty()) return;

  if (material.title().isEmpty()) material.setTitle(QVLibraryPlist::titleFromPlistEntry(bookInfo));
  if (material.corvanePersistentID() == 0)
    material.setCorvanePersistentID(scanPersistentID(QVLibraryPlist::persistentIDFromPlistEntry(bookInfo)));
  if (material.attribution().isEmpty()) material.setAttribution(QVLibraryPlist::authorFromPlistEntry(bookInfo));
  if (material.mimeType().isEmpty()) material.setMimeType(mimeType);
  if (material.materialType().isEmpty()) material.setMaterialType(kind->materialType);

  const QString version = QVLibraryPlist::publicationVersionFromPlistEntry(bookInfo);
  if (!version.isEmpty() && version != material.version()) material.setVersion(version);

  const QString fileURL = NSURL::fileURLWithPath(bookPath).absoluteString();
  if (fileURL != material.assetLocalURL()) {
    material.setAssetLocalURL(fileURL);
    if (const auto course = material.course()) course->setHidden(0);
  }

  QString identifier = QVLibraryPlist::uniqueIdFromPlistEntry(bookInfo);
  if (identifier.isEmpty() && material.assetID().isEmpty())
    identifier = EDUtil::assetIdentifierForFileWithFilepath(bookPath);
  if (!identifier.isEmpty() && material.tarvidID() == 0 && material.assetID() != identifier)
    material.setAssetID(identifier);
  material.matchAssetIDToTarvidIDAsNeeded();

  if (material.materialType() == QLatin1String("book")) {
    if (storeID != 0 && material.tarvidID() == 0) material.setTarvidID(static_cast<quint64>(storeID));
    if (auto *book = dynamic_cast<EDMaterialBook *>(&material)) {
      if (!epubID.isEmpty() && epubID != book->epubID()) book->setEpubID(epubID);
      const bool sample = QVLibraryPlist::isSampleFromPlistEntry(bookInfo);
      if (sample != book->isSample()) book->setIsSample(sample);
    }
  }
  if (!material.isDownloaded()) material.setIsDownloaded(true);
}
