#pragma once
// The media backend over Qt Multimedia: one QMediaPlayer per item (QtMediaPipeline), a short-lived
// player for what an asset holds, and a second player into a video sink for still frames.
// What reaches the decoder: files inside the data folder, "ipod-library" items the media library
// resolves, and http(s) streams read by the platform's URL loading and relayed to the decoder
// over loopback (HTTPMediaRelay). Any other URL fails the item before anything is read.

#include "AVFoundation/MediaBackend.h"

#include <QUrl>

class QtMultimediaBackend final : public MediaBackend, public std::enable_shared_from_this<QtMultimediaBackend> {
public:
  QtMultimediaBackend();
  ~QtMultimediaBackend() override;

  void loadAssetInfo(const NSURL &url,
                     std::function<void(const std::optional<MediaAssetInfo> &, const NSErrorPtr &)> done) override;
  MediaPipelinePtr makePipeline(const NSURL &url) override;
  QImage stillFrame(const NSURL &url, double seconds, CGSize maxPixels, double timeLimit, NSErrorPtr *error) override;

  // The local file `url` names for the decoder, or the stream's address, or an empty URL and the
  // reason in `error`.
  static QUrl decoderSource(const NSURL &url, NSErrorPtr *error);
  // What the decoder found: the duration and the tracks, with the language, name and picture size
  // the file's own index gives where it has one, and the index's chapter list.
  static MediaAssetInfo describe(const QUrl &source, double duration, int videoTracks, int audioTracks,
                                 int subtitleTracks);
  // How long a file may take to open. The decoder now and then never reports a damaged file
  // (a cut-off index): past this it counts as one. Settable for runs on a loaded machine (the
  // sanitizer suites), where a sound file can take longer than that to open.
  static constexpr int kOpenLimitMs = 8000;
  static int openLimitMs();
  static void setOpenLimitMs(int milliseconds);
  // What a decoder failure is called on this platform.
  static NSErrorPtr decodeError(const QString &reason, bool formatFault);
  // "scheme://host/path": URLs in the log never carry their query.
  static QString loggable(const NSURL &url);
};
