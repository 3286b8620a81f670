#pragma once
// One item of the device media library: its properties as the library held them when the item was
// read. Writes of the played state go to the library the item came from.

#include "CoreGraphics/CGGeometry.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <vector>

class MPMediaLibrary;
class MPMediaItem;
using MPMediaItemPtr = std::shared_ptr<MPMediaItem>;

using MPMediaType = quint64;
inline constexpr MPMediaType MPMediaTypePodcast = 2;
inline constexpr MPMediaType MPMediaTypeAudioITunesU = 8;
inline constexpr MPMediaType MPMediaTypeVideoPodcast = 1024;
inline constexpr MPMediaType MPMediaTypeVideoITunesU = 4096;
inline constexpr MPMediaType MPMediaTypeAnyVideo = 0xFF00;

inline const QString MPMediaEntityPropertyPersistentID = QStringLiteral("persistentID");
inline const QString MPMediaItemPropertyPersistentID = QStringLiteral("persistentID");
inline const QString MPMediaItemPropertyMediaType = QStringLiteral("mediaType");
inline const QString MPMediaItemPropertyTitle = QStringLiteral("title");
inline const QString MPMediaItemPropertyAlbumTitle = QStringLiteral("albumTitle");
inline const QString MPMediaItemPropertyAlbumArtist = QStringLiteral("albumArtist");
inline const QString MPMediaItemPropertyArtist = QStringLiteral("artist");
inline const QString MPMediaItemPropertyComposer = QStringLiteral("composer");
inline const QString MPMediaItemPropertyAlbumPersistentID = QStringLiteral("albumPID");
inline const QString MPMediaItemPropertyAlbumTrackNumber = QStringLiteral("albumTrackNumber");
inline const QString MPMediaItemPropertyPodcastURL = QStringLiteral("podcastURL");
inline const QString MPMediaItemPropertyPodcastGUID = QStringLiteral("podcastGUID");
inline const QString MPMediaItemPropertyAssetURL = QStringLiteral("assetURL");
inline const QString MPMediaItemPropertyFilePath = QStringLiteral("filePath");
inline const QString MPMediaItemPropertyIsCloudItem = QStringLiteral("isCloudItem");
inline const QString MPMediaItemPropertyRestricted = QStringLiteral("restricted");
inline const QString MPMediaItemPropertyPlaybackDuration = QStringLiteral("playbackDuration");
inline const QString MPMediaItemPropertyBookmarkTime = QStringLiteral("bookmarkTime");
inline const QString MPMediaItemPropertyHasBeenPlayed = QStringLiteral("hasBeenPlayed");
inline const QString MPMediaItemPropertyPlayCount = QStringLiteral("playCount");
inline const QString MPMediaItemPropertyPlayCountSinceSync = QStringLiteral("playCountSinceSync");
inline const QString MPMediaItemPropertyLastPlayedDate = QStringLiteral("lastPlayedDate");
inline const QString MPMediaItemPropertyStoreID = QStringLiteral("storeID");
inline const QString MPMediaItemPropertyStorePlaylistID = QStringLiteral("storePlaylistID");
inline const QString MPMediaItemPropertyArtwork = QStringLiteral("artwork");
// The item's page in the store (an absolute URL text); what `_bestStoreURL` answers.
inline const QString MPMediaItemPropertyStoreURL = QStringLiteral("storeURL");

// The item's picture: the image file kept with the library.
class MPMediaItemArtwork {
public:
  explicit MPMediaItemArtwork(QString imagePath, CGSize size) : m_path(std::move(imagePath)), m_bounds{{0, 0}, size} {}
  CGRect bounds() const { return m_bounds; }
  // The picture scaled to fit `size` (keeping its aspect); a null image when the file is unreadable.
  QImage imageWithSize(CGSize size) const;

private:
  QString m_path;
  CGRect m_bounds;
};
using MPMediaItemArtworkPtr = std::shared_ptr<MPMediaItemArtwork>;

class MPMediaItem {
public:
  MPMediaItem(std::weak_ptr<MPMediaLibrary> library, QVariantMap properties, MPMediaItemArtworkPtr artwork = {})
      : m_library(std::move(library)), m_properties(std::move(properties)), m_artwork(std::move(artwork)) {}

  quint64 persistentID() const { return m_properties.value(MPMediaItemPropertyPersistentID).toULongLong(); }
  MPMediaType mediaType() const { return m_properties.value(MPMediaItemPropertyMediaType).toULongLong(); }
  // Invalid for a property the item does not have. Artwork is answered by artwork().
  QVariant valueForProperty(const QString &property) const { return m_properties.value(property); }
  MPMediaItemArtworkPtr artwork() const { return m_artwork; }
  QString _bestStoreURL() const { return m_properties.value(MPMediaItemPropertyStoreURL).toString(); }
  const QVariantMap &properties() const { return m_properties; }

  // Writable: HasBeenPlayed, PlayCount, PlayCountSinceSync, LastPlayedDate (an NSDate's seconds),
  // BookmarkTime. False when the property is not writable or the library did not take it.
  [[nodiscard]] bool setValueForProperty(const QVariant &value, const QString &property);

private:
  std::weak_ptr<MPMediaLibrary> m_library;
  QVariantMap m_properties;
  MPMediaItemArtworkPtr m_artwork;
};

// The items of one album (a query grouped by album).
class MPMediaItemCollection {
public:
  explicit MPMediaItemCollection(std::vector<MPMediaItemPtr> items) : m_items(std::move(items)) {}
  const std::vector<MPMediaItemPtr> &items() const { return m_items; }
  MPMediaItemPtr representativeItem() const { return m_items.empty() ? nullptr : m_items.front(); }
  std::size_t count() const { return m_items.size(); }
  // The album's persistent ID for MPMediaEntityPropertyPersistentID.
  QVariant valueForProperty(const QString &property) const;

private:
  std::vector<MPMediaItemPtr> m_items;
};
using MPMediaItemCollectionPtr = std::shared_ptr<MPMediaItemCollection>;
