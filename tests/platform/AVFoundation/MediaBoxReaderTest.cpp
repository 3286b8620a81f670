#include "AVFoundation/MediaBoxReader.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray MediaBoxReaderTest_box(const char *type, const QByteArray &payload) {
  QByteArray size(4, '\0');
  qToBigEndian<quint32>(quint32(payload.size() + 8), size.data());
  return size + QByteArray(type, 4) + payload;
}

// A chapter list of `version` with (start in seconds, title) entries; `cut` bytes off its end.
QByteArray MediaBoxReaderTest_index(int version, const std::vector<std::pair<double, QByteArray>> &chapters, int cut = 0) {
  QByteArray chpl;
  chpl += char(version);
  chpl += QByteArray(3, '\0');
  if (version == 1) chpl += QByteArray(4, '\0');
  chpl += char(chapters.size());
  for (const auto &[start, title] : chapters) {
    QByteArray at(8, '\0');
    qToBigEndian<quint64>(quint64(start * 1e7), at.data());
    chpl += at + char(title.size()) + title;
  }
  chpl.chop(cut);
  return MediaBoxReaderTest_box("moov", MediaBoxReaderTest_box("mvhd", QByteArray(100, '\0')) +
                                            MediaBoxReaderTest_box("udta", MediaBoxReaderTest_box("chpl", chpl)));
}

QStringList MediaBoxReaderTest_read(const QByteArray &index) {
  QStringList out;
  for (const auto &c : MediaBoxReader::chaptersOfIndex(index))
    out << QStringLiteral("%1 %2").arg(c.start).arg(c.title);
  return out;
}

TEST(MediaBoxReaderTest, ReadsTheMoviesChapterList) {
  const struct {
    const char *name;
    QByteArray index;
    QStringList chapters;
  } cases[] = {
      {"version 1, as written", MediaBoxReaderTest_index(1, {{0, "Opening"}, {2, "Middle"}, {4.5, "Closing"}}),
       {"0 Opening", "2 Middle", "4.5 Closing"}},
      {"version 0 has no reserved bytes", MediaBoxReaderTest_index(0, {{0, "A"}, {61.25, "B"}}), {"0 A", "61.25 B"}},
      {"out of order: sorted by start", MediaBoxReaderTest_index(1, {{3, "Late"}, {1, "Early"}}), {"1 Early", "3 Late"}},
      {"UTF-8 titles", MediaBoxReaderTest_index(1, {{0, "Fran\xc3\xa7" "ais"}}), {QStringLiteral("0 Fran\u00e7ais")}},
      // A title that runs past the box ends the list there.
      {"cut off", MediaBoxReaderTest_index(1, {{0, "One"}, {1, "Two"}}, 2), {"0 One"}},
      {"empty list", MediaBoxReaderTest_index(1, {}), {}},
      {"no chapter list", MediaBoxReaderTest_box("moov", MediaBoxReaderTest_box("mvhd", QByteArray(100, '\0'))), {}},
      {"no index", MediaBoxReaderTest_box("free", QByteArray(16, '\0')), {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MediaBoxReaderTest_read(c.index), c.chapters) << c.name;
}

} // namespace
