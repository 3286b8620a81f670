#include "LumoraTest.h"

#include "Cache/QVDecodedImageFile.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/_DispatchIdle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace lumora::test;

namespace {

class DecodedImageFileTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    source = dataDir() + QStringLiteral("/art/picture@2x.png");
    ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/art")));
  }
  // A picture of a colour, saved as PNG with the given modification time.
  void writeSource(QRgb colour, const QDateTime &modified) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(colour);
    picture.setPixel(3, 4, qRgb(1, 2, 3));
    ASSERT_TRUE(picture.save(source, "PNG"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  QString decodedCopy() const {
    const QStringList files = QDir(QV::decodedImageFolder()).entryList(QDir::Files);
    return files.size() == 1 ? QV::decodedImageFolder() + QLatin1Char('/') + files.front() : QString();
  }
  static QImage pixels(const UIImagePtr &image) { return image ? image->CGImage()->qImage() : QImage(); }
  static void settle() { ASSERT_TRUE(platform::waitForIdleWorkers(10000)); }

  QString source;
  const QDateTime monday = QDateTime::fromSecsSinceEpoch(1700000000);
};

TEST_F(DecodedImageFileTest, TheDecodedCopyServesLaterReadsUntilTheSourceChanges) {
  writeSource(qRgb(200, 10, 10), monday);
  const UIImagePtr first = QV::decodedImageWithContentsOfFile(source);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->scale(), 2);
  EXPECT_EQ(pixels(first), pixels(UIImage::imageWithContentsOfFile(source)));
  settle();
  const QString copy = decodedCopy();
  ASSERT_FALSE(copy.isEmpty());

  // The copy's pixels are what a later read shows: mark one in the file and see it come back.
  const QImage original = pixels(first);
  {
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 lastPixel = file.size() - 4;
    ASSERT_TRUE(file.seek(lastPixel));
    const quint32 marked = 0xff00ff00;
    ASSERT_EQ(file.write(reinterpret_cast<const char *>(&marked), 4), 4);
  }
  const UIImagePtr second = QV::decodedImageWithContentsOfFile(source);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->scale(), 2);
  EXPECT_EQ(second->size().width, 20);
  EXPECT_EQ(pixels(second).pixel(39, 29), 0xff00ff00);
  EXPECT_EQ(pixels(second).pixel(3, 4), original.pixel(3, 4));
  // Writing into the mapped picture copies it; the file keeps its bytes.
  QImage changed = pixels(second);
  changed.setPixel(0, 0, qRgb(9, 9, 9));
  EXPECT_EQ(pixels(QV::decodedImageWithContentsOfFile(source)).pixel(0, 0), original.pixel(0, 0));

  // A source with another size or time is decoded again, never shown stale.
  writeSource(qRgb(10, 200, 10), monday.addSecs(60));
  const UIImagePtr redrawn = QV::decodedImageWithContentsOfFile(source);
  EXPECT_EQ(pixels(redrawn).pixel(10, 10), qRgb(10, 200, 10));
  settle();
  EXPECT_EQ(pixels(QV::decodedImageWithContentsOfFile(source)).pixel(39, 29), qRgb(10, 200, 10));
}

TEST_F(DecodedImageFileTest, ABrokenCopyIsDecodedAgainAndReplaced) {
  writeSource(qRgb(10, 10, 200), monday);
  ASSERT_TRUE(QV::decodedImageWithContentsOfFile(source));
  settle();
  const QString copy = decodedCopy();
  ASSERT_FALSE(copy.isEmpty());
  const qint64 whole = QFileInfo(copy).size();
  for (const qint64 size : {qint64(whole - 1), qint64(10), qint64(0)}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(QFile::resize(copy, size));
    const UIImagePtr image = QV::decodedImageWithContentsOfFile(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixels(image), pixels(UIImage::imageWithContentsOfFile(source)));
    settle();
    EXPECT_EQ(QFileInfo(copy).size(), whole);
  }
  EXPECT_FALSE(QV::decodedImageWithContentsOfFile(dataDir() + QStringLiteral("/art/missing.png")));
}

} // namespace
