#include "Model/EDMaterial.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Shell/EDRestrictions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Sync/EDDeviceMediaLibrary.h"
#include "Sync/EDMaterialManager.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <QDir>
#include <QHash>

#include <cstdint>
#include <iterator>
#include <mutex>

std::shared_ptr<EDBaseCourse> EDMaterial::course() const {
  return objectForKey<EDBaseCourse>(QStringLiteral("course"));
}
void EDMaterial::setCourse(const std::shared_ptr<EDBaseCourse> &value) { setValue(value, QStringLiteral("course")); }
std::vector<std::shared_ptr<EDAssignment>> EDMaterial::assignments() const {
  return objectsForKey<EDAssignment>(QStringLiteral("assignments"));
}

namespace {

struct TypeNames {
  const char *type, *name, *padName, *singular, *get, *icon, *mediumIcon;
};
const TypeNames kTypeNames[] = {
    {"book", "Books", nullptr, "Book", "Get Book", "media_mini_book", "iconMedBooks"},
    {"video", "Videos", nullptr, "Video", "Get Video", "media_mini_video", "iconMedVideo"},
    {"audio", "Audio", nullptr, "Audio File", "Get Audio", "media_mini_audio", "iconMedAudio"},
    {"app", "Apps", "Apps~ipad", "App", "Get App", "media_mini_app", "iconMedApps"},
    {"document", "Documents", nullptr, "Document", "Get Document", "media_mini_doc", "iconMedDocs"},
    {"link", "Web Links", "Web Links~ipad", "Web Link", "Get Link", "media_mini_link", "iconMedLinks"},
    {"image", "Images", nullptr, "Image", "Get Image", "media_mini_image", "iconMedImages"},
    {"all", "All", nullptr, "All", "Get All", nullptr, "iconMaterials"},
};

// Store kinds the singular lookup also accepts.
QString materialTypeForStoreKind(const QString &kind) {
  static const QHash<QString, QString> kinds{{QStringLiteral("movie"), QStringLiteral("video")},
                                             {QStringLiteral("tv"), QStringLiteral("video")},
                                             {QStringLiteral("vid_epsd"), QStringLiteral("video")},
                                             {QStringLiteral("software"), QStringLiteral("app")},
                                             {QStringLiteral("doc"), QStringLiteral("document")}};
  return kinds.value(kind, kind);
}

const TypeNames *namesForType(const QString &type) {
  for (const TypeNames &names : kTypeNames)
    if (type == QLatin1String(names.type)) return &names;
  return nullptr;
}

QString localized(const char *key) { return key ? NSLocalizedString(QString::fromLatin1(key)) : QString(); }

QString documentsFolder() {
  const QStringList folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  return folders.isEmpty() ? QString() : folders.last();
}

} // namespace

QString EDMaterial::nameForType(const QString &type) {
  const TypeNames *names = namesForType(type);
  if (!names) return QString();
  return localized(names->padName && QVDeviceIsPadIdiom() ? names->padName : names->name);
}

QString EDMaterial::singularNameForType(const QString &type) {
  const TypeNames *names = namesForType(materialTypeForStoreKind(type));
  return names ? localized(names->singular) : QString();
}

QString EDMaterial::getNameForType(const QString &type) {
  const TypeNames *names = namesForType(type);
  return names ? localized(names->get) : QString();
}

QString EDMaterial::iconNameForMaterialType(const QString &type) {
  const TypeNames *names = namesForType(type);
  return names && names->icon ? QString::fromLatin1(names->icon) : QString();
}

QString EDMaterial::mediumIconNameForMaterialType(const QString &type) {
  const TypeNames *names = namesForType(type);
  return names ? QString::fromLatin1(names->mediumIcon) : QString();
}

namespace {
Class EDMaterial_class() {
  static const Class cls = NSClassFromString(QStringLiteral("EDMaterial"));
  return cls;
}
} // namespace

UIImagePtr EDMaterial::iconForMaterialType(const QString &type) {
  return NSOverlayDispatchClass<UIImagePtr(QString)>(
      EDMaterial_class(), NS_SELECTOR("iconForMaterialType:"),
      [](const QString &kind) -> UIImagePtr {
        const QString name = iconNameForMaterialType(kind);
        return name.isNull() ? nullptr : UIImage::imageNamed(name);
      },
      type);
}

UIImagePtr EDMaterial::mediumIconForMaterialType(const QString &type) {
  static std::once_flag built;
  static QHash<QString, UIImagePtr> icons;
  std::call_once(built, [] {
    for (const TypeNames &names : kTypeNames) {
      const QString name = QString::fromLatin1(names.mediumIcon);
      if (!icons.contains(name)) icons.insert(name, ED::imageWithAlpha(UIImage::imageNamed(name), 0.7));
    }
  });
  return NSOverlayDispatchClass<UIImagePtr(QString)>(
      EDMaterial_class(), NS_SELECTOR("mediumIconForMaterialType:"),
      [](const QString &kind) { return icons.value(mediumIconNameForMaterialType(kind)); }, type);
}

QString EDMaterial::kindThumbnailName(const char *what) {
  return QStringLiteral("mat-thumb_%1_%2")
      .arg(QVDeviceIsPhoneIdiom() ? QStringLiteral("iphone") : QStringLiteral("ipad"), QLatin1String(what));
}

QString EDMaterial::byteSizeText(quint64 bytes) {
  return bytes ? QV::stringWithBytesize(NSUInteger(bytes)) : QString();
}

UIImagePtr EDMaterial::defaultThumbnail() const {
  const QString name = defaultThumbnailName();
  return name.isNull() ? nullptr : UIImage::imageNamed(name);
}

UIImagePtr EDMaterial::thumbnailWithImage(const UIImagePtr &image) const {
  const CGFloat side = QVDeviceIsPadIdiom() ? 80 : 60;
  return QV::imageWithSize(image, CGSizeMake(side, side), true);
}

void EDMaterial::askForBetterThumbnail() const {
  // Handed to the main thread and never waited for, so any context's thread may read.
  NSManagedObjectIDPtr id = objectID();
  dispatch_async(dispatch_get_main_queue(),
                 [id] { EDMaterialManager::sharedInstance()->refreshThumbnailForMaterialObjectID(id); });
}

QByteArray EDMaterial::thumbnail() const {
  const QByteArray data = dataForKey(QStringLiteral("thumbnail"));
  const QString url = thumbnailURL();
  if (url.isNull()) {
    // A downloaded book can give its cover from its file.
    if (data.isNull() && uti() == QLatin1String("public.epub") && isDownloaded()) askForBetterThumbnail();
    return data;
  }
  const QString source = thumbnailSource();
  if (source != QLatin1String("fileGen") && source != url) {
    askForBetterThumbnail();
    return data;
  }
  if (data.isNull()) return data;
  const CGFloat minimumEdge = QVDeviceIsPadIdiom() ? 40 : 30;
  const UIImagePtr image = UIImage::imageWithData(data, UIScreen::mainScreen()->scale());
  if (image && (image->size().width > minimumEdge || image->size().height > minimumEdge)) return data;
  askForBetterThumbnail();
  return data;
}

void EDMaterial::awakeFromInsert() {
  EDManagedObject::awakeFromInsert();
  setDownloadState(EDMaterialNotDownloaded);
}

void EDMaterial::didChangeValueForKey(const QString &key) {
  EDManagedObject::didChangeValueForKey(key);
  if (key == QLatin1String("tarvidID")) {
    if (tarvidID() != 0) setAssetID(QString::number(tarvidID()));
  } else if (key == QLatin1String("assetID")) {
    // The store ID, when there is one, is the asset's identity.
    if (tarvidID() != 0 && stringForKey(QStringLiteral("assetID")) != QString::number(tarvidID())) {
      setAssetID(QString::number(tarvidID()));
      return;
    }
    updateCloudSyncModificationDate();
  } else if (key == QLatin1String("assetLocalURL")) {
    if (!assetLocalURL().isNull()) {
      if (downloadState() != EDMaterialDownloaded) setDownloadState(EDMaterialDownloaded);
    } else if (downloadState() == EDMaterialDownloaded) {
      setDownloadState(EDMaterialNotDownloaded);
    }
  } else if (key == QLatin1String("podcastFeedURL")) {
    setPodcastFeedURLID(EDUtil::feedURLIDFromFeedURLString(podcastFeedURL()));
  } else if (key == QLatin1String("title") || key == QLatin1String("materialType")) {
    generateLegacyMaterialID();
  } else if (key == QLatin1String("viewed")) {
    updateCloudSyncModificationDate();
    mirrorViewedToMediaLibrary();
  }
}

void EDMaterial::mirrorViewedToMediaLibrary() {
  const quint64 item = corvanePersistentID();
  if (item == 0) return;
  auto library = EDDeviceMediaLibrary::sharedInstance();
  if (!library->hasItem(item)) return;
  const NSInteger state = viewed();
  library->setHasBeenPlayed(item, state != 0);
  if (library->playCountForItem(item) == 0 && state == 2) {
    library->setPlayCounts(item, 1, 1);
    library->setLastPlayedDate(item, NSDate::date());
  } else if (state == 0) {
    library->setPlayCounts(item, 0, 0);
  }
}

void EDMaterial::matchAssetIDToTarvidIDAsNeeded() {
  if (tarvidID() != 0 && stringForKey(QStringLiteral("assetID")) != QString::number(tarvidID()))
    setAssetID(QString::number(tarvidID()));
}

QString EDMaterial::getLegacyMaterialID() const {
  auto owner = course();
  QString base;
  if (auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(owner)) {
    base = legacy->feedURLID();
  } else {
    QString url = podcastFeedURL();
    if (url.isNull() && owner) url = owner->feedURL();
    if (EDUtil::isCourseFeedURL(url)) {
      const quint64 storeID = EDUtil::tarvidIDFromCourseFeedURL(url);
      if (storeID) base = QString::number(storeID);
    } else if (!url.isNull()) {
      base = EDUtil::feedURLIDFromFeedURLString(url);
    }
  }
  if (base.isNull() && owner) base = owner->longName();
  const QString name = title(), type = materialType();
  if (base.isNull() || name.isNull() || type.isNull()) return QString();
  // "base-name-type" of the three hashes in decimal, written from the end into one buffer: every
  // episode of a feed is named here, and a text for each number cost more than the hashes.
  char16_t digits[3 * 10 + 2];
  char16_t *at = std::end(digits);
  auto prepend = [&at](std::uint32_t value) {
    do {
      *--at = char16_t(u'0' + value % 10);
      value /= 10;
    } while (value);
  };
  prepend(NSString::stableHash(type));
  *--at = u'-';
  prepend(NSString::stableHash(name));
  *--at = u'-';
  prepend(NSString::stableHash(base));
  return QString(reinterpret_cast<const QChar *>(at), std::end(digits) - at);
}

void EDMaterial::generateLegacyMaterialID() {
  if (!isInLegacyCourse() || !std::dynamic_pointer_cast<EDLegacyCourse>(course())) return;
  const QString id = getLegacyMaterialID();
  if (!id.isNull() && id != materialID()) setMaterialID(id);
}

bool EDMaterial::isDownloading() const {
  switch (downloadState()) {
  case EDMaterialDownloadRequested:
  case EDMaterialDownloading:
  case EDMaterialDownloadedToMediaLibrary:
  case EDMaterialDownloadQueued: return true;
  default: return false;
  }
}

void EDMaterial::setIsDownloaded(bool downloaded) {
  if (downloaded) {
    if (downloadState() != EDMaterialDownloaded) setDownloadState(EDMaterialDownloaded);
    return;
  }
  if (downloadState() == EDMaterialNotDownloaded) return;
  setDownloadState(EDMaterialNotDownloaded);
  // None, not an empty text: "no local URL yet" is what lets a later sync link the item again.
  setValue(QVariant(), QStringLiteral("assetLocalURL"));
  setValue(QVariant(), QStringLiteral("corvanePersistentID"));
}

NSURL EDMaterial::URLForLocalAsset() const {
  const QString local = assetLocalURL();
  if (!local.isNull()) {
    // The value may come from server data: whether a relative path, an absolute one or a URL, it
    // must name a file inside Documents.
    const QString root = QDir::cleanPath(documentsFolder());
    NSURL url = NSURL::URLWithString(local);
    if (!url || url.scheme().isEmpty())
      url = NSURL::fileURLWithPath(local.startsWith(QLatin1Char('/')) ? local : root + QLatin1Char('/') + local);
    const QString path = QDir::cleanPath(url.path());
    if (root.isEmpty() || !url.isFileURL() || !path.startsWith(root + QLatin1Char('/'))) return NSURL();
    return NSURL::fileURLWithPath(path);
  }
  if (const quint64 item = corvanePersistentID()) {
    const QString path = EDDeviceMediaLibrary::sharedInstance()->filePathForItem(item);
    if (!path.isEmpty()) return NSURL::fileURLWithPath(path);
  }
  return NSURL();
}

NSURL EDMaterial::preferredURL() const {
  if (isDownloaded())
    if (NSURL local = URLForLocalAsset()) return local;
  return streamURL().isNull() ? NSURL() : NSURL::URLWithString(streamURL());
}

bool EDMaterial::showsPlayPause() const {
  return materialType() == QLatin1String("video") || materialType() == QLatin1String("audio");
}

bool EDMaterial::canUtilize() const { return !isExplicit() || EDExplicitContentAllowed(); }

bool EDMaterial::isPurchaseable() const {
  if (!canUtilize()) return false;
  auto offers = EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(objectID());
  return offers && offers->directOfferToUse();
}

bool EDMaterial::canUpdate() const {
  if (!canUtilize()) return false;
  auto offers = EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(objectID());
  auto offer = offers ? offers->directOfferToUse() : nullptr;
  return offer && offer->isUpdate();
}

bool EDMaterial::isPodcastEpisode() const {
  return podcastID() != 0 || std::dynamic_pointer_cast<EDLegacyCourse>(course());
}

bool EDMaterial::isUploadedItemDownloadableToMediaLibrary() const {
  auto owner = course();
  return owner && owner->tarvidID() != 0 && !owner->feedURL().isNull() && !isInLegacyCourse() &&
         isInstructorUploadedItem();
}

QVariantMap EDMaterial::cloudSyncDictionaryRepresentation() const {
  QVariantMap record = cloudSyncRecordWithFlag(QStringLiteral("viewed"));
  // The stored value only: a kind that makes up its asset ID on reading would store it, stamping
  // the object while its record is being sent.
  const QString stored = EDMaterial::assetID();
  if (tarvidID() == 0 && !stored.isNull() && materialType() == QLatin1String("book"))
    record.insert(QStringLiteral("assetID"), stored);
  return record;
}

void EDMaterial::cloudSyncDeserializeFromDictionary(const QVariantMap &record) {
  setValue(record.value(QStringLiteral("viewed")), QStringLiteral("viewed"));
  const QString recordAssetID = record.value(QStringLiteral("assetID")).toString();
  if (assetID().isNull() && QV::isNotWhitespace(recordAssetID)) setAssetID(recordAssetID.toUpper());
  applyCloudSyncModificationDate(record);
}
