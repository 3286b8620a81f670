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

  ED_ATTRIBUTE(QString, materialID, MaterialID);
  ED_ATTRIBUTE(QString, title, Title);
  ED_ATTRIBUTE(QString, materialType, MaterialType);
  ED_ATTRIBUTE(QString, uti, Uti);
  virtual QString mimeType() const { return storedMimeType(); }
  ED_ATTRIBUTE_SETTER(QString, mimeType, MimeType);
  ED_ATTRIBUTE(QString, origin, Origin);
  ED_ATTRIBUTE(QString, attribution, Attribution);
  ED_ATTRIBUTE(QString, category, Category);
  ED_ATTRIBUTE(QString, materialDescription, MaterialDescription);
  ED_ATTRIBUTE(NSInteger, rank, Rank);
  ED_ATTRIBUTE(std::optional<NSDate>, dateAdded, DateAdded);
  ED_ATTRIBUTE(std::optional<NSDate>, dateCreated, DateCreated);
  ED_ATTRIBUTE(NSInteger, downloadState, DownloadState);
  ED_ATTRIBUTE(NSInteger, downloadID, DownloadID);
  ED_ATTRIBUTE(QString, downloadURL, DownloadURL);
  ED_ATTRIBUTE(QString, streamURL, StreamURL);
  ED_ATTRIBUTE(QString, storeURL, StoreURL);
  ED_ATTRIBUTE(quint64, tarvidID, TarvidID);
  virtual QString assetID() const { return stringForKey(QStringLiteral("assetID")); }
  ED_ATTRIBUTE_SETTER(QString, assetID, AssetID);
  ED_ATTRIBUTE(QString, assetLocalURL, AssetLocalURL);
  ED_ATTRIBUTE(quint64, corvanePersistentID, CorvanePersistentID);
  ED_ATTRIBUTE(QString, targetFilename, TargetFilename);
  ED_ATTRIBUTE(quint64, fileSize, FileSize);
  ED_ATTRIBUTE(QString, version, Version);
  ED_ATTRIBUTE(bool, isExplicit, IsExplicit);
  ED_ATTRIBUTE(bool, isCaptioned, IsCaptioned);
  ED_ATTRIBUTE(bool, isInLegacyCourse, IsInLegacyCourse);
  ED_ATTRIBUTE(QString, feedItemGUID, FeedItemGUID);
  ED_ATTRIBUTE(quint64, podcastID, PodcastID);
  ED_ATTRIBUTE(QString, podcastName, PodcastName);
  ED_ATTRIBUTE(QString, podcastFeedURL, PodcastFeedURL);
  ED_ATTRIBUTE(QString, podcastFeedURLID, PodcastFeedURLID);
  ED_ATTRIBUTE(bool, podcastIsLumora, PodcastIsLumora);
  ED_ATTRIBUTE(QString, reportingParameters, ReportingParameters);
  ED_ATTRIBUTE(NSInteger, viewed, Viewed);
  // The stored thumbnail; asks the material manager for a better one when it is stale, too small
  // or missing where the downloaded book could give one.
  QByteArray thumbnail() const;
  ED_ATTRIBUTE_SETTER(QByteArray, thumbnail, Thumbnail);
  ED_ATTRIBUTE(QString, thumbnailURL, ThumbnailURL);
  ED_ATTRIBUTE(QString, thumbnailSource, ThumbnailSource);
  ED_ATTRIBUTE(quint32, miscFlags, MiscFlags);
  ED_ATTRIBUTE(QString, cloudSyncAnnotationsVersion, CloudSyncAnnotationsVersion);
  ED_ATTRIBUTE(std::optional<NSDate>, cloudSyncAnnotationsMaxModificationDate, CloudSyncAnnotationsMaxModificationDate);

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
