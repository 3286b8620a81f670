#pragma once
// A download job of the store download manager and its assets. A job is a shared handle: the
// caller builds it (properties, assets), hands it to the manager, and the manager updates its
// phase and progress on its own threads. Every accessor locks, so a handle may be read from any
// thread; a reader that needs several values at once reads them through one `state()`.

#include "Foundation/NSError.h"
#include "Store/KSURLRequestProperties.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class KSDownload;
class KSDownloadAsset;
using KSDownloadPtr = std::shared_ptr<KSDownload>;
using KSDownloadAssetPtr = std::shared_ptr<KSDownloadAsset>;

// Job kinds (values of KSDownloadPropertyKind).
inline const QString KSDownloadKindAudiobook = QStringLiteral("audiobook");
inline const QString KSDownloadKindDocument = QStringLiteral("document");
inline const QString KSDownloadKindEBook = QStringLiteral("ebook");
inline const QString KSDownloadKindMovie = QStringLiteral("movie");
inline const QString KSDownloadKindMusic = QStringLiteral("song");
inline const QString KSDownloadKindMusicVideo = QStringLiteral("music-video");
inline const QString KSDownloadKindPodcast = QStringLiteral("podcast");
inline const QString KSDownloadKindSoftwareApplication = QStringLiteral("software");
inline const QString KSDownloadKindTelevisionEpisode = QStringLiteral("tv-episode");
inline const QString KSDownloadKindVideoPodcast = QStringLiteral("video-podcast");
// Every kind above, in this order.
inline const QStringList KSDownloadAllKinds{KSDownloadKindAudiobook,
                                            KSDownloadKindDocument,
                                            KSDownloadKindEBook,
                                            KSDownloadKindMovie,
                                            KSDownloadKindMusic,
                                            KSDownloadKindMusicVideo,
                                            KSDownloadKindPodcast,
                                            KSDownloadKindSoftwareApplication,
                                            KSDownloadKindTelevisionEpisode,
                                            KSDownloadKindVideoPodcast};

// Job properties.
inline const QString KSDownloadPropertyKind = QStringLiteral("kind");
inline const QString KSDownloadPropertyTitle = QStringLiteral("title");
inline const QString KSDownloadPropertyDocumentTargetIdentifier = QStringLiteral("document-target-identifier");
inline const QString KSDownloadPropertyPodcastType = QStringLiteral("podcast-type");
inline const QString KSDownloadPropertyPodcastFeedURL = QStringLiteral("podcast-feed-url");
inline const QString KSDownloadPropertyPodcastEpisodeGUID = QStringLiteral("podcast-episode-guid");
inline const QString KSDownloadPropertyCollectionName = QStringLiteral("collection-name");
inline const QString KSDownloadPropertyArtistName = QStringLiteral("artist-name");
inline const QString KSDownloadPropertyComposerName = QStringLiteral("composer-name");
inline const QString KSDownloadPropertyLongDescription = QStringLiteral("long-description");
inline const QString KSDownloadPropertyShortDescription = QStringLiteral("short-description");
inline const QString KSDownloadPropertyReleaseDate = QStringLiteral("release-date");
inline const QString KSDownloadPropertyStoreItemIdentifier = QStringLiteral("store-item-id");
inline const QString KSDownloadPropertyIsRental = QStringLiteral("is-rental");
// The catalogue's version of an application job (recorded in the apps registry at delivery).
inline const QString KSDownloadPropertyBundleVersion = QStringLiteral("bundle-version");
inline const QString KSDownloadPropertyBundleIdentifier = QStringLiteral("bundle-id");
// Names for the options' prefetch hints.
inline const QString KSDownloadPropertyDownloadPhase = QStringLiteral("download-phase");
inline const QString KSDownloadPropertyLibraryItemIdentifier = QStringLiteral("library-item-id");
inline const QString KSDownloadPropertyEncodedErrorData = QStringLiteral("encoded-error-data");
inline const QString KSDownloadExternalPropertyBytesDownloaded = QStringLiteral("bytes-downloaded");
inline const QString KSDownloadExternalPropertyBytesTotal = QStringLiteral("bytes-total");
inline const QString KSDownloadExternalPropertyEstimatedTimeRemaining = QStringLiteral("estimated-time-remaining");
inline const QString KSDownloadExternalPropertyPercentComplete = QStringLiteral("percent-complete");

// Value of KSDownloadPropertyPodcastType for the course provider's own podcasts.
inline const QString KSDownloadPodcastTypeLumora = QStringLiteral("lumora");

// Phases (downloadPhaseIdentifier()).
inline const QString KSDownloadPhaseDownloading = QStringLiteral("downloading");
inline const QString KSDownloadPhaseFinished = QStringLiteral("finished");
inline const QString KSDownloadPhaseFailed = QStringLiteral("failed");
inline const QString KSDownloadPhaseCanceled = QStringLiteral("canceled");

// Asset types and asset properties.
inline const QString KSDownloadAssetTypeMedia = QStringLiteral("media");
inline const QString KSDownloadAssetTypeArtwork = QStringLiteral("artwork");
// A file URL string; where a document (or a book) is delivered, set by the manager for books it
// files itself.
inline const QString KSDownloadAssetPropertyDestinationURL = QStringLiteral("destination-url");
inline const QString KSDownloadAssetPropertyBytesTotal = QStringLiteral("bytes-total");
inline const QString KSDownloadAssetPropertyIsLocalCacheServer = QStringLiteral("is-local-cache-server");
inline const QString KSDownloadAssetPropertyURL = QStringLiteral("url");

// One file of a job: the request that fetches it and named properties.
class KSDownloadAsset {
public:
  explicit KSDownloadAsset(const KSURLRequestProperties &requestProperties);

  KSURLRequestProperties requestProperties() const;
  NSURL URL() const;
  QVariant valueForProperty(const QString &property) const;
  // An invalid value removes the property.
  void setValueForProperty(const QVariant &value, const QString &property);
  QVariantMap properties() const;

private:
  mutable std::mutex m_mutex;
  KSURLRequestProperties m_request;
  QVariantMap m_properties;
};

class KSDownload {
public:
  // A new job with a fresh persistent identifier (positive, unique across launches).
  KSDownload();
  // A job that takes an identifier given elsewhere (a purchase's placeholderDownloadIdentifier).
  explicit KSDownload(qint64 persistentIdentifier);

  qint64 persistentIdentifier() const { return m_persistentIdentifier; }

  QVariant valueForProperty(const QString &property) const;
  // An invalid value removes the property.
  void setValueForProperty(const QVariant &value, const QString &property);
  QVariantMap properties() const;

  // Assets keep their order per type; the manager tries the media assets first to last.
  void addAssetForType(const KSDownloadAssetPtr &asset, const QString &type);
  void removeAsset(const KSDownloadAssetPtr &asset);
  std::vector<KSDownloadAssetPtr> assetsForType(const QString &type) const;
  // (type, asset) in the order added.
  std::vector<std::pair<QString, KSDownloadAssetPtr>> allAssets() const;

  // What the manager reports; one consistent reading.
  struct State {
    QString phase = KSDownloadPhaseDownloading;
    NSErrorPtr failureError;
    qint64 bytesDownloaded = 0;
    qint64 bytesTotal = 0;
    double percentComplete = 0.0;
    double estimatedSecondsRemaining = -1.0;
  };
  State state() const;
  QString downloadPhaseIdentifier() const;
  NSErrorPtr failureError() const;
  qint64 bytesDownloaded() const;
  // 0 while unknown.
  qint64 bytesTotal() const;
  // 0.0 to 1.0.
  double percentComplete() const;
  // Negative while unknown.
  double estimatedSecondsRemaining() const;

  // The manager's side (and the test fake's): what the job reports.
  void setState(const State &state);
  void setDownloadPhaseIdentifier(const QString &phase);
  void setFailureError(const NSErrorPtr &error);
  void setProgress(qint64 bytesDownloaded, qint64 bytesTotal, double percentComplete, double estimatedSecondsRemaining);

private:
  const qint64 m_persistentIdentifier;
  mutable std::mutex m_mutex;
  QVariantMap m_properties;
  std::vector<std::pair<QString, KSDownloadAssetPtr>> m_assets;
  State m_state;
};
