#include "ALAssetsLibrary.h"

#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "AVFoundation/MediaBackend.h"
#include "AVFoundation/MediaBoxReader.h"
#include "Services/DeviceSettings.h"
#include "Services/ServiceRegistry.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <atomic>
#include <mutex>

#include <QFileInfo>
#include <QUrl>

QString ALAssetsLibrary::assetsDirectory() { return platform::dataDirectory() + QStringLiteral("/Media/DCIM"); }

NSURL ALAssetsLibrary::assetURLForPath(const QString &relativePath) {
  return NSURL::URLWithString(QStringLiteral("assets-library://asset/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(relativePath, "/")));
}

namespace {
// The videos' durations the listings have read, by file path.
struct DurationIndex {
  std::mutex mutex;
  QHash<QString, double> seconds;
};
DurationIndex &ALAssetsLibrary_durations() {
  static DurationIndex index;
  return index;
}
} // namespace

ALAssetPtr ALAssetsLibrary::assetAtURL(const NSURL &url) {
  if (url.scheme().compare(QLatin1String("assets-library"), Qt::CaseInsensitive) != 0 ||
      url.host().compare(QLatin1String("asset"), Qt::CaseInsensitive) != 0)
    return nullptr;
  const QString folder = assetsDirectory();
  const QString path = folder + url.path();
  if (!platform::isInsideFolder(path, folder) || !QFileInfo(path).isFile()) return nullptr;
  auto asset = std::make_shared<ALAsset>(url, path);
  auto &index = ALAssetsLibrary_durations();
  std::lock_guard lock(index.mutex);
  if (const auto known = index.seconds.constFind(QDir::cleanPath(path)); known != index.seconds.constEnd())
    asset->setDuration(*known);
  return asset;
}

void ALAssetsLibrary::assetForURL(const NSURL &url, ResultBlock result, FailureBlock failure) {
  (void)failure; // the substitute's library is always readable
  const ALAssetPtr asset = assetAtURL(url);
  dispatch_async(dispatch_get_main_queue(), [result = std::move(result), asset] {
    if (result) result(asset);
  });
}

namespace {

std::atomic_bool ALAssetsLibrary_photoStreamsDisabled{false};

NSErrorPtr ALAssetsLibrary_error(NSInteger code, const QString &description) {
  return NSError::errorWithDomain(ALAssetsLibraryErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

// The albums as the folders hold them now; unreadable files left out.
std::vector<ALAssetsGroupPtr> ALAssetsLibrary_scan(ALAssetsGroupType types) {
  std::vector<ALAssetsGroupPtr> groups;
  const QString root = ALAssetsLibrary::assetsDirectory();
  QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  if (folders.removeAll(ALAssetsSavedPhotosFolder)) folders.prepend(ALAssetsSavedPhotosFolder);
  for (const QString &folder : folders) {
    const ALAssetsGroupType type = folder == ALAssetsSavedPhotosFolder ? ALAssetsGroupSavedPhotos : ALAssetsGroupAlbum;
    if (!(types & type)) continue;
    const QString path = root + QLatin1Char('/') + folder;
    // A folder that is a link out of the library is no album.
    if (!platform::isInsideFolder(path, root)) continue;
    std::vector<ALAssetPtr> assets;
    for (const QString &name : QDir(path).entryList(QDir::Files, QDir::Name)) {
      const QString file = path + QLatin1Char('/') + name;
      if (!platform::isInsideFolder(file, root)) continue;
      auto asset = std::make_shared<ALAsset>(ALAssetsLibrary::assetURLForPath(folder + QLatin1Char('/') + name), file);
      if (asset->type() != ALAssetTypeUnknown) assets.push_back(std::move(asset));
    }
    groups.push_back(std::make_shared<ALAssetsGroup>(folder, std::move(assets)));
  }
  return groups;
}

} // namespace

void ALAssetsLibrary::enumerateGroupsWithTypes(ALAssetsGroupType types, GroupBlock block, FailureBlock failure) {
  const QString authorization = platform::readDeviceSettings().value(kPhotosAuthorizationSetting).toString();
  if (authorization == QLatin1String("denied") || authorization == QLatin1String("restricted")) {
    const NSErrorPtr error = ALAssetsLibrary_error(authorization == QLatin1String("denied")
                                                       ? ALAssetsLibraryAccessUserDeniedError
                                                       : ALAssetsLibraryAccessGloballyDeniedError,
                                                   QStringLiteral("User denied access"));
    dispatch_async(dispatch_get_main_queue(), [failure = std::move(failure), error] {
      if (failure) failure(error);
    });
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [types, block = std::move(block)] {
    const auto groups = ALAssetsLibrary_scan(types);
    auto report = [groups, block] {
      if (!block) return;
      for (const auto &group : groups) {
        bool stop = false;
        block(group, &stop);
        if (stop) return;
      }
      bool stop = false;
      block(nullptr, &stop);
    };
    std::vector<ALAssetPtr> videos;
    for (const auto &group : groups)
      group->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
        if (asset && asset->type() == ALAssetTypeVideo) videos.push_back(asset);
      });
    if (videos.empty()) return report();
    auto pending = std::make_shared<size_t>(videos.size());
    const auto backend = platform::ServiceRegistry::service<MediaBackend>();
    for (const auto &video : videos)
      backend->loadAssetInfo(video->defaultRepresentation()->url(),
                             [video, pending, report](const std::optional<MediaAssetInfo> &info, const NSErrorPtr &) {
                               if (info) {
                                 video->setDuration(info->duration);
                                 auto &index = ALAssetsLibrary_durations();
                                 std::lock_guard lock(index.mutex);
                                 const QString path = QDir::cleanPath(video->defaultRepresentation()->path());
                                 index.seconds.insert(path, info->duration);
                               }
                               if (--*pending == 0) report();
                             });
  });
}

bool ALAssetsLibrary::videoAtPathIsCompatibleWithSavedPhotosAlbum(const NSURL &videoPathURL) const {
  return videoPathURL.isFileURL() && MediaBoxReader::indexOfFile(videoPathURL.path()).has_value();
}

void ALAssetsLibrary::writeVideoAtPathToSavedPhotosAlbum(const NSURL &videoPathURL, WriteBlock completion) {
  NSURL written;
  NSErrorPtr error;
  if (!videoAtPathIsCompatibleWithSavedPhotosAlbum(videoPathURL)) {
    error = ALAssetsLibrary_error(ALAssetsLibraryWriteInvalidDataError, QStringLiteral("The file is no video."));
  } else {
    const QString folder = assetsDirectory() + QLatin1Char('/') + ALAssetsSavedPhotosFolder;
    QDir().mkpath(folder);
    const QString suffix = QFileInfo(videoPathURL.path()).suffix().toUpper();
    QString name;
    for (int n = 1;; ++n) {
      name = QStringLiteral("IMG_%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(suffix.isEmpty() ? QStringLiteral("MOV") : suffix);
      if (!QFileInfo::exists(folder + QLatin1Char('/') + name)) break;
    }
    if (QFile::copy(videoPathURL.path(), folder + QLatin1Char('/') + name))
      written = assetURLForPath(ALAssetsSavedPhotosFolder + QLatin1Char('/') + name);
    else
      error = ALAssetsLibrary_error(ALAssetsLibraryWriteFailedError, QStringLiteral("The video cannot be saved."));
  }
  dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), written, error] {
    if (completion) completion(written, error);
  });
}

void ALAssetsLibrary::disableSharedPhotoStreamsSupport() { ALAssetsLibrary_photoStreamsDisabled = true; }

bool ALAssetsLibrary::sharedPhotoStreamsSupportDisabled() { return ALAssetsLibrary_photoStreamsDisabled; }
