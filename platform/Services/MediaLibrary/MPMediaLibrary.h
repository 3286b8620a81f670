#pragma once
// The device media library. The substitute keeps the files under "Media/Library/" of the data
// folder and an SQLite index beside them ("Media/Library/MediaLibrary.sqlitedb"); items enter
// through importItem (the download manager, tests). Change notifications are counted: while at
// least one caller generates them, every committed change posts, on the main queue and at most
// once per 0.5 s of the clock, one "MPMediaLibraryDidChangeNotification".

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Services/MediaLibrary/MPMediaQuery.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

inline const QString MPMediaLibraryDidChangeNotification = QStringLiteral("MPMediaLibraryDidChangeNotification");

// The index could not be opened or a query of it failed: no answer, which is not "no items".
inline const QString MPErrorDomain = QStringLiteral("MPErrorDomain");
inline constexpr NSInteger MPErrorUnknown = 0;

class MPMediaLibrary : public std::enable_shared_from_this<MPMediaLibrary> {
public:
  virtual ~MPMediaLibrary() = default;
  static std::shared_ptr<MPMediaLibrary> makeSubstitute();
  // The registry's library (platform::ServiceRegistry).
  static std::shared_ptr<MPMediaLibrary> defaultMediaLibrary();

  virtual void beginGeneratingLibraryChangeNotifications() = 0;
  virtual void endGeneratingLibraryChangeNotifications() = 0;

  // The items every filter accepts (see MPMediaQuery), in the order they entered the library.
  // When the index cannot answer, none and an error of MPErrorDomain in `error` (when given).
  virtual std::vector<MPMediaItemPtr> itemsMatching(const std::vector<MPMediaPropertyPredicatePtr> &filters,
                                                    NSErrorPtr *error) = 0;
  virtual MPMediaItemPtr itemWithPersistentID(quint64 persistentID) = 0;
  // Deletes the items and their files; false when any of them could not be removed.
  [[nodiscard]] virtual bool removeItems(const std::vector<MPMediaItemPtr> &items) = 0;
  virtual void spi_clearCachedContentDataAndResultSets() = 0;

  // Writes one of the writable properties (see MPMediaItem::setValueForProperty).
  [[nodiscard]] virtual bool setValueForProperty(quint64 persistentID, const QVariant &value,
                                                 const QString &property) = 0;

  // Copies the file into the library and indexes it with the given properties (any of the item
  // properties; MPMediaItemPropertyArtwork may hold encoded image bytes). The library chooses the
  // persistent ID (random, never 0) and the album's persistent ID when the album title is new;
  // the asset URL is "ipod-library://item/item.<ext>?id=<persistent ID>". Answers the persistent
  // ID, or 0 when the file could not be copied or indexed.
  [[nodiscard]] virtual quint64 importItem(const QString &filePath, const QVariantMap &properties) = 0;
  // Several files as importItem takes one, in one commit of the index: all of them or none.
  // Answers their persistent IDs in order, or none when any could not be copied or indexed.
  [[nodiscard]] virtual std::vector<quint64> importItems(const std::vector<std::pair<QString, QVariantMap>> &items) = 0;

  // The file an "ipod-library://" asset URL names, for the media engine; empty when it names none.
  virtual QString filePathForAssetURL(const NSURL &assetURL) = 0;
};
using MPMediaLibraryPtr = std::shared_ptr<MPMediaLibrary>;
