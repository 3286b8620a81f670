#pragma once
// What decodes and plays media for the player classes of this layer. A platform service
// (ServiceRegistry): the player items ask it for one pipeline each; assets ask it what a file holds;
// the image generator asks it for still frames. Every call and every event is on the main thread,
// except stillFrame, which any thread may call (it may run the main thread's events while it waits).

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Media types of tracks.
inline const QString AVMediaTypeVideo = QStringLiteral("vide");
inline const QString AVMediaTypeAudio = QStringLiteral("soun");
inline const QString AVMediaTypeSubtitle = QStringLiteral("sbtl");

struct MediaTrackInfo {
  QString mediaType;
  QString languageCode; // ISO 639, may be empty
  QString title;        // may be empty
  CGSize naturalSize;   // video tracks only
};

// A chapter of the file's own chapter list: it runs to the next one's start (the last to the end).
struct MediaChapterInfo {
  QString title;
  double start = 0; // seconds
};

struct MediaAssetInfo {
  double duration = 0; // seconds; 0 when unknown
  std::vector<MediaTrackInfo> tracks;
  std::vector<MediaChapterInfo> chapters; // in time order
};

// One item's playback: it loads while active, plays at its rate once ready, and reports.
class MediaPipeline {
public:
  struct Events {
    std::function<void(const MediaAssetInfo &info)> ready;
    std::function<void(const NSErrorPtr &error)> failed;
    // The buffer ran dry (playback stops) or filled again enough to go on.
    std::function<void(bool bufferEmpty, bool likelyToKeepUp)> buffering;
    // The media is loaded from 0 up to `seconds`.
    std::function<void(double seconds)> loaded;
    // Playback reached the end of the media.
    std::function<void()> ended;
    // A new picture is at the position (currentFrame), as it comes from the decoder; optional
    // (pictures are also read by asking).
    std::function<void()> picture;
  };

  virtual ~MediaPipeline() = default;

  // Called once, before anything else.
  virtual void setEvents(Events events) = 0;
  // Inactive: nothing loads and nothing plays; the position is kept.
  virtual void setActive(bool active) = 0;
  // 0 pauses. Takes effect once ready and while active and not stalled.
  virtual void setRate(double rate) = 0;
  virtual void setVolume(float volume) = 0;
  // Seconds.
  virtual double position() const = 0;
  // Moves to `seconds` (clamped to the media), landing anywhere within the tolerances. `done` gets
  // NO when a later seek replaced this one or the pipeline went away first.
  virtual void seek(double seconds, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool finished)> done) = 0;
  // The picture at the position; null without video.
  virtual QImage currentFrame() const = 0;
  virtual CGSize presentationSize() const = 0;
  // The subtitle track shown: an index among the media's subtitle tracks in file order; -1, none
  // (the default).
  virtual void setSubtitleTrack(int index) = 0;
  // The text of the shown subtitle track at the position; empty between its cues.
  virtual QString subtitleText() const = 0;
};

using MediaPipelinePtr = std::shared_ptr<MediaPipeline>;

class MediaBackend {
public:
  virtual ~MediaBackend() = default;

  // The platform's decoder (QtMultimediaBackend).
  static std::shared_ptr<MediaBackend> makeSubstitute();

  // What `url` holds, or an error; `done` runs later on the main thread.
  virtual void
  loadAssetInfo(const NSURL &url,
                std::function<void(const std::optional<MediaAssetInfo> &info, const NSErrorPtr &error)> done) = 0;
  virtual MediaPipelinePtr makePipeline(const NSURL &url) = 0;
  // A frame near `seconds`, at most `maxPixels` (keeping its aspect; empty: full size), within
  // `timeLimit` seconds; null and an error otherwise.
  virtual QImage stillFrame(const NSURL &url, double seconds, CGSize maxPixels, double timeLimit,
                            NSErrorPtr *error) = 0;
};

using MediaBackendPtr = std::shared_ptr<MediaBackend>;

// The error domain and codes of the player classes.
inline const QString AVFoundationErrorDomain = QStringLiteral("AVFoundationErrorDomain");
enum : NSInteger {
  AVErrorUnknown = -11800,
  AVErrorMediaServicesWereReset = -11819,
  AVErrorFileFormatNotRecognized = -11828,
  AVErrorDecodeFailed = -11821,
};
