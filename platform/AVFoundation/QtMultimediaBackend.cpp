#include "QtMultimediaBackend.h"

#include "AVFoundation/MediaBoxReader.h"
#include "AVFoundation/QtMediaPipeline.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cmath>

namespace {

NSErrorPtr QtMultimediaBackend_error(const QString &domain, NSInteger code, const QString &description) {
  return NSError::errorWithDomain(domain, code, {{QStringLiteral("NSLocalizedDescription"), description}});
}

} // namespace

namespace {
std::atomic<int> QtMultimediaBackend_openLimitMs{QtMultimediaBackend::kOpenLimitMs};
} // namespace

int QtMultimediaBackend::openLimitMs() { return QtMultimediaBackend_openLimitMs.load(); }
void QtMultimediaBackend::setOpenLimitMs(int milliseconds) { QtMultimediaBackend_openLimitMs.store(milliseconds); }

QtMultimediaBackend::QtMultimediaBackend() = default;
QtMultimediaBackend::~QtMultimediaBackend() = default;

QString QtMultimediaBackend::loggable(const NSURL &url) {
  if (url.isNil()) return QStringLiteral("(null)");
  if (url.isFileURL()) return QStringLiteral("file://") + url.path();
  return url.scheme() + QStringLiteral("://") + url.host() + url.path();
}

NSErrorPtr QtMultimediaBackend::decodeError(const QString &reason, bool formatFault) {
  auto error = QtMultimediaBackend_error(AVFoundationErrorDomain,
                                         formatFault ? AVErrorFileFormatNotRecognized : AVErrorDecodeFailed,
                                         formatFault ? QStringLiteral("The file cannot be played")
                                                     : QStringLiteral("The media could not be decoded"));
  if (!reason.isEmpty()) {
    auto info = error->userInfo();
    info.insert(QStringLiteral("NSLocalizedFailureReason"), reason);
    error = NSError::errorWithDomain(error->domain(), error->code(), info);
  }
  return error;
}

QUrl QtMultimediaBackend::decoderSource(const NSURL &url, NSErrorPtr *error) {
  QString path;
  if (url.isFileURL()) {
    path = url.path();
  } else if (url.scheme() == QLatin1String("ipod-library")) {
    path = MPMediaLibrary::defaultMediaLibrary()->filePathForAssetURL(url);
    if (path.isEmpty()) {
      if (error)
        *error = QtMultimediaBackend_error(NSURLErrorDomain, NSURLErrorResourceUnavailable,
                                           QStringLiteral("The media library has no such item"));
      return {};
    }
  } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
    // Relayed to the decoder from the platform's URL loading (HTTPMediaRelay), never fetched by it.
    const QUrl remote = url.toQUrl();
    if (!remote.isValid() || remote.host().isEmpty()) {
      if (error)
        *error = QtMultimediaBackend_error(NSURLErrorDomain, NSURLErrorBadURL, QStringLiteral("The address is not valid"));
      return {};
    }
    return remote;
  } else {
    if (error)
      *error = QtMultimediaBackend_error(NSURLErrorDomain, NSURLErrorUnsupportedURL,
                                         QStringLiteral("This kind of address cannot be played"));
    return {};
  }
  // Only the application's own files reach the decoder (links and ".." resolved).
  if (!platform::isInsideFolder(path, platform::dataDirectory()) || !QFileInfo(path).isFile()) {
    if (error)
      *error = QtMultimediaBackend_error(NSURLErrorDomain, NSURLErrorResourceUnavailable,
                                         QStringLiteral("The file is missing or outside the application's data"));
    return {};
  }
  return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
}

MediaAssetInfo QtMultimediaBackend::describe(const QUrl &source, double duration, int videoTracks, int audioTracks,
                                             int subtitleTracks) {
  MediaAssetInfo info;
  info.duration = duration;
  // The file's index names the tracks; the decoder says which it can play. Trust the index only
  // when both count the same tracks of each kind.
  if (source.isLocalFile()) {
    if (const auto index = MediaBoxReader::indexOfFile(source.toLocalFile())) {
      info.chapters = MediaBoxReader::chaptersOfIndex(*index);
      std::erase_if(info.chapters, [&](const auto &c) { return duration > 0 && c.start >= duration; });
      if (auto tracks = MediaBoxReader::tracksOfIndex(*index)) {
        const auto count = [&](const QString &type) {
          return int(std::count_if(tracks->begin(), tracks->end(), [&](const auto &t) { return t.mediaType == type; }));
        };
        if (count(AVMediaTypeVideo) == videoTracks && count(AVMediaTypeAudio) == audioTracks &&
            count(AVMediaTypeSubtitle) == subtitleTracks) {
          info.tracks = std::move(*tracks);
          return info;
        }
      }
    }
  }
  for (int i = 0; i < videoTracks; ++i)
    info.tracks.push_back({AVMediaTypeVideo, {}, {}, {}});
  for (int i = 0; i < audioTracks; ++i)
    info.tracks.push_back({AVMediaTypeAudio, {}, {}, {}});
  for (int i = 0; i < subtitleTracks; ++i)
    info.tracks.push_back({AVMediaTypeSubtitle, {}, {}, {}});
  return info;
}

void QtMultimediaBackend::loadAssetInfo(
    const NSURL &url, std::function<void(const std::optional<MediaAssetInfo> &, const NSErrorPtr &)> done) {
  NSErrorPtr error;
  const QUrl source = decoderSource(url, &error);
  if (source.isEmpty()) {
    dispatch_async(dispatch_get_main_queue(), [done, error] { done(std::nullopt, error); });
    return;
  }
  if (!source.isLocalFile()) {
    // A stream is described by a pipeline of its own, which goes once it has answered.
    auto pipeline = std::make_shared<QtMediaPipeline>(url);
    auto held = std::make_shared<MediaPipelinePtr>(pipeline);
    const auto finish = [held, done](const std::optional<MediaAssetInfo> &info, const NSErrorPtr &e) {
      if (!*held) return;
      dispatch_async(dispatch_get_main_queue(), [pipeline = std::exchange(*held, nullptr)] {});
      done(info, e);
    };
    MediaPipeline::Events events;
    events.ready = [finish](const MediaAssetInfo &info) { finish(info, nullptr); };
    events.failed = [finish](const NSErrorPtr &e) { finish(std::nullopt, e); };
    pipeline->setEvents(std::move(events));
    pipeline->setActive(true);
    return;
  }
  // A player of its own answers once it has read the file. It never plays: its silent output
  // is there because without one the decoder may not tell the duration of sound.
  auto *player = new QMediaPlayer;
  auto *output = new QAudioOutput(player);
  output->setVolume(0);
  player->setAudioOutput(output);
  auto finished = std::make_shared<bool>(false);
  const auto finish = [player, finished, done](const std::optional<MediaAssetInfo> &info, const NSErrorPtr &error) {
    if (*finished) return;
    *finished = true;
    player->disconnect();
    player->deleteLater();
    done(info, error);
  };
  const auto answer = [player, finish] {
    finish(describe(player->source(), std::max<qint64>(player->duration(), 0) / 1000.0,
                    int(player->videoTracks().size()), int(player->audioTracks().size()),
                    int(player->subtitleTracks().size())),
           nullptr);
  };
  // The duration can come just after the loaded state.
  auto loaded = std::make_shared<bool>(false);
  QObject::connect(player, &QMediaPlayer::durationChanged, player, [loaded, answer](qint64 duration) {
    if (*loaded && duration > 0) answer();
  });
  QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                   [player, finish, answer, loaded](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia) {
      *loaded = true;
      if (player->duration() > 0) {
        answer();
        return;
      }
      // Past a short wait the asset is answered without one.
      QTimer::singleShot(2000, player, answer);
    } else if (status == QMediaPlayer::InvalidMedia) {
      finish(std::nullopt, decodeError(player->errorString(), true));
    }
  });
  QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                   [finish](QMediaPlayer::Error code, const QString &text) {
                     if (code != QMediaPlayer::NoError)
                       finish(std::nullopt, decodeError(text, code == QMediaPlayer::FormatError ||
                                                                  code == QMediaPlayer::ResourceError));
                   });
  QTimer::singleShot(openLimitMs(), player, [finish, loaded] {
    if (!*loaded) finish(std::nullopt, decodeError(QStringLiteral("The file did not open in time"), true));
  });
  player->setSource(source);
}

MediaPipelinePtr QtMultimediaBackend::makePipeline(const NSURL &url) { return std::make_shared<QtMediaPipeline>(url); }

QImage QtMultimediaBackend::stillFrame(const NSURL &url, double seconds, CGSize maxPixels, double timeLimit,
                                       NSErrorPtr *error) {
  // The decoder's objects live on the main thread: other threads wait for it there.
  if (!NSThread::isMainThread()) {
    QImage image;
    NSErrorPtr failure;
    dispatch_sync(dispatch_get_main_queue(),
                  [&] { image = stillFrame(url, seconds, maxPixels, timeLimit, &failure); });
    if (error) *error = failure;
    return image;
  }
  const QUrl source = decoderSource(url, error);
  if (source.isEmpty()) return {};
  if (!source.isLocalFile()) {
    if (error)
      *error = QtMultimediaBackend_error(AVFoundationErrorDomain, AVErrorUnknown,
                                         QStringLiteral("Still frames are made from files only"));
    return {};
  }

  QMediaPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  QEventLoop loop;
  QVideoFrame frame;
  NSErrorPtr failure;
  const qint64 targetMs = qint64(std::llround(std::max(seconds, 0.0) * 1000));
  bool positioned = false;
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia) {
      if (player.videoTracks().isEmpty()) {
        failure = decodeError(QStringLiteral("No picture in the medium"), true);
        loop.quit();
        return;
      }
      // Prerolled first, then positioned: the paused player shows the frame at the position.
      player.pause();
      QTimer::singleShot(0, &loop, [&] {
        positioned = true;
        player.setPosition(std::min(targetMs, std::max<qint64>(player.duration() - 1, 0)));
      });
    } else if (status == QMediaPlayer::InvalidMedia) {
      failure = decodeError(player.errorString(), true);
      loop.quit();
    }
  });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error code, const QString &text) {
    if (code == QMediaPlayer::NoError) return;
    failure = decodeError(text, code == QMediaPlayer::FormatError || code == QMediaPlayer::ResourceError);
    loop.quit();
  });
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame &got) {
    // A frame prerolled before the seek lands ends before the target.
    if (!positioned || !got.isValid() || (got.endTime() >= 0 && got.endTime() <= targetMs * 1000)) return;
    frame = got;
    loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(int(std::clamp(timeLimit, 0.0, 60.0) * 1000));
  player.setSource(source);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  player.disconnect();
  sink.disconnect();
  player.stop();

  QImage image = frame.isValid() ? frame.toImage() : QImage();
  if (image.isNull()) {
    if (error)
      *error = failure ? failure
                       : QtMultimediaBackend_error(AVFoundationErrorDomain, AVErrorUnknown,
                                                   QStringLiteral("No frame within the time allowed"));
    return {};
  }
  const QSize bound(maxPixels.width > 0 ? int(maxPixels.width) : image.width(),
                    maxPixels.height > 0 ? int(maxPixels.height) : image.height());
  if (image.width() > bound.width() || image.height() > bound.height())
    image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}
