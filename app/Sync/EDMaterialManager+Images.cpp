// The material manager's display images: the first page of a downloaded PDF, the artwork inside a
// downloaded book, the picture the thumbnail URL names, a generated cover for books; kept in the
// materials image cache, stored as the material's thumbnail and announced.

#include "Sync/EDMaterialManager.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreGraphics/CGPDFDocument.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSProcessInfo.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDSyncOperation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace {

const QString kPDF = QStringLiteral("com.adobe.pdf");
const QString kEPUB = QStringLiteral("public.epub");
const QString kFileGenerated = QStringLiteral("fileGen");
const QString kStoredType = QStringLiteral("image/jpeg");
const QString kArtworkName = QStringLiteral("CorvaneArtwork");

// Artwork larger than this is not a cover.
constexpr qint64 kMaximumArtworkBytes = 32 * 1024 * 1024;
// A package's table of contents larger than this is not a book's.
constexpr quint32 kMaximumDirectoryBytes = 16 * 1024 * 1024;

// ---- the artwork inside a book

quint16 le16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const char *p) { return qFromLittleEndian<quint32>(p); }

// One member of a zip package, found through its central directory; nothing for a package that is
// no regular file, damaged, a member that is missing, too large, compressed in another way or fails
// its checksum.
std::optional<QByteArray> zipMember(const QString &path, const QString &name) {
  const int fd = platform::openForeignFile(path);
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  const qint64 size = file.size();
  constexpr qint64 kEndRecord = 22, kLongestComment = 0xFFFF;
  if (size < kEndRecord) return std::nullopt;
  const qint64 tailStart = std::max<qint64>(0, size - kEndRecord - kLongestComment);
  if (!file.seek(tailStart)) return std::nullopt;
  const QByteArray tail = file.read(size - tailStart);
  qsizetype end = -1;
  for (qsizetype at = tail.size() - kEndRecord; at >= 0; --at)
    if (le32(tail.constData() + at) == 0x06054b50) {
      end = at;
      break;
    }
  if (end < 0) return std::nullopt;
  const quint32 directorySize = le32(tail.constData() + end + 12), directoryOffset = le32(tail.constData() + end + 16);
  if (qint64(directoryOffset) + directorySize > size || directorySize > kMaximumDirectoryBytes) return std::nullopt;
  if (!file.seek(directoryOffset)) return std::nullopt;
  const QByteArray directory = file.read(directorySize);
  const QByteArray wanted = name.toUtf8();
  for (qsizetype at = 0; at + 46 <= directory.size();) {
    const char *entry = directory.constData() + at;
    if (le32(entry) != 0x02014b50) return std::nullopt;
    const quint16 nameLength = le16(entry + 28), extraLength = le16(entry + 30), commentLength = le16(entry + 32);
    if (at + 46 + nameLength > directory.size()) return std::nullopt;
    if (QByteArray::fromRawData(entry + 46, nameLength) == wanted) {
      const quint16 method = le16(entry + 10);
      const quint32 crc = le32(entry + 16), packed = le32(entry + 20), unpacked = le32(entry + 24);
      const quint32 localOffset = le32(entry + 42);
      if (unpacked > kMaximumArtworkBytes || packed > kMaximumArtworkBytes) return std::nullopt;
      if (!file.seek(localOffset)) return std::nullopt;
      const QByteArray local = file.read(30);
      if (local.size() < 30 || le32(local.constData()) != 0x04034b50) return std::nullopt;
      if (!file.seek(qint64(localOffset) + 30 + le16(local.constData() + 26) + le16(local.constData() + 28)))
        return std::nullopt;
      const QByteArray data = file.read(packed);
      if (data.size() != qsizetype(packed)) return std::nullopt;
      std::optional<QByteArray> member;
      if (method == 0) member = data;
      if (method == 8) member = NSDataCompression::inflateRaw(data, qsizetype(unpacked));
      if (!member || member->size() != qsizetype(unpacked)) return std::nullopt;
      const auto sum = ::crc32(0, reinterpret_cast<const Bytef *>(member->constData()), uInt(member->size()));
      if (quint32(sum) != crc) return std::nullopt;
      return member;
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return std::nullopt;
}

// The book's artwork: a file of an unpacked package folder, or a member of a packed one.
UIImagePtr bookArtwork(const NSURL &local) {
  if (!local.isFileURL()) return nullptr;
  const QString path = local.path();
  const QFileInfo info(path);
  std::optional<QByteArray> data;
  if (info.isDir()) {
    data =
        platform::dataWithContentsOfForeignFile(QStringLiteral("%1/%2").arg(path, kArtworkName), kMaximumArtworkBytes);
  } else if (info.isFile()) {
    data = zipMember(path, kArtworkName);
  }
  return data && !data->isEmpty() ? UIImage::imageWithData(*data) : nullptr;
}

// ---- the other sources

// The same bitmap counted in points of this screen.
UIImagePtr rescaledToScreen(const UIImagePtr &image) {
  return image ? UIImage::imageWithCGImage(image->CGImage(), UIScreen::mainScreen()->scale(), image->imageOrientation())
               : nullptr;
}

// The picture a thumbnail URL names; only web addresses are loaded, never local files.
UIImagePtr imageAtThumbnailURL(const QString &text) {
  const NSURL url = NSURL::URLWithString(text);
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return nullptr;
  const auto data = EDSyncOperation::synchronousDataWithURL(url);
  return data && !data->isEmpty() ? UIImage::imageWithData(*data) : nullptr;
}

// Pixels of a thumbnail's side on this screen: what a first page is drawn at.
CGFloat thumbnailPixelSide() { return (QVDeviceIsPadIdiom() ? 80 : 60) * UIScreen::mainScreen()->scale(); }

// The first page, drawn bounded, and the document's page count (0 when it cannot be read), in one
// request to the PDF helper. `refused` tells a document the PDF helper was stopped at (now or
// before) from one that is only unreadable.
UIImagePtr pdfCover(const NSURL &url, size_t *pageCount, bool *refused = nullptr) {
  // Fitted inside the thumbnail's pixels: a page of 20 000 points costs no more than a small one.
  const auto side = size_t(std::max<CGFloat>(1, std::round(thumbnailPixelSide())));
  const CGPDFFirstPage first = CGPDFDocumentCreateFirstPageImage(url, side);
  if (pageCount) *pageCount = first.pageCount;
  if (refused) *refused = first.refused;
  return first.image ? UIImage::imageWithCGImage(first.image, 1, UIImageOrientationUp) : nullptr;
}

void setPageCount(const EDMaterialPtr &material, size_t pages) {
  if (const auto document = std::dynamic_pointer_cast<EDMaterialDocument>(material))
    if (document->numPages() != NSInteger(pages)) document->setNumPages(NSInteger(pages));
}

NSManagedObjectContextPtr privateContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  auto context = library->libraryDb()->newManagedObjectContext();
  if (context) context->setMergePolicy(NSMergeByPropertyStoreTrumpMergePolicy);
  return context;
}

EDMaterialPtr fetchMaterial(const NSManagedObjectContextPtr &context, const NSManagedObjectIDPtr &id) {
  if (!context) return nullptr;
  NSErrorPtr error;
  auto material = std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(id, &error));
  QV::logRecursively(error);
  return material;
}

// Saves what changed (the page count, the stored thumbnail), merged into the main context before
// the save returns.
void saveMergingIntoMain(const NSManagedObjectContextPtr &context) {
  if (!context || !context->hasChanges()) return;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(context), NSNotificationDelivery(),
      [library](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

struct Picture {
  UIImagePtr image;       // fitted to the material's thumbnail
  QString source;         // "fileGen" or the thumbnail URL
  bool isPDF = false;     // a PDF stands for itself: nothing else is tried for it
  bool isDefault = false; // the kind's picture, for a PDF that is refused: shown, never stored
};

// The material's own file (the first page of a PDF, a book's artwork), else its thumbnail URL. A
// PDF is its own picture: when its page cannot be drawn nothing stands in, unless the document was
// refused (it hung or crashed the PDF helper), which shows the kind's picture; its page count is
// kept either way. The display image counts pictures in points of this screen; the stored thumbnail
// takes the page and the URL's picture as they come.
Picture pictureFromSources(const EDMaterialPtr &material, bool forDisplay) {
  const NSURL local = material->URLForLocalAsset();
  const QString uti = material->uti();
  if (uti == kPDF && !local.isNil()) {
    size_t pages = 0;
    bool refused = false;
    const UIImagePtr cover = pdfCover(local, &pages, &refused);
    setPageCount(material, pages);
    if (!cover && refused) {
      const UIImagePtr kind = material->defaultThumbnail();
      return {kind ? material->thumbnailWithImage(forDisplay ? rescaledToScreen(kind) : kind) : nullptr, QString(),
              true, true};
    }
    if (!cover) return {nullptr, QString(), true};
    return {material->thumbnailWithImage(forDisplay ? rescaledToScreen(cover) : cover), kFileGenerated, true};
  }
  if (uti == kEPUB && !local.isNil())
    if (const auto artwork = bookArtwork(local))
      return {material->thumbnailWithImage(rescaledToScreen(artwork)), kFileGenerated};
  const QString url = material->thumbnailURL();
  if (url.isEmpty()) return {};
  const UIImagePtr picture = imageAtThumbnailURL(url);
  if (!picture) return {};
  return {material->thumbnailWithImage(forDisplay ? rescaledToScreen(picture) : picture), url};
}

} // namespace

// ---- the manager's state

struct EDMaterialManager::DisplayImages {
  ~DisplayImages() {
    if (memoryWarning) center->removeObserver(memoryWarning);
  }

  // Made on first use: a manager that shows no pictures (most of them in tests) opens no file, and
  // none is left to close at exit, when the queues its closing needs are gone.
  QVImageCachePtr imageCache() const {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (!cache && !chosen)
      cache = QVImageCache::initWithIdentifier(
          materialsImageCacheIdentifier(), QV::applicationDocumentsDirectory(),
          materialsImageCacheMemorySize(NSProcessInfo::processInfo()->physicalMemory()));
    return cache;
  }
  void setImageCache(QVImageCachePtr replacement) {
    std::lock_guard<std::mutex> hold(cacheLock);
    cache = std::move(replacement);
    chosen = true;
  }
  void flushMemory() const {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (cache) cache->flushMemoryCache();
  }
  // Lists the key; false when it is listed already.
  bool claim(const QString &key) {
    std::lock_guard<std::mutex> hold(outstandingLock);
    if (outstanding.contains(key)) return false;
    outstanding.append(key);
    return true;
  }
  void release(const QString &key) {
    std::lock_guard<std::mutex> hold(outstandingLock);
    outstanding.removeAll(key);
  }

  mutable std::mutex cacheLock;
  mutable QVImageCachePtr cache;
  bool chosen = false; // set by setImageCache, even to nil
  mutable std::mutex outstandingLock;
  QStringList outstanding;
  // Kept: the shared manager may go at exit, after the default centre's own static.
  NSNotificationCenterPtr center = NSNotificationCenter::defaultCenter();
  NSNotificationObserverToken memoryWarning;
};

std::shared_ptr<EDMaterialManager::DisplayImages> EDMaterialManager::makeDisplayImages() {
  auto images = std::make_shared<DisplayImages>();
  images->memoryWarning =
      images->center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
                                         [weak = std::weak_ptr<DisplayImages>(images)](const NSNotification &) {
                                           if (const auto alive = weak.lock()) alive->flushMemory();
                                         });
  return images;
}

QString EDMaterialManager::materialsImageCacheIdentifier() {
  return QStringLiteral("materials-%1-%2")
      .arg(UIDevice::currentDevice()->model())
      .arg(double(UIScreen::mainScreen()->scale()), 0, 'f', 6);
}

uint32_t EDMaterialManager::materialsImageCacheMemorySize(unsigned long long physicalMemory) {
  return physicalMemory > 268435456ull ? 8388608u : 1048576u;
}

QString EDMaterialManager::imageKeyForMaterialObjectID(const NSManagedObjectIDPtr &id) {
  return id ? id->URIRepresentation().absoluteString() : QString();
}

QVImageCachePtr EDMaterialManager::imageCache() const { return m_displayImages->imageCache(); }

void EDMaterialManager::setImageCache(QVImageCachePtr cache) { m_displayImages->setImageCache(std::move(cache)); }

void EDMaterialManager::didReceiveMemoryWarning(const NSNotification &) { m_displayImages->flushMemory(); }

QStringList EDMaterialManager::outstandingImageFetchRequests() const {
  std::lock_guard<std::mutex> hold(m_displayImages->outstandingLock);
  return m_displayImages->outstanding;
}

// ---- producing

UIImagePtr EDMaterialManager::_pdfCoverImageForURL(const NSURL &url) { return pdfCover(url, nullptr); }

UIImagePtr EDMaterialManager::_fetchImageForMaterialObjectID(const NSManagedObjectIDPtr &id, bool *isTemporary) {
  if (!id) return nullptr;
  const auto context = privateContext();
  const auto material = fetchMaterial(context, id);
  if (!material) return nullptr;
  const Picture picture = pictureFromSources(material, true);
  UIImagePtr image = picture.image;
  // The kind's picture never replaces a real one in the cache's file.
  if (image && picture.isDefault && isTemporary) *isTemporary = true;
  if (!image && isTemporary && !picture.isPDF)
    if (const auto book = std::dynamic_pointer_cast<EDMaterialBook>(material))
      if ((image = book->placeholderThumbnail())) *isTemporary = true;
  saveMergingIntoMain(context);
  return image;
}

// ---- refreshing, fetching

void EDMaterialManager::refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id) {
  const QString key = imageKeyForMaterialObjectID(id);
  if (key.isNull() || !m_displayImages->claim(key)) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0),
                 [weak = std::weak_ptr<DisplayImages>(m_displayImages), id, key] {
                   if (weak.expired()) return;
                   const auto context = privateContext();
                   if (const auto material = fetchMaterial(context, id)) {
                     // No source gave a picture: the stored one stays.
                     const Picture picture = pictureFromSources(material, false);
                     if (picture.image && !picture.isDefault) {
                       material->setThumbnail(UIImagePNGRepresentation(picture.image));
                       material->setThumbnailSource(picture.source);
                     }
                     saveMergingIntoMain(context);
                   }
                   if (const auto images = weak.lock()) images->release(key);
                 });
}

void EDMaterialManager::fetchAndNotifyImageForMaterialObjectID(const NSManagedObjectIDPtr &id,
                                                               const QVImageCachePtr &cache) {
  const QString key = imageKeyForMaterialObjectID(id);
  if (key.isNull() || !m_displayImages->claim(key)) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [weak = std::weak_ptr<DisplayImages>(m_displayImages), id, key, cache] {
                   if (weak.expired()) return;
                   bool temporary = false;
                   // The production touches none of the manager's state, only the store and the files.
                   const UIImagePtr image = EDMaterialManager::_fetchImageForMaterialObjectID(id, &temporary);
                   if (!image) {
                     if (const auto images = weak.lock()) images->release(key);
                     return;
                   }
                   dispatch_async(dispatch_get_main_queue(), [weak, key, cache, image, temporary] {
                     const auto images = weak.lock();
                     if (!images) return;
                     if (cache) {
                       if (!temporary) {
                         // Removed first and at once: the file keeps a row it already has.
                         if (cache->hasImageForKey(key)) cache->removeImageForKey(key, true);
                         cache->setImage(image, key, kStoredType, true);
                       } else {
                         // A placeholder never replaces a real picture in the file.
                         cache->setImage(image, key, kStoredType, !cache->hasImageForKey(key));
                       }
                     }
                     NSNotificationCenter::defaultCenter()->postNotificationName(
                         kEDMaterialManagerMaterialDisplayChangedNotification, NSNotificationObject(key),
                         {{QStringLiteral("image"), QVariant::fromValue(image)}});
                     images->release(key);
                   });
                 });
}

void EDMaterialManager::imageForMaterialObjectID(const NSManagedObjectIDPtr &id,
                                                 std::function<void(const UIImagePtr &, const QString &)> completion,
                                                 dispatch_queue_t queue) {
  if (!queue) queue = dispatch_get_main_queue();
  dispatch_async(queue, [weak = std::weak_ptr<DisplayImages>(m_displayImages), id, completion = std::move(completion)] {
    if (weak.expired()) return;
    const UIImagePtr image = EDMaterialManager::_fetchImageForMaterialObjectID(id, nullptr);
    if (!completion) return;
    const QString key = imageKeyForMaterialObjectID(id);
    dispatch_async(dispatch_get_main_queue(), [completion, image, key] { completion(image, key); });
  });
}
