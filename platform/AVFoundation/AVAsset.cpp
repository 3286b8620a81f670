#include "AVAsset.h"

#include "Foundation/dispatch.h"
#include "Services/ServiceRegistry.h"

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
