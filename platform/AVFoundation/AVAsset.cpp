#include "AVAsset.h"

#include "Foundation/dispatch.h"
#include "Services/ServiceRegistry.h"

#include <algorithm>

bool AVAssetTrack::hasMediaCharacteristic(const QString &characteristic) const {
  if (characteristic == AVMediaCharacteristicVisual) return mediaType == AVMediaTypeVideo;
  if (characteristic == AVMediaCharacteristicAudible) return mediaType == AVMediaTypeAudio;
  if (characteristic == AVMediaCharacteristicLegible) return mediaType == AVMediaTypeSubtitle;
  return false;
}

void AVAsset::loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> done) {
  if (m_status == AVKeyValueStatusLoaded || m_status == AVKeyValueStatusFailed) {
    if (done) dispatch_async(dispatch_get_main_queue(), std::move(done));
    return;
  }
  if (done) m_waiting.push_back(std::move(done));
  if (m_status == AVKeyValueStatusLoading) return;
  m_status = AVKeyValueStatusLoading;
  const std::weak_ptr<AVAsset> weak = weak_from_this();
  platform::ServiceRegistry::service<MediaBackend>()->loadAssetInfo(
      m_url, [weak](const std::optional<MediaAssetInfo> &info, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (info) {
          self->m_info = *info;
          self->m_status = AVKeyValueStatusLoaded;
        } else {
          self->m_error = error;
          self->m_status = AVKeyValueStatusFailed;
        }
        const auto waiting = std::move(self->m_waiting);
        self->m_waiting.clear();
        for (const auto &call : waiting)
          call();
      });
}

AVKeyValueStatus AVAsset::statusOfValueForKey(const QString &key, NSErrorPtr *error) const {
  if (key != QLatin1String("tracks") && key != QLatin1String("duration")) return AVKeyValueStatusUnknown;
  if (error) *error = m_error;
  return m_status;
}

CMTime AVAsset::duration() const {
  if (m_status != AVKeyValueStatusLoaded) return kCMTimeInvalid;
  return CMTimeMakeWithSeconds(m_info.duration, 1000000000);
}

std::vector<AVAssetTrack> AVAsset::tracks() const {
  std::vector<AVAssetTrack> out;
  for (const auto &t : m_info.tracks)
    out.push_back({t.mediaType, t.languageCode, t.title, t.naturalSize});
  return out;
}

std::vector<AVAssetTrack> AVAsset::tracksWithMediaCharacteristic(const QString &characteristic) const {
  std::vector<AVAssetTrack> out;
  for (const auto &t : tracks())
    if (t.hasMediaCharacteristic(characteristic)) out.push_back(t);
  return out;
}

std::vector<AVAssetTrack> AVAsset::tracksWithMediaType(const QString &mediaType) const {
  std::vector<AVAssetTrack> out;
  for (const auto &t : tracks())
    if (t.mediaType == mediaType) out.push_back(t);
  return out;
}

std::vector<AVAssetChapter> AVAsset::chapters() const {
  std::vector<AVAssetChapter> out;
  if (m_status != AVKeyValueStatusLoaded) return out;
  const auto &list = m_info.chapters;
  for (size_t i = 0; i < list.size(); ++i) {
    const double end = i + 1 < list.size() ? list[i + 1].start : std::max(m_info.duration, list[i].start);
    out.push_back({list[i].title, CMTimeRangeMake(CMTimeMakeWithSeconds(list[i].start, 1000000000),
                                                  CMTimeMakeWithSeconds(end - list[i].start, 1000000000))});
  }
  return out;
}

void AVAsset::selectSubtitleTrack(int index) {
  m_subtitleTrack = index < 0 ? -1 : index;
  std::erase_if(m_pipelines, [](const auto &weak) { return weak.expired(); });
  for (const auto &weak : m_pipelines)
    if (const auto pipeline = weak.lock()) pipeline->setSubtitleTrack(m_subtitleTrack);
}

void AVAsset::attachPipeline(const MediaPipelinePtr &pipeline) {
  if (!pipeline) return;
  std::erase_if(m_pipelines, [](const auto &weak) { return weak.expired(); });
  m_pipelines.push_back(pipeline);
  pipeline->setSubtitleTrack(m_subtitleTrack);
}
