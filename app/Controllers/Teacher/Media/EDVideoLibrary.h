#pragma once
// The device's videos as playable items: those of the media library at creation, those of the
// photo library on request; and saving a movie file into the saved photos.

#include "AVFoundation/AVAssetExportSession.h"
#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EDAssetItem;
using EDAssetItemPtr = std::shared_ptr<EDAssetItem>;

// One video: its asset and frame generator, and holders for a client's export and thumbnail.
class EDAssetItem {
public:
  explicit EDAssetItem(const NSURL &assetURL);

  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  const NSURL &assetURL() const { return m_assetURL; }
  QVariantList &metadata() { return m_metadata; }
  void setMetadata(const QVariantList &metadata) { m_metadata = metadata; }
  const QVariantList &tracks() const { return m_tracks; }
  const UIImagePtr &thumbnail() const { return m_thumbnail; }
  void setThumbnail(const UIImagePtr &thumbnail) { m_thumbnail = thumbnail; }
  const NSURL &thumbnailURL() const { return m_thumbnailURL; }
  void setThumbnailURL(const NSURL &url) { m_thumbnailURL = url; }
  const AVAssetExportSessionPtr &exportSession() const { return m_exportSession; }
  void setExportSession(const AVAssetExportSessionPtr &session) { m_exportSession = session; }
  const QString &preset() const { return m_preset; }
  void setPreset(const QString &preset) { m_preset = preset; }
  const QString &progressLabel() const { return m_progressLabel; }
  bool finishedExport() const { return m_finishedExport; }
  const AVURLAssetPtr &videoAsset() const { return m_videoAsset; }
  const std::shared_ptr<AVAssetImageGenerator> &imageGenerator() const { return m_imageGenerator; }
  bool writingFile() const { return m_writingFile; }
  void setWritingFile(bool writing) { m_writingFile = writing; }

private:
  QString m_title;
  NSURL m_assetURL;
  QVariantList m_metadata;
  QVariantList m_tracks;
  UIImagePtr m_thumbnail;
  NSURL m_thumbnailURL;
  AVAssetExportSessionPtr m_exportSession;
  QString m_preset;
  QString m_progressLabel;
  bool m_finishedExport = false;
  AVURLAssetPtr m_videoAsset;
  std::shared_ptr<AVAssetImageGenerator> m_imageGenerator;
  bool m_writingFile = false;
};

class EDVideoLibrary : public std::enable_shared_from_this<EDVideoLibrary> {
public:
  // The second argument is always empty.
  using Completion = std::function<void(const std::vector<EDAssetItemPtr> &items, const QVariant &unused)>;
  using SaveHandler = std::function<void(const NSErrorPtr &error)>;

  // Collects the media library's videos before it returns.
  EDVideoLibrary();

  // A copy of the list as it is now.
  std::vector<EDAssetItemPtr> assetItems() const;
  void buildMediaLibrary();
  // The photo library's videos, added as it reports them; `completion` once it has (or failed).
  void buildAssetLibrary(Completion completion);
  // An item for the URL; none for an empty URL.
  void addURL(const NSURL &url);

  // Writes the movie into the saved photos and, once written, removes the file when it lies in
  // the application's data folder. `handler` runs on the main queue. Always true.
  static bool saveMovieAtPathToAssetLibrary(const NSURL &fileURL, SaveHandler handler);

private:
  mutable std::mutex m_mutex;
  std::vector<EDAssetItemPtr> m_assetItems;
};
