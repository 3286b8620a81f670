#pragma once
// Reads the index ("moov") of an MP4/QuickTime file for what the decoder does not report: each
// track's kind, language (ISO 639-2, as the file holds it) and name, and the picture size of
// video tracks, and the chapter list ("chpl" in the movie's user data). Text tracks that only carry
// the chapter list are left out of the tracks. Any thread.

#include "AVFoundation/MediaBackend.h"

#include <QByteArray>

class MediaBoxReader {
public:
  // The tracks in file order, or nothing when the bytes hold no readable index.
  static std::optional<std::vector<MediaTrackInfo>> tracksOfFile(const QString &path);
  static std::optional<std::vector<MediaTrackInfo>> tracksOfIndex(const QByteArray &bytes);
  // The chapters in time order; empty when the index lists none.
  static std::vector<MediaChapterInfo> chaptersOfIndex(const QByteArray &bytes);
  // The whole "moov" box of the file, wherever it lies; nothing when there is none to read.
  static std::optional<QByteArray> indexOfFile(const QString &path);
};
