#pragma once
// One material of the teacher web API, with its metadata, and the vocabulary of material kinds:
// seven tables of media-type keys and the rules derived from a key (medium, names, icons,
// thumbnails, size text, library filter). Keys compare exactly. Every rule tries the kinds in the
// order book, video, audio, application ("app" or "software"), document, web, image.

#include "LMRTableOfContents.h"

#include "UIKit/UIImage.h"

#include <QHash>
#include <functional>

class LMRMaterial;
using LMRMaterialPtr = std::shared_ptr<LMRMaterial>;

class LMRMaterial : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRMaterial)
public:
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(activity, Activity)
  LMR_DATE_PROPERTY(addedDate, AddedDate)
  LMR_TEXT_PROPERTY(zelvarId, ZelvarId)
  LMR_TEXT_PROPERTY(artistName, ArtistName)
  LMR_TEXT_PROPERTY(category, Category)
  LMR_TEXT_PROPERTY(compatibility, Compatibility)
  LMR_TEXT_PROPERTY(contentReference, ContentReference)
  LMR_TEXT_PROPERTY(contentVersion, ContentVersion)
  LMR_TEXT_PROPERTY(copyright, Copyright)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(downloadUrl, DownloadUrl)
  LMR_NUMBER_PROPERTY(duration, Duration)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(originalExternalId, OriginalExternalId)
  LMR_TEXT_PROPERTY(endMarker, EndMarker)
  LMR_TEXT_PROPERTY(feedName, FeedName)
  LMR_TEXT_PROPERTY(feedUrl, FeedUrl)
  LMR_TEXT_PROPERTY(fileName, FileName)
  LMR_NUMBER_PROPERTY(fileSize, FileSize)
  LMR_NUMBER_PROPERTY(isZelvarPub, IsZelvarPub)
  LMR_NUMBER_PROPERTY(isCaptioned, IsCaptioned)
  LMR_NUMBER_PROPERTY(isExplicit, IsExplicit)
  LMR_NUMBER_PROPERTY(isLumora, IsLumora)
  LMR_TEXT_PROPERTY(language, Language)
  LMR_TEXT_PROPERTY(licenseType, LicenseType)
  LMR_TEXT_PROPERTY(longDescription, LongDescription)
  LMR_TEXT_PROPERTY(materialOrigin, MaterialOrigin)
  LMR_TEXT_PROPERTY(md5, Md5)
  LMR_TEXT_PROPERTY(mediaType, MediaType)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_TEXT_PROPERTY(name, Name)
  LMR_DATE_PROPERTY(originalCreateDate, OriginalCreateDate)
  LMR_NUMBER_PROPERTY(pageCount, PageCount)
  LMR_TEXT_PROPERTY(podcastEpisodeGuid, PodcastEpisodeGuid)
  LMR_NUMBER_PROPERTY(podId, PodId)
  LMR_DATE_PROPERTY(publishDate, PublishDate)
  LMR_TEXT_PROPERTY(publisher, Publisher)
  LMR_NUMBER_PROPERTY(rank, Rank)
  LMR_TEXT_PROPERTY(rawThumbnailUrl, RawThumbnailUrl)
  LMR_TEXT_PROPERTY(referenceLocation, ReferenceLocation)
  LMR_TEXT_PROPERTY(reportParams, ReportParams)
  LMR_TEXT_PROPERTY(resolution, Resolution)
  LMR_TEXT_PROPERTY(seller, Seller)
  LMR_TEXT_PROPERTY(serviceUrl, ServiceUrl)
  LMR_TEXT_PROPERTY(socialLinkUrl, SocialLinkUrl)
  LMR_TEXT_PROPERTY(startMarker, StartMarker)
  LMR_TEXT_PROPERTY(thumbnailUrl, ThumbnailUrl)
  LMR_TEXT_PROPERTY(thumbnailRef, ThumbnailRef)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)
  LMR_OBJECT_PROPERTY(tableOfContents, TableOfContents, LMRTableOfContents)
  LMR_TEXT_PROPERTY(level, Level)
  LMR_TEXT_PROPERTY(storeLink, StoreLink)
  LMR_VALUE_PROPERTY(courses, Courses, QVariantList)
  LMR_VALUE_PROPERTY(streamURL, StreamURL, NSURL)
  LMR_TEXT_PROPERTY(loaded, Loaded)
  LMR_BOOL_PROPERTY(isAddedToCourse, IsAddedToCourse)

  // A filter of the materials library: the accepted `mediaType` values and their
  // "(mediaType == x) OR ..." form.
  struct Filter {
    QStringList mediaTypes;
    QString format;
    bool evaluate(const LMRMaterial &material) const { return mediaTypes.contains(material.mediaType()); }
  };

  // Key → 1.
  static const QHash<QString, int> &bookTypeMap();
  static const QHash<QString, int> &webTypeMap();
  static const QHash<QString, int> &documentTypeMap();
  static const QHash<QString, int> &videoTypeMap();
  static const QHash<QString, int> &audioTypeMap();
  static const QHash<QString, int> &imageTypeMap();
  static const QHash<QString, int> &appTypeMap();

  // "book", "video", "audio", "app", "document", "link", "image", or "all".
  static QString mediumTypeforMaterialType(const QString &key);
  static QString singularNameForType(const QString &key);
  static UIImagePtr iconForMaterial(const QString &key);
  // The image names ("mat-thumb_ipad_pdf") and their images (none when the resource is missing).
  static QString defaultThumbnailNameForType(const QString &typeOrKey);
  static UIImagePtr defaultThumbnailForType(const QString &typeOrKey);
  static QString defaultThumbnailNameFromFileExtension(const QString &extension);
  static UIImagePtr getDefaultThumbnailFromFileExtension(const QString &extension);
  static Filter predicateForType(const QString &key);
  static Filter predicateUsingMaterialTypeMapper(const QHash<QString, int> &table);
  // None for an unknown selection.
  static QString titleForSelectionType(const QString &selection);

  UIImagePtr defaultThumbnail() const;
  // The text shown under a material; null for none.
  QString size() const;
  QString formattedFileSize() const;
  QString formattedPageCount() const;
  QString formattedMediaType() const;
  QString localizeSizeTitle() const;
  QString courseName() const;
  static QString timeFormatted(NSInteger seconds);

  bool isRSS() const;
  bool isStoreMaterial() const { return materialOrigin() == QLatin1String("store"); }
  bool isUploadedEpub() const {
    return materialOrigin() == QLatin1String("upload") && mediaType() == QLatin1String("book");
  }
  bool isWebLink() const { return webTypeMap().contains(mediaType()); }
  bool isAudio() const { return audioTypeMap().contains(mediaType()); }
  bool isVideo() const { return videoTypeMap().contains(mediaType()); }
  bool isDocument() const { return documentTypeMap().contains(mediaType()); }
  bool isBook() const { return bookTypeMap().contains(mediaType()); }
  bool isAudioVideo() const { return isAudio() || isVideo(); }
  bool containsDownloadURL() const { return !downloadUrl().isEmpty(); }
  bool isStreamable() const;
};
