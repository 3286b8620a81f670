#pragma once
// A media backend for tests of the player classes' callers, on the virtual clock: media are
// scripted by URL (duration, readiness delay, seek latency, tracks, a failure code, solid-colour
// frames); playback advances with the clock at the rate; a test stalls, resumes or fails the
// pipelines of a URL; every seek is recorded. Install it with ScopedFake<FakeMediaBackend>.

#include "AVFoundation/MediaBackend.h"

#include <QColor>
#include <QStringList>

#include <map>
#include <vector>

namespace lumora::test {

class FakeMediaPipeline;

class FakeMediaBackend final : public MediaBackend, public std::enable_shared_from_this<FakeMediaBackend> {
public:
  using Service = MediaBackend;

  struct Media {
    double duration = 10;
    double readinessDelay = 0; // from the item becoming current to ready
    double seekLatency = 0;    // from a seek to its completion
    std::vector<MediaTrackInfo> tracks;
    QColor frameColor = Qt::black; // solid frames of the video track's size
    NSInteger failureCode = 0;     // non-zero: the asset and the item fail with it (AVFoundationErrorDomain)
    std::vector<MediaChapterInfo> chapters;
    // Per subtitle track (in track order), the one text it shows throughout.
    QStringList subtitleTexts;
  };
  // Ten seconds of sound, or of video at `size` in `color` with sound.
  static Media audio(double duration = 10);
  static Media video(double duration, CGSize size, QColor color);

  void addMedia(const NSURL &url, Media media);

  // On every live pipeline of `url`: the buffer runs dry (position frozen) / fills again / the
  // item fails with `code`.
  void stall(const NSURL &url);
  void resume(const NSURL &url);
  void fail(const NSURL &url, NSInteger code);
  // The output volume of the latest live pipeline of `url` (-1 without one).
  float volume(const NSURL &url);

  struct Seek {
    QString url;
    double target;
    double toleranceBefore;
    double toleranceAfter;
    double at; // monotonic clock
  };
  std::vector<Seek> seeks() const { return m_seeks; }
  void clearSeeks() { m_seeks.clear(); }
  // Pipelines made so far.
  int pipelineCount() const { return m_pipelineCount; }

  void loadAssetInfo(const NSURL &url,
                     std::function<void(const std::optional<MediaAssetInfo> &, const NSErrorPtr &)> done) override;
  MediaPipelinePtr makePipeline(const NSURL &url) override;
  QImage stillFrame(const NSURL &url, double seconds, CGSize maxPixels, double timeLimit, NSErrorPtr *error) override;

  // Pipeline side.
  void recordSeek(Seek seek) { m_seeks.push_back(std::move(seek)); }
  const Media *mediaFor(const QString &url) const;

private:
  std::vector<std::shared_ptr<FakeMediaPipeline>> livePipelines(const NSURL &url);

  std::map<QString, Media> m_media;
  std::vector<std::pair<QString, std::weak_ptr<FakeMediaPipeline>>> m_pipelines;
  std::vector<Seek> m_seeks;
  int m_pipelineCount = 0;
};

} // namespace lumora::test
