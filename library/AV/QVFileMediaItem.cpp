#include "AV/QVFileMediaItem.h"

#include "AV/QVConcreteMediaChapter.h"
#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"

std::shared_ptr<QVFileMediaItem> QVFileMediaItem::itemWithURL(const NSURL &url, double bookmarkTime) {
  return std::make_shared<QVFileMediaItem>(url, bookmarkTime);
}

void QVFileMediaItem::loadChapters() {
  if (m_loading || m_loaded || m_url.isNil()) return;
  m_loading = true;
  const auto asset = AVURLAsset::URLAssetWithURL(m_url);
  m_asset = asset;
  const std::weak_ptr<QVFileMediaItem> weak = weak_from_this();
  asset->loadValuesAsynchronouslyForKeys({QStringLiteral("tracks"), QStringLiteral("duration")}, [weak, asset] {
    const auto self = weak.lock();
    if (!self) return;
    self->m_loading = false;
    self->m_asset.reset();
    NSErrorPtr error;
    if (asset->statusOfValueForKey(QStringLiteral("duration"), &error) != AVKeyValueStatusLoaded) {
      NSLog(QStringLiteral("QVFileMediaItem: no chapters read: %@"), error ? error->localizedDescription() : QString());
      return;
    }
    self->m_loaded = true;
    if (self->m_duration <= 0) self->m_duration = CMTimeGetSeconds(asset->duration());
    std::vector<QVMediaChapterPtr> chapters;
    for (const auto &chapter : asset->chapters()) {
      const double start = CMTimeGetSeconds(chapter.timeRange.start);
      chapters.push_back(QVConcreteMediaChapter::timeChapter(chapter.title, start, start,
                                                             CMTimeGetSeconds(chapter.timeRange.duration)));
    }
    self->m_chapters = std::move(chapters);
    NSNotificationCenter::defaultCenter()->postNotificationName(QVMediaItemDidLoadChaptersNotification, self);
  });
}
