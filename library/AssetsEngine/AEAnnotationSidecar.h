#pragma once
// The annotation sidecars shared with the device's e-book reader in its books folder: the
// producer writes the application's sidecar from the annotation store, the consumer merges the
// reader's into it. A sidecar is a property list whose "Bookmark-Container-12202011" holds the
// generation (the newest change, Unix seconds) and the annotation list; other entries of the file
// are kept. What the reader wrote is read bounded, and each entry is checked before it is used.

#include "AssetsEngine/AEAnnotationProvider.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AEAnnotationSidecarProducer {
public:
  // An empty name leaves no path: the instance then does nothing but complete.
  explicit AEAnnotationSidecarProducer(const QString &name);
  virtual ~AEAnnotationSidecarProducer();

  static QString defaultSidecarDirectory();
  static QString defaultBookmarkContainerKey() { return QStringLiteral("Bookmark-Container-12202011"); }
  static QString defaultBookmarkGenerationKey() { return QStringLiteral("Generation"); }
  static QString defaultWrapperRevisionKey() { return QStringLiteral("Wrapper-Revision"); }
  static QString legacyBookmarkKey() { return QStringLiteral("Bookmarks"); }

  static std::shared_ptr<AEAnnotationSidecarProducer> makeProducer(const QString &name) {
    return std::make_shared<AEAnnotationSidecarProducer>(name);
  }

  const QString &name() const { return m_name; }
  const QString &filePath() const { return m_filePath; }
  QString path() const { return m_filePath; }
  const std::optional<std::uint64_t> &generation() const { return m_generation; }

  // Writes the application's sidecar unless the store has not changed since the last write and
  // the file is there. The completion always runs.
  void rewriteWithAnnotationProvider(const AEAnnotationProviderPtr &provider, const std::function<void()> &completion);

  QString generationCacheKey() const { return m_name + QStringLiteral("-Generation"); }
  std::uint64_t cachedGeneration() const;
  // Stores the generation when above 0, else removes it.
  void cacheGeneration();

  // The highest annotation version in the store; null when there are none.
  static QString maxAnnotationVersionInMOC(const NSManagedObjectContextPtr &moc);
  static QVariantList newBookmarkDictionarysArray(const NSManagedObjectContextPtr &moc, bool modern);
  // The file with the container set, binary, atomically and for this user only. NO on failure.
  bool appendData(const QVariantMap &container);

protected:
  QString m_name;
  QString m_filePath;
  std::optional<std::uint64_t> m_generation;
  bool m_userDefaultsChanged = false;
};

class AEAnnotationSidecarConsumer : public AEAnnotationSidecarProducer {
public:
  using AEAnnotationSidecarProducer::AEAnnotationSidecarProducer;

  static QString doesNotExistTimestamp() { return QStringLiteral("DidNotExist"); }
  static std::shared_ptr<AEAnnotationSidecarConsumer> makeConsumer(const QString &name) {
    return std::make_shared<AEAnnotationSidecarConsumer>(name);
  }

  // Reads the reader's sidecar and merges what is newer into the store. The completion always runs.
  void mergeIntoAnnotationProvider(const AEAnnotationProviderPtr &provider, const std::function<void()> &completion);

  // The list, the generation and the file's time stamp; nothing when the file is missing, unreadable,
  // or written for a newer annotation version.
  void read();
  const QVariantList &bookmarks() const { return m_bookmarks; }
  // "HH:mm:ss;yyyy-MM-dd" of the file's modification time, or "DidNotExist".
  QString fileTimestamp() const;
  QString timestampCacheKey() const { return m_name + QStringLiteral("-Timestamp"); }
  void cacheTimestamp();

  bool acknowledgeMergingAnnotationsWithAssetVersionMismatch(const QString &assetVersion, const QString &assetID,
                                                             const AEAnnotationProviderPtr &provider);

  static QStringList annotationUuidsFromDictionaryRepresentations(const QVariantList &entries);
  static std::vector<std::uint64_t> modificationDatesFromDictionaryRepresentations(const QVariantList &entries);
  // An entry this side can read: a dictionary whose identity, asset, time and deletion fields have
  // their types; a tombstone older than the deleted-item age is refused.
  static bool isAcceptableEntry(const QVariant &entry);

private:
  QVariantList m_bookmarks;
  QString m_timestamp;
  QSet<QString> m_acknowledgedMismatchingAssetIDs;
};
