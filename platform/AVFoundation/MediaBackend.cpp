#include "MediaBackend.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

#include <mutex>

namespace {

NSErrorPtr MediaBackend_unavailable() {
  static std::once_flag said;
  std::call_once(said, [] { NSLog(QStringLiteral("Media playback is not available in this build: items fail")); });
  return NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorUnknown,
                                  {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("No media decoder")}});
}

class UnavailablePipeline final : public MediaPipeline {
public:
  void setEvents(Events events) override { m_events = std::move(events); }
  void setActive(bool active) override {
    if (!active || m_reported) return;
    m_reported = true;
    auto failed = m_events.failed;
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed(MediaBackend_unavailable());
    });
  }
  void setRate(double) override {}
  void setVolume(float) override {}
  double position() const override { return 0; }
  void seek(double, double, double, std::function<void(bool)> done) override {
    if (done) done(false);
  }
  QImage currentFrame() const override { return {}; }
  CGSize presentationSize() const override { return {}; }

private:
  Events m_events;
  bool m_reported = false;
};

class UnavailableBackend final : public MediaBackend {
public:
  void loadAssetInfo(const NSURL &,
                     std::function<void(const std::optional<MediaAssetInfo> &, const NSErrorPtr &)> done) override {
    dispatch_async(dispatch_get_main_queue(), [done] { done(std::nullopt, MediaBackend_unavailable()); });
  }
  MediaPipelinePtr makePipeline(const NSURL &) override { return std::make_shared<UnavailablePipeline>(); }
  QImage stillFrame(const NSURL &, double, CGSize, double, NSErrorPtr *error) override {
    if (error) *error = MediaBackend_unavailable();
    return {};
  }
};

} // namespace

std::shared_ptr<MediaBackend> MediaBackend::makeSubstitute() { return std::make_shared<UnavailableBackend>(); }
