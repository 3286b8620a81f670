#include "FakeMediaBackend.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"

#include <algorithm>
#include <cmath>

namespace lumora::test {

namespace {
NSErrorPtr FakeMedia_error(NSInteger code) {
  return NSError::errorWithDomain(
      AVFoundationErrorDomain, code,
      {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("scripted failure %1").arg(code)}});
}
NSErrorPtr FakeMedia_missing(const NSURL &url) {
  return NSError::errorWithDomain(
      QStringLiteral("NSURLErrorDomain"), -1100,
      {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("no such media: %1").arg(url.absoluteString())}});
}
void FakeMedia_after(double seconds, std::function<void()> call) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(std::llround(std::max(0.0, seconds) * NSEC_PER_SEC))),
                 dispatch_get_main_queue(), std::move(call));
}
} // namespace

class FakeMediaPipeline final : public MediaPipeline, public std::enable_shared_from_this<FakeMediaPipeline> {
public:
  FakeMediaPipeline(QString url, std::optional<FakeMediaBackend::Media> media, std::weak_ptr<FakeMediaBackend> backend)
      : m_url(std::move(url)), m_media(std::move(media)), m_backend(std::move(backend)) {}

  void setEvents(Events events) override { m_events = std::move(events); }

  void setActive(bool active) override {
    if (active == m_active) return;
    freeze();
    m_active = active;
    ++m_readyGeneration;
    if (active && !m_ready && !m_failed) {
      const double delay = m_media ? m_media->readinessDelay : 0;
      const auto weak = weak_from_this();
      const auto generation = m_readyGeneration;
      FakeMedia_after(delay, [weak, generation] {
        if (const auto self = weak.lock(); self && self->m_readyGeneration == generation) self->becomeReady();
      });
    }
    scheduleEnd();
  }

  void setRate(double rate) override {
    freeze();
    m_rate = std::max(0.0, rate);
    scheduleEnd();
  }
  void setVolume(float volume) override { m_volume = volume; }
  float volume() const { return m_volume; }

  double position() const override {
    if (!m_ready && m_hasPending) return std::clamp(m_pendingTarget, 0.0, duration());
    if (!advancing()) return m_base;
    return std::min(duration(), m_base + (NSClock::monotonicNow() - m_since) * m_rate);
  }

  void seek(double seconds, double toleranceBefore, double toleranceAfter, std::function<void(bool)> done) override {
    if (const auto backend = m_backend.lock())
      backend->recordSeek({m_url, seconds, toleranceBefore, toleranceAfter, NSClock::monotonicNow()});
    if (m_pendingDone) std::exchange(m_pendingDone, {})(false);
    m_pendingTarget = seconds;
    m_pendingDone = std::move(done);
    m_hasPending = true;
    const auto generation = ++m_seekGeneration;
    if (!m_ready) return; // taken up when ready
    const auto weak = weak_from_this();
    FakeMedia_after(m_media ? m_media->seekLatency : 0, [weak, generation] {
      if (const auto self = weak.lock(); self && self->m_seekGeneration == generation) self->finishSeek();
    });
  }

  QImage currentFrame() const override {
    const CGSize size = presentationSize();
    if (size.width <= 0 || size.height <= 0) return {};
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(m_media->frameColor);
    return image;
  }

  void setSubtitleTrack(int index) override { m_subtitleTrack = index; }
  QString subtitleText() const override {
    if (!m_media || !m_ready || m_subtitleTrack < 0 || m_subtitleTrack >= m_media->subtitleTexts.size()) return {};
    return m_media->subtitleTexts[m_subtitleTrack];
  }

  CGSize presentationSize() const override {
    if (!m_media || !m_ready) return {};
    for (const auto &t : m_media->tracks)
      if (t.mediaType == AVMediaTypeVideo) return t.naturalSize;
    return {};
  }

  void stall() {
    if (!m_ready || m_stalled) return;
    freeze();
    m_stalled = true;
    scheduleEnd();
    if (m_events.buffering) m_events.buffering(true, false);
  }
  void resume() {
    if (!m_stalled) return;
    freeze();
    m_stalled = false;
    scheduleEnd();
    if (m_events.buffering) m_events.buffering(false, true);
  }
  void fail(NSInteger code) {
    freeze();
    m_failed = true;
    m_ready = false;
    ++m_endGeneration;
    if (m_events.failed) m_events.failed(FakeMedia_error(code));
  }

private:
  double duration() const { return m_media ? m_media->duration : 0; }
  bool advancing() const { return m_ready && m_active && !m_stalled && !m_ended && m_rate > 0; }

  void freeze() {
    m_base = position();
    m_since = NSClock::monotonicNow();
  }

  void becomeReady() {
    if (!m_media) {
      fail_(FakeMedia_missing(NSURL::URLWithString(m_url)));
      return;
    }
    if (m_media->failureCode) {
      fail_(FakeMedia_error(m_media->failureCode));
      return;
    }
    m_ready = true;
    if (m_hasPending) applyPending();
    m_since = NSClock::monotonicNow();
    MediaAssetInfo info{m_media->duration, m_media->tracks, m_media->chapters};
    if (m_events.ready) m_events.ready(info);
    if (m_events.loaded) m_events.loaded(m_media->duration);
    scheduleEnd();
  }

  void fail_(const NSErrorPtr &error) {
    m_failed = true;
    if (m_events.failed) m_events.failed(error);
  }

  void applyPending() {
    m_hasPending = false;
    m_base = std::clamp(m_pendingTarget, 0.0, duration());
    m_since = NSClock::monotonicNow();
    m_ended = false;
    if (m_pendingDone) std::exchange(m_pendingDone, {})(true);
  }

  void finishSeek() {
    applyPending();
    scheduleEnd();
  }

  void scheduleEnd() {
    const auto generation = ++m_endGeneration;
    if (!advancing()) return;
    const double remaining = (duration() - m_base) / m_rate;
    const auto weak = weak_from_this();
    FakeMedia_after(remaining, [weak, generation] {
      const auto self = weak.lock();
      if (!self || self->m_endGeneration != generation) return;
      self->m_base = self->duration();
      self->m_since = NSClock::monotonicNow();
      self->m_ended = true;
      if (self->m_events.ended) self->m_events.ended();
    });
  }

  QString m_url;
  std::optional<FakeMediaBackend::Media> m_media;
  std::weak_ptr<FakeMediaBackend> m_backend;
  Events m_events;
  bool m_active = false;
  bool m_ready = false;
  int m_subtitleTrack = -1;
  bool m_failed = false;
  bool m_stalled = false;
  bool m_ended = false;
  double m_rate = 0;
  float m_volume = 1;
  double m_base = 0;
  double m_since = 0;
  bool m_hasPending = false;
  double m_pendingTarget = 0;
  std::function<void(bool)> m_pendingDone;
  std::uint64_t m_readyGeneration = 0;
  std::uint64_t m_seekGeneration = 0;
  std::uint64_t m_endGeneration = 0;
};

FakeMediaBackend::Media FakeMediaBackend::audio(double duration) {
  Media media;
  media.duration = duration;
  media.tracks = {{AVMediaTypeAudio, QStringLiteral("en"), {}, {}}};
  return media;
}

FakeMediaBackend::Media FakeMediaBackend::video(double duration, CGSize size, QColor color) {
  Media media = audio(duration);
  media.tracks.insert(media.tracks.begin(), {AVMediaTypeVideo, {}, {}, size});
  media.frameColor = color;
  return media;
}

void FakeMediaBackend::addMedia(const NSURL &url, Media media) { m_media[url.absoluteString()] = std::move(media); }

const FakeMediaBackend::Media *FakeMediaBackend::mediaFor(const QString &url) const {
  const auto it = m_media.find(url);
  return it == m_media.end() ? nullptr : &it->second;
}

std::vector<std::shared_ptr<FakeMediaPipeline>> FakeMediaBackend::livePipelines(const NSURL &url) {
  std::vector<std::shared_ptr<FakeMediaPipeline>> out;
  for (const auto &[key, weak] : m_pipelines)
    if (key == url.absoluteString())
      if (const auto p = weak.lock()) out.push_back(p);
  return out;
}

float FakeMediaBackend::volume(const NSURL &url) {
  const auto live = livePipelines(url);
  return live.empty() ? -1.f : live.back()->volume();
}

void FakeMediaBackend::stall(const NSURL &url) {
  for (const auto &p : livePipelines(url))
    p->stall();
}
void FakeMediaBackend::resume(const NSURL &url) {
  for (const auto &p : livePipelines(url))
    p->resume();
}
void FakeMediaBackend::fail(const NSURL &url, NSInteger code) {
  for (const auto &p : livePipelines(url))
    p->fail(code);
}

void FakeMediaBackend::loadAssetInfo(
    const NSURL &url, std::function<void(const std::optional<MediaAssetInfo> &, const NSErrorPtr &)> done) {
  const Media *media = mediaFor(url.absoluteString());
  std::optional<MediaAssetInfo> info;
  NSErrorPtr error;
  if (!media)
    error = FakeMedia_missing(url);
  else if (media->failureCode)
    error = FakeMedia_error(media->failureCode);
  else
    info = MediaAssetInfo{media->duration, media->tracks, media->chapters};
  dispatch_async(dispatch_get_main_queue(), [done, info, error] { done(info, error); });
}

MediaPipelinePtr FakeMediaBackend::makePipeline(const NSURL &url) {
  const Media *media = mediaFor(url.absoluteString());
  auto pipeline = std::make_shared<FakeMediaPipeline>(
      url.absoluteString(), media ? std::optional<Media>(*media) : std::nullopt, weak_from_this());
  std::erase_if(m_pipelines, [](const auto &entry) { return entry.second.expired(); });
  m_pipelines.emplace_back(url.absoluteString(), pipeline);
  ++m_pipelineCount;
  return pipeline;
}

QImage FakeMediaBackend::stillFrame(const NSURL &url, double, CGSize maxPixels, double, NSErrorPtr *error) {
  const Media *media = mediaFor(url.absoluteString());
  CGSize size;
  if (media)
    for (const auto &t : media->tracks)
      if (t.mediaType == AVMediaTypeVideo) size = t.naturalSize;
  if (size.width <= 0 || size.height <= 0) {
    if (error) *error = media ? FakeMedia_error(AVErrorDecodeFailed) : FakeMedia_missing(url);
    return {};
  }
  double factor = 1;
  if (maxPixels.width > 0) factor = std::min(factor, maxPixels.width / size.width);
  if (maxPixels.height > 0) factor = std::min(factor, maxPixels.height / size.height);
  QImage image(std::max(1, int(std::floor(size.width * factor))), std::max(1, int(std::floor(size.height * factor))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(media->frameColor);
  return image;
}

} // namespace lumora::test
