#pragma once
// A material of a course (only its kinds are inserted): where its content lies, whether it can be
// opened, downloaded, bought, updated or removed, and its user-data record of the cloud sync.

#include "Foundation/NSURL.h"
#include "Model/EDCloudSyncedObject.h"
#include "UIKit/UIImage.h"

#include <QVariantMap>

#include <memory>
#include <vector>

class EDAssignment;

// downloadState codes.
enum : NSInteger {
  EDMaterialNotDownloaded = 0,
  EDMaterialDownloadRequested = 1,
  EDMaterialDownloading = 2,
  EDMaterialDownloadedToMediaLibrary = 3,
  EDMaterialDownloaded = 4,
  EDMaterialDownloadQueued = 5,
};
// miscFlags of a material: played inside the application.
enum : quint32 { EDMaterialMiscFlagPlayedInApp = 0x01 };

class EDBaseCourse;

class EDMaterial : public EDCloudSyncedObject {
public:
  static inline const QString entityName = QStringLiteral("EDMaterial");

  QString materialID() const { return stringForKey(QStringLiteral("materialID")); }
  void setMaterialID(const QString &v) { setValue(v, QStringLiteral("materialID")); }
  QString title() const { return stringForKey(QStringLiteral("title")); }
  void setTitle(const QString &v) { setValue(v, QStringLiteral("title")); }
  QString materialType() const { return stringForKey(QStringLiteral("materialType")); }
  void setMaterialType(const QString &v) { setValue(v, QStringLiteral("materialType")); }
  QString uti() const { return stringForKey(QStringLiteral("uti")); }
  void setUti(const QString &v) { setValue(v, QStringLiteral("uti")); }
  virtual QString mimeType() const { return storedMimeType(); }
  void setMimeType(const QString &v) { setValue(v, QStringLiteral("mimeType")); }
  QString origin() const { return stringForKey(QStringLiteral("origin")); }
  void setOrigin(const QString &v) { setValue(v, QStringLiteral("origin")); }
  QString attribution() const { return stringForKey(QStringLiteral("attribution")); }
  void setAttribution(const QString &v) { setValue(v, QStringLiteral("attribution")); }
  QString category() const { return stringForKey(QStringLiteral("category")); }
  void setCategory(const QString &v) { setValue(v, QStringLiteral("category")); }
  QString materialDescription() const { return stringForKey(QStringLiteral("materialDescription")); }
  void setMaterialDescription(const QString &v) { setValue(v, QStringLiteral("materialDescription")); }
  NSInteger rank() const { return integerForKey(QStringLiteral("rank")); }
  void setRank(NSInteger v) { setValue(v, QStringLiteral("rank")); }
  std::optional<NSDate> dateAdded() const { return dateForKey(QStringLiteral("dateAdded")); }
  void setDateAdded(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("dateAdded")); }
  std::optional<NSDate> dateCreated() const { return dateForKey(QStringLiteral("dateCreated")); }
  void setDateCreated(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("dateCreated")); }
  NSInteger downloadState() const { return integerForKey(QStringLiteral("downloadState")); }
  void setDownloadState(NSInteger v) { setValue(v, QStringLiteral("downloadState")); }
  NSInteger downloadID() const { return integerForKey(QStringLiteral("downloadID")); }
  void setDownloadID(NSInteger v) { setValue(v, QStringLiteral("downloadID")); }
  QString downloadURL() const { return stringForKey(QStringLiteral("downloadURL")); }
  void setDownloadURL(const QString &v) { setValue(v, QStringLiteral("downloadURL")); }
  QString streamURL() const { return stringForKey(QStringLiteral("streamURL")); }
  void setStreamURL(const QString &v) { setValue(v, QStringLiteral("streamURL")); }
  QString storeURL() const { return stringForKey(QStringLiteral("storeURL")); }
  void setStoreURL(const QString &v) { setValue(v, QStringLiteral("storeURL")); }
  quint64 tarvidID() const { return unsigned64ForKey(QStringLiteral("tarvidID")); }
  void setTarvidID(quint64 v) { setValue(v, QStringLiteral("tarvidID")); }
  virtual QString assetID() const { return stringForKey(QStringLiteral("assetID")); }
  void setAssetID(const QString &v) { setValue(v, QStringLiteral("assetID")); }
  QString assetLocalURL() const { return stringForKey(QStringLiteral("assetLocalURL")); }
  void setAssetLocalURL(const QString &v) { setValue(v, QStringLiteral("assetLocalURL")); }
  quint64 corvanePersistentID() const { return unsigned64ForKey(QStringLiteral("corvanePersistentID")); }
  void setCorvanePersistentID(quint64 v) { setValue(v, QStringLiteral("corvanePersistentID")); }
  QString targetFilename() const { return stringForKey(QStringLiteral("targetFilename")); }
  void setTargetFilename(const QString &v) { setValue(v, QStringLiteral("targetFilename")); }
  quint64 fileSize() const { return unsigned64ForKey(QStringLiteral("fileSize")); }
  void setFileSize(quint64 v) { setValue(v, QStringLiteral("fileSize")); }
  QString version() const { return stringForKey(QStringLiteral("version")); }
  void setVersion(const QString &v) { setValue(v, QStringLiteral("version")); }
  bool isExplicit() const { return boolForKey(QStringLiteral("isExplicit")); }
  void setIsExplicit(bool v) { setValue(v, QStringLiteral("isExplicit")); }
  bool isCaptioned() const { return boolForKey(QStringLiteral("isCaptioned")); }
  void setIsCaptioned(bool v) { setValue(v, QStringLiteral("isCaptioned")); }
  bool isInLegacyCourse() const { return boolForKey(QStringLiteral("isInLegacyCourse")); }
  void setIsInLegacyCourse(bool v) { setValue(v, QStringLiteral("isInLegacyCourse")); }
  QString feedItemGUID() const { return stringForKey(QStringLiteral("feedItemGUID")); }
  void setFeedItemGUID(const QString &v) { setValue(v, QStringLiteral("feedItemGUID")); }
  quint64 podcastID() const { return unsigned64ForKey(QStringLiteral("podcastID")); }
  void setPodcastID(quint64 v) { setValue(v, QStringLiteral("podcastID")); }
  QString podcastName() const { return stringForKey(QStringLiteral("podcastName")); }
  void setPodcastName(const QString &v) { setValue(v, QStringLiteral("podcastName")); }
  QString podcastFeedURL() const { return stringForKey(QStringLiteral("podcastFeedURL")); }
  void setPodcastFeedURL(const QString &v) { setValue(v, QStringLiteral("podcastFeedURL")); }
  QString podcastFeedURLID() const { return stringForKey(QStringLiteral("podcastFeedURLID")); }
  void setPodcastFeedURLID(const QString &v) { setValue(v, QStringLiteral("podcastFeedURLID")); }
  bool podcastIsLumora() const { return boolForKey(QStringLiteral("podcastIsLumora")); }
  void setPodcastIsLumora(bool v) { setValue(v, QStringLiteral("podcastIsLumora")); }
  QString reportingParameters() const { return stringForKey(QStringLiteral("reportingParameters")); }
  void setReportingParameters(const QString &v) { setValue(v, QStringLiteral("reportingParameters")); }
  NSInteger viewed() const { return integerForKey(QStringLiteral("viewed")); }
  void setViewed(NSInteger v) { setValue(v, QStringLiteral("viewed")); }
  // The stored thumbnail; asks the material manager for a better one when it is stale, too small
  // or missing where the downloaded book could give one.
  QByteArray thumbnail() const;
  void setThumbnail(const QByteArray &v) { setValue(v, QStringLiteral("thumbnail")); }
  QString thumbnailURL() const { return stringForKey(QStringLiteral("thumbnailURL")); }
  void setThumbnailURL(const QString &v) { setValue(v, QStringLiteral("thumbnailURL")); }
  QString thumbnailSource() const { return stringForKey(QStringLiteral("thumbnailSource")); }
  void setThumbnailSource(const QString &v) { setValue(v, QStringLiteral("thumbnailSource")); }
  quint32 miscFlags() const { return unsigned32ForKey(QStringLiteral("miscFlags")); }
  void setMiscFlags(quint32 v) { setValue(qint64(v), QStringLiteral("miscFlags")); }
  QString cloudSyncAnnotationsVersion() const { return stringForKey(QStringLiteral("cloudSyncAnnotationsVersion")); }
  void setCloudSyncAnnotationsVersion(const QString &v) { setValue(v, QStringLiteral("cloudSyncAnnotationsVersion")); }
  std::optional<NSDate> cloudSyncAnnotationsMaxModificationDate() const {
    return dateForKey(QStringLiteral("cloudSyncAnnotationsMaxModificationDate"));
  }
  void setCloudSyncAnnotationsMaxModificationDate(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("cloudSyncAnnotationsMaxModificationDate"));
  }

  std::shared_ptr<EDBaseCourse> course() const;
  void setCourse(const std::shared_ptr<EDBaseCourse> &value);
  std::vector<std::shared_ptr<EDAssignment>> assignments() const;

  // Type names and icon names by material type ("all" included); nil for other types.
  static QString nameForType(const QString &type);
  static QString singularNameForType(const QString &type);
  static QString getNameForType(const QString &type);
  static QString iconNameForMaterialType(const QString &type);
  static QString mediumIconNameForMaterialType(const QString &type);
  // The bundle pictures of those names; the medium icon at 0.7 opacity, made once and shared.
  static UIImagePtr iconForMaterialType(const QString &type);
  static UIImagePtr mediumIconForMaterialType(const QString &type);

  void awakeFromInsert() override;
  void didChangeValueForKey(const QString &key) override;

  void matchAssetIDToTarvidIDAsNeeded();
  // The identity of a collection episode from its feed, title and type; nil when one is missing.
  QString getLegacyMaterialID() const;
  void generateLegacyMaterialID();

  NSInteger downloadStateValue() const { return downloadState(); }
  bool isDownloaded() const { return downloadState() == EDMaterialDownloaded; }
  bool isDownloading() const;
  void setIsDownloaded(bool downloaded);
  // Where the content lies on the device; nil when nowhere known, or when the stored local path or
  // file URL lies outside Documents (a URL of another scheme is no local file either).
  NSURL URLForLocalAsset() const;
  NSURL preferredURL() const;

  bool showsPlayPause() const;
  virtual QString noteworthyMetadataInfo() const { return QString(); }
  virtual QString defaultThumbnailName() const { return QString(); }
  // The kind's picture for a material without thumbnail; nil for none.
  UIImagePtr defaultThumbnail() const;
  // The image fitted into 80 x 80 points on tablets, 60 x 60 on phones, aspect kept.
  virtual UIImagePtr thumbnailWithImage(const UIImagePtr &image) const;
  virtual bool canUtilize() const;
  bool isDownloadable() const { return !downloadURL().isNull() && canUtilize(); }
  virtual bool isPurchaseable() const;
  bool canInitiateDownload() const { return isDownloadable() || isPurchaseable(); }
  virtual bool canDelete() const { return isDownloaded(); }
  bool canUpdate() const;
  virtual bool canShowInStore() const { return !storeURL().isNull(); }
  virtual bool isStreamable() const { return false; }
  bool isViewable() const { return isDownloaded() || isStreamable() || materialType() == QLatin1String("link"); }
  bool isFromStore() const { return origin() == QLatin1String("store"); }
  bool isInstructorUploadedItem() const { return origin() == QLatin1String("upload"); }
  bool isDownloadURLRedirect() const { return isInstructorUploadedItem(); }
  bool isPodcastEpisode() const;
  bool isUploadedItemDownloadableToMediaLibrary() const;

  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;

protected:
  // The stored MIME type, else the kind's fallback.
  QString storedMimeType() const { return stringForKey(QStringLiteral("mimeType")); }
  // "mat-thumb_<iphone|ipad>_<what>".
  static QString kindThumbnailName(const char *what);
  // The byte-size text of a non-zero size; nil for 0.
  static QString byteSizeText(quint64 bytes);

private:
  void askForBetterThumbnail() const;
  // The viewed state as the device media library's played state and counts.
  void mirrorViewedToMediaLibrary();
};

using EDMaterialPtr = std::shared_ptr<EDMaterial>;
