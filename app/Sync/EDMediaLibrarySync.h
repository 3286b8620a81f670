#pragma once
// Mirrors the device media library into the course store: every album of course items becomes a
// legacy course with one audio or video material per item (or refreshes the one that stands for
// it), an album of an enhanced course's feed subscribes to that course, materials whose library
// item went away are no longer downloaded, and materials of enhanced and feed courses whose
// episodes now sit in the library are linked to them. Values are written only when they change,
// so an unchanged library saves nothing.

#include "CoreData/NSManagedObjectID.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Sync/EDSyncOperation.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class EDLegacyCourse;
class MPMediaLibrary;

// Media types of the library's items as masks: a mask matches an item that has any of its bits.
inline constexpr MPMediaType kEDMediaLibraryCourseItemsMask = MPMediaTypeAudioITunesU | MPMediaTypeVideoITunesU;
inline constexpr MPMediaType kEDMediaLibraryFeedEpisodesMask =
    MPMediaTypePodcast | MPMediaTypeAudioITunesU | MPMediaTypeVideoPodcast | MPMediaTypeVideoITunesU;
inline constexpr MPMediaType kEDMediaLibraryAudioKindMask = MPMediaTypePodcast | MPMediaTypeAudioITunesU;
inline constexpr MPMediaType kEDMediaLibraryVideoKindMask = MPMediaTypeVideoPodcast | MPMediaTypeVideoITunesU;

using EDManagedObjectIDSet = std::unordered_set<NSManagedObjectIDPtr, NSManagedObjectIDHash, NSManagedObjectIDEqualTo>;

// What the sync needs from outside the store and the course library. A missing member skips its
// step (said once in the log).
struct EDMediaLibrarySyncServices {
  // The shelf's cover cache holds a cover for the course ID.
  std::function<bool(const QString &courseID)> hasCachedCovers;
  // Composes the course's shelf cover (a collection's) from the album's artwork and caches it.
  std::function<void(const std::shared_ptr<EDLegacyCourse> &course, const UIImagePtr &cover)> storeCover;
  // The player, called on the main thread: the material it shows (null when none plays) and stop.
  std::function<NSManagedObjectIDPtr()> currentlyPlayingMaterialObjectID;
  std::function<void()> stopPlayer;
  // The legacy material IDs of episodes downloaded on behalf of enhanced courses.
  std::function<QVariantMap()> podcastDownloadsFromEnhanced;

  // The player the shell installed with the material manager; the downloader's record.
  static EDMediaLibrarySyncServices standardServices();
};

class EDMediaLibrarySync : public EDSyncOperation {
public:
  explicit EDMediaLibrarySync(EDMediaLibrarySyncServices services = EDMediaLibrarySyncServices::standardServices());
  ~EDMediaLibrarySync() override;

  void main() override;

  // Steps of the run, on the operation's thread.
  void syncCollection(const std::vector<MPMediaItemPtr> &items);
  void syncCollectionAsCourse(const std::vector<MPMediaItemPtr> &items);
  void syncCollectionAsLegacy(const std::vector<MPMediaItemPtr> &items);
  void syncMediaCollectionMetadata(const std::vector<MPMediaItemPtr> &items,
                                   const std::shared_ptr<EDLegacyCourse> &course);
  // False when the library could not answer (error() says why): nothing was changed then.
  [[nodiscard]] bool findRemovedMaterials();
  [[nodiscard]] bool findNewlyDownloadedMaterials();

  // Why the last run stopped early: the media library could not be read. Null after a full run.
  const NSErrorPtr &error() const { return m_error; }

  // Whether this run inserted a legacy course or made a hidden one visible again (any album).
  bool addedNewCourse() const { return m_addedNewCourse; }
  void setAddedNewCourse(bool value) { m_addedNewCourse = value; }
  // The legacy courses that lost a material in this run.
  const EDManagedObjectIDSet &coursesOfRemovedMaterials() const { return m_coursesOfRemovedMaterials; }
  // The materials whose local asset URL was filled while the current album was mirrored; none
  // outside an album.
  const std::optional<QStringList> &downloadStateUpdatedCollectionMaterialIDs() const {
    return m_downloadStateUpdatedCollectionMaterialIDs;
  }

private:
  // Keeps and logs a read failure of the library; false when there is none.
  bool failed(const NSErrorPtr &error);

  EDMediaLibrarySyncServices m_services;
  std::shared_ptr<MPMediaLibrary> m_library;
  bool m_addedNewCourse = false;
  // Set only by the album being mirrored: its own course may go, never one of another album.
  bool m_albumAddedNewCourse = false;
  EDManagedObjectIDSet m_coursesOfRemovedMaterials;
  std::optional<QStringList> m_downloadStateUpdatedCollectionMaterialIDs;
  NSErrorPtr m_error;
};

using EDMediaLibrarySyncPtr = std::shared_ptr<EDMediaLibrarySync>;
