#include "MediaBoxReader.h"

#include <QFile>

#include <algorithm>
#include <QSet>
#include <QtEndian>

namespace {

// An index larger than this is not a media file we play.
constexpr qint64 MediaBoxReader_maxIndex = 16 * 1024 * 1024;

struct MediaBoxReader_Box {
  QByteArray type;
  QByteArrayView payload;
};

// The boxes directly inside `bytes`; stops at the first one that does not fit.
std::vector<MediaBoxReader_Box> MediaBoxReader_children(QByteArrayView bytes) {
  std::vector<MediaBoxReader_Box> out;
  qsizetype at = 0;
  while (bytes.size() - at >= 8) {
    quint64 size = qFromBigEndian<quint32>(bytes.data() + at);
    qsizetype header = 8;
    if (size == 1) {
      if (bytes.size() - at < 16) break;
      size = qFromBigEndian<quint64>(bytes.data() + at + 8);
      header = 16;
    } else if (size == 0) {
      size = quint64(bytes.size() - at);
    }
    if (size < quint64(header) || size > quint64(bytes.size() - at)) break;
    out.push_back({bytes.sliced(at + 4, 4).toByteArray(), bytes.sliced(at + header, qsizetype(size) - header)});
    at += qsizetype(size);
  }
  return out;
}

std::optional<QByteArrayView> MediaBoxReader_child(QByteArrayView bytes, const char *type) {
  for (const auto &box : MediaBoxReader_children(bytes))
    if (box.type == type) return box.payload;
  return std::nullopt;
}

quint32 MediaBoxReader_u32(QByteArrayView bytes, qsizetype at) {
  return at + 4 <= bytes.size() ? qFromBigEndian<quint32>(bytes.data() + at) : 0;
}

struct MediaBoxReader_Track {
  quint32 id = 0;
  MediaTrackInfo info;
};

std::optional<MediaBoxReader_Track> MediaBoxReader_track(QByteArrayView trak, QSet<quint32> &chapterTracks) {
  const auto tkhd = MediaBoxReader_child(trak, "tkhd");
  const auto mdia = MediaBoxReader_child(trak, "mdia");
  if (!tkhd || !mdia || tkhd->isEmpty()) return std::nullopt;
  const auto hdlr = MediaBoxReader_child(*mdia, "hdlr");
  if (!hdlr || hdlr->size() < 12) return std::nullopt;

  MediaBoxReader_Track track;
  const bool wide = (*tkhd)[0] == 1; // version 1: 64-bit times
  track.id = MediaBoxReader_u32(*tkhd, wide ? 20 : 12);
  const QByteArray handler = hdlr->sliced(8, 4).toByteArray();
  if (handler == "vide") {
    track.info.mediaType = AVMediaTypeVideo;
    const qsizetype sizeAt = wide ? 88 : 76; // 16.16 fixed point width and height
    track.info.naturalSize = {MediaBoxReader_u32(*tkhd, sizeAt) / 65536.0, MediaBoxReader_u32(*tkhd, sizeAt + 4) / 65536.0};
  } else if (handler == "soun") {
    track.info.mediaType = AVMediaTypeAudio;
  } else if (handler == "sbtl" || handler == "subt" || handler == "text" || handler == "clcp") {
    track.info.mediaType = AVMediaTypeSubtitle;
  }

  if (const auto mdhd = MediaBoxReader_child(*mdia, "mdhd"); mdhd && !mdhd->isEmpty()) {
    const qsizetype at = (*mdhd)[0] == 1 ? 32 : 20;
    if (at + 2 <= mdhd->size()) {
      const quint16 packed = qFromBigEndian<quint16>(mdhd->data() + at);
      QString code;
      for (int shift : {10, 5, 0})
        code += QChar(char(((packed >> shift) & 0x1f) + 0x60));
      if (packed != 0 && packed != 0x7fff && code != QLatin1String("und")) track.info.languageCode = code;
    }
  }
  if (const auto udta = MediaBoxReader_child(trak, "udta"))
    if (const auto name = MediaBoxReader_child(*udta, "name"))
      track.info.title = QString::fromUtf8(name->toByteArray()).remove(QChar(0));
  if (const auto tref = MediaBoxReader_child(trak, "tref"))
    if (const auto chap = MediaBoxReader_child(*tref, "chap"))
      for (qsizetype at = 0; at + 4 <= chap->size(); at += 4)
        chapterTracks.insert(MediaBoxReader_u32(*chap, at));
  return track;
}

} // namespace

std::optional<std::vector<MediaTrackInfo>> MediaBoxReader::tracksOfIndex(const QByteArray &bytes) {
  const auto moov = MediaBoxReader_child(bytes, "moov");
  if (!moov) return std::nullopt;
  QSet<quint32> chapterTracks;
  std::vector<MediaBoxReader_Track> tracks;
  for (const auto &box : MediaBoxReader_children(*moov)) {
    if (box.type != "trak") continue;
    if (auto track = MediaBoxReader_track(box.payload, chapterTracks)) tracks.push_back(std::move(*track));
  }
  std::vector<MediaTrackInfo> out;
  for (auto &track : tracks)
    if (!track.info.mediaType.isEmpty() && !chapterTracks.contains(track.id)) out.push_back(std::move(track.info));
  return out;
}

std::vector<MediaChapterInfo> MediaBoxReader::chaptersOfIndex(const QByteArray &bytes) {
  std::vector<MediaChapterInfo> out;
  const auto moov = MediaBoxReader_child(bytes, "moov");
  const auto udta = moov ? MediaBoxReader_child(*moov, "udta") : std::nullopt;
  const auto chpl = udta ? MediaBoxReader_child(*udta, "chpl") : std::nullopt;
  if (!chpl || chpl->size() < 5) return out;
  // Version, flags, (version 1) four reserved bytes, the count; then per chapter its start in
  // 100 ns units and a title of up to 255 bytes.
  qsizetype at = (*chpl)[0] == 1 ? 8 : 4;
  if (at >= chpl->size()) return out;
  const int count = quint8((*chpl)[at++]);
  for (int i = 0; i < count && at + 9 <= chpl->size(); ++i) {
    const quint64 start = qFromBigEndian<quint64>(chpl->data() + at);
    const int length = quint8((*chpl)[at + 8]);
    at += 9;
    if (at + length > chpl->size()) break;
    out.push_back({QString::fromUtf8(chpl->sliced(at, length).toByteArray()), double(start) / 1e7});
    at += length;
  }
  std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
  return out;
}

std::optional<QByteArray> MediaBoxReader::indexOfFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Walk the top-level box headers to the index, wherever it lies.
  qint64 at = 0;
  const qint64 end = file.size();
  while (end - at >= 8) {
    file.seek(at);
    const QByteArray header = file.read(16);
    if (header.size() < 8) return std::nullopt;
    quint64 size = qFromBigEndian<quint32>(header.constData());
    if (size == 1 && header.size() == 16) size = qFromBigEndian<quint64>(header.constData() + 8);
    else if (size == 0) size = quint64(end - at);
    if (size < 8 || size > quint64(end - at)) return std::nullopt;
    if (header.mid(4, 4) == "moov") {
      if (qint64(size) > MediaBoxReader_maxIndex) return std::nullopt;
      file.seek(at);
      return file.read(qint64(size));
    }
    at += qint64(size);
  }
  return std::nullopt;
}

std::optional<std::vector<MediaTrackInfo>> MediaBoxReader::tracksOfFile(const QString &path) {
  const auto index = indexOfFile(path);
  return index ? tracksOfIndex(*index) : std::nullopt;
}
