#include "Controllers/Teacher/Media/EDVideoLibrary.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Services/MediaLibrary/MPMediaQuery.h"

#include <QFile>
#include <QFileInfo>

namespace {
// The media library's any-video mask.
constexpr quint64 EDVideoLibrary_kAnyVideo = 0xFF00;
} // namespace

EDAssetItem::EDAssetItem(const NSURL &assetURL)
    : m_title(QFileInfo(assetURL.path()).fileName()), m_assetURL(assetURL),
      m_thumbnail(UIImage::imageNamed(QStringLiteral("Browser-ErrorLoading"))),
      m_videoAsset(AVURLAsset::URLAssetWithURL(assetURL)),
      m_imageGenerator(AVAssetImageGenerator::assetImageGeneratorWithAsset(m_videoAsset)) {}

EDVideoLibrary::EDVideoLibrary() { buildMediaLibrary(); }

std::vector<EDAssetItemPtr> EDVideoLibrary::assetItems() const {
  std::lock_guard lock(m_mutex);
  return m_assetItems;
}

void EDVideoLibrary::addURL(const NSURL &url) {
  if (url.isNil() || url.absoluteString().isEmpty()) return;
  auto item = std::make_shared<EDAssetItem>(url);
  std::lock_guard lock(m_mutex);
  m_assetItems.push_back(std::move(item));
}

void EDVideoLibrary::buildMediaLibrary() {
  NSLogString(QStringLiteral("started building media library..."));
  MPMediaQuery query;
  query.addFilterPredicate(
      MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(EDVideoLibrary_kAnyVideo), MPMediaItemPropertyMediaType));
  for (const auto &item : query.items()) {
    const QVariant url = item->valueForProperty(MPMediaItemPropertyAssetURL);
    if (!url.toString().isEmpty()) addURL(NSURL::URLWithString(url.toString()));
  }
  NSLog(QStringLiteral("done building media library... asset count %lu"), (unsigned long)assetItems().size());
}

void EDVideoLibrary::buildAssetLibrary(Completion completion) {
  NSLogString(QStringLiteral("started building asset library..."));
  // A library object of its own, kept until the listing ends.
  auto library = std::make_shared<ALAssetsLibrary>();
  const std::weak_ptr<EDVideoLibrary> weak = weak_from_this();
  library->enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [weak, completion, library](const ALAssetsGroupPtr &group, bool *) {
        const auto self = weak.lock();
        if (!self) return;
        if (!group) {
          NSLog(QStringLiteral("done building asset library...asset count %lu"), (unsigned long)self->assetItems().size());
          if (completion) completion(self->assetItems(), QVariant());
          return;
        }
        group->setAssetsFilter(ALAssetsFilter::allVideos());
        group->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
          if (asset) self->addURL(asset->defaultRepresentation()->url());
        });
      },
      [weak, completion, library](const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        NSLogString(QStringLiteral("error enumerating AssetLibrary groups %1\n")
                        .arg(error ? error->localizedDescription() : QString()));
        if (completion) completion(self->assetItems(), QVariant());
      });
}

bool EDVideoLibrary::saveMovieAtPathToAssetLibrary(const NSURL &fileURL, SaveHandler handler) {
  auto library = std::make_shared<ALAssetsLibrary>();
  library->writeVideoAtPathToSavedPhotosAlbum(fileURL, [library, fileURL, handler](const NSURL &, const NSErrorPtr &error) {
    // The file goes only once it is safely in the album, and never outside our own folders.
    if (!error && fileURL.isFileURL() && platform::isInsideFolder(fileURL.path(), platform::dataDirectory()))
      QFile::remove(fileURL.path());
    dispatch_async(dispatch_get_main_queue(), [handler, error] {
      if (handler) handler(error);
    });
  });
  return true;
}
