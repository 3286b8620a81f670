// The classic shelf art's generator: one renderer per slot, fallbacks of the alternate variants,
// file writes, memory warnings with writes pending, the upgrade task; and corner banners.

#include "LumoraTest.h"

#include "Bookshelf/QVBannerImageGenerator.h"
#include "Bookshelf/QVBookshelfImageGenerator.h"
#include "Bookshelf/_QVBookshelfImageGeneratorWriteOperation.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIGraphics.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

UIImagePtr QVBookshelfImageGeneratorTest_solid(QColor color, int w, int h) {
  QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(color);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

class QVBookshelfImageGeneratorTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    out = dataDir() + QStringLiteral("/shelves");
    QDir().mkpath(out);
  }
  void TearDown() override {
    QVTopShelf::writeQueue()->setSuspended(false);
    QVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished();
    LumoraTest::TearDown();
  }
  QVBookshelfImageGeneratorPtr generator(bool synchronous = true) {
    auto g = std::make_shared<QVBookshelfImageGenerator>();
    auto c = std::make_shared<QVBookshelfImageConfiguration>();
    c->setShelfBackgroundImage(QVBookshelfImageGeneratorTest_solid(QColor(0, 0, 200), 4, 4));
    c->setShelfImage(QVBookshelfImageGeneratorTest_solid(Qt::red, 4, 6));
    c->setLandscapeShelfImage(QVBookshelfImageGeneratorTest_solid(Qt::green, 4, 6));
    g->setConfiguration(c);
    g->setNumberOfShelves(3);
    g->setShelfHeight(100);
    g->setOutputDirectory(out);
    g->setUseSynchronousWrites(synchronous);
    return g;
  }
  QStringList files() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
  QString out;
};

TEST_F(QVBookshelfImageGeneratorTest, SlotsAreFilledOnceAndAlternatesFallBack) {
  auto g = generator();
  EXPECT_TRUE(g->portraitImageArray().empty());
  EXPECT_FALSE(g->alternateLandscapeTopShelfImage());
  g->createWithSize({320, 480}, false, true, 1);
  const auto first = g->renderer(QVBookshelfImageGenerator::PortraitSlot);
  ASSERT_TRUE(first);
  g->createWithSize({300, 400}, false, true, 1); // another size changes nothing
  EXPECT_EQ(g->renderer(QVBookshelfImageGenerator::PortraitSlot), first);
  EXPECT_EQ(first->size().width, 320);
  EXPECT_EQ(first->numberOfShelves(), 3u);
  EXPECT_EQ(first->shelfHeight(), 100);
  // Synchronous writes: the files are there when the call returns.
  EXPECT_TRUE(files().contains("topShelf-v0-iphone.jpg")) << files().join(',').toStdString();

  EXPECT_EQ(g->alternatePortraitImageArray().size(), g->portraitImageArray().size());
  EXPECT_EQ(g->alternatePortraitTopShelfImage(), g->portraitTopShelfImage());
  EXPECT_FALSE(g->renderer(QVBookshelfImageGenerator::AlternatePortraitSlot));
  g->createWithSize({280, 480}, false, true, 1, true);
  EXPECT_TRUE(g->renderer(QVBookshelfImageGenerator::AlternatePortraitSlot));
  EXPECT_NE(g->alternatePortraitTopShelfImage(), g->portraitTopShelfImage());
  EXPECT_TRUE(g->landscapeImageArray().empty());
}

// A write replaces a file atomically; a directory at the path stays and the write says NO; an
// operation without a picture writes nothing.
TEST_F(QVBookshelfImageGeneratorTest, WritesReplaceFilesAndLeaveDirectories) {
  const CGImageRef red = QVBookshelfImageGeneratorTest_solid(Qt::red, 8, 8)->CGImage();
  const CGImageRef blue = QVBookshelfImageGeneratorTest_solid(Qt::blue, 8, 8)->CGImage();
  const QString path = out + QStringLiteral("/picture.png");
  EXPECT_FALSE(QVBookshelfImageGenerator::writeCgImageRef(nullptr, path, kUTTypePNG));
  ASSERT_TRUE(QVBookshelfImageGenerator::writeCgImageRef(red, path, kUTTypePNG));
  ASSERT_TRUE(QVBookshelfImageGenerator::writeCgImageRef(blue, path, kUTTypePNG));
  EXPECT_EQ(QImage(path).pixelColor(2, 2), QColor(Qt::blue));
  EXPECT_EQ(files(), QStringList{"picture.png"}); // no temporary file left behind

  const QString directory = out + QStringLiteral("/taken.jpg");
  QDir().mkpath(directory);
  EXPECT_FALSE(QVBookshelfImageGenerator::writeCgImageRef(red, directory, kUTTypeJPEG));
  EXPECT_TRUE(QFileInfo(directory).isDir());

  auto empty = _QVBookshelfImageGeneratorWriteOperation::operationWithPathTypeImage(out + "/none.jpg", kUTTypeJPEG, nullptr);
  empty->main();
  EXPECT_FALSE(QFile::exists(out + "/none.jpg"));
  auto write = _QVBookshelfImageGeneratorWriteOperation::operationWithPathTypeImage(out + "/one.jpg", kUTTypeJPEG, red);
  write->main();
  EXPECT_TRUE(QFile::exists(out + "/one.jpg"));
  EXPECT_FALSE(write->image()); // dropped once written
}

// A memory warning drops the pictures only when no write is pending.
TEST_F(QVBookshelfImageGeneratorTest, MemoryWarningKeepsPicturesWhileWritesArePending) {
  QVTopShelf::writeQueue()->setSuspended(true);
  auto g = generator(false);
  g->createWithSize({320, 480}, false, true, 1);
  ASSERT_TRUE(g->portraitTopShelfImage()); // rendered; its writes wait on the queue
  ASSERT_GT(QVTopShelf::writeQueue()->operationCount(), 0u);
  const auto kept = g->portraitTopShelfImage();
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(g->portraitTopShelfImage(), kept);

  QVTopShelf::writeQueue()->setSuspended(false);
  QVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished();
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  const auto reread = g->portraitTopShelfImage(); // read back from the files
  ASSERT_TRUE(reread);
  EXPECT_NE(reread, kept);
}

TEST_F(QVBookshelfImageGeneratorTest, UpgradeTaskRendersBothOrientationsIntoTheCaches) {
  QVBookshelfImageGeneratorUpgradeTask task;
  task.startTask();
  EXPECT_FALSE(task.imageProducer()); // released at the end
  const QString caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0);
  const QStringList written = QDir(caches).entryList({"topShelf-v0-iphone*"}, QDir::Files);
  EXPECT_TRUE(written.contains("topShelf-v0-iphone@2x.jpg") || written.contains("topShelf-v0-iphone.jpg"))
      << written.join(',').toStdString();
  EXPECT_TRUE(written.filter("-landscape").size() >= 1) << written.join(',').toStdString();
}

// Banners: nil without picture or text; one per text, picture and side; rendered again after a
// clear; other threads wait for the generator's queue.
TEST_F(QVBookshelfImageGeneratorTest, BannersAreKeptPerTextPictureAndSide) {
  QVBannerImageGenerator banners;
  EXPECT_FALSE(QVBannerImageGenerator::bannerWithBackgroundImage(nullptr, "New"));
  EXPECT_FALSE(banners.bannerWithBackgroundName("badge_red", QString()));
  EXPECT_FALSE(banners.bannerWithBackgroundName("no such picture", "New"));
  EXPECT_EQ(banners.renderCount(), 0);

  const auto left = banners.bannerWithBackgroundName("badge_red", "New");
  ASSERT_TRUE(left);
  EXPECT_EQ(banners.bannerWithBackgroundName("badge_red", "New"), left);
  const auto right = banners.bannerWithBackgroundName("badge_red", "New", 1);
  ASSERT_TRUE(right);
  EXPECT_NE(right, left);
  EXPECT_EQ(banners.renderCount(), 2);
  EXPECT_TRUE(QVBannerImageGenerator::bannerWithBackgroundImage(
      left, "A text far too long for any corner ribbon at all, even at the smallest size"));

  banners.clearCache();
  EXPECT_NE(banners.bannerWithBackgroundName("badge_red", "New"), left);
  EXPECT_EQ(banners.renderCount(), 3);

  // From another thread.
  std::atomic<bool> done{false};
  std::thread([&] {
    done = banners.bannerWithBackgroundName("badge_red", "Off main", 1) != nullptr;
  }).join();
  EXPECT_TRUE(done);

  QVCollectionChangeParameters parameters;
  EXPECT_FALSE(parameters.imageView());
  parameters.setImage(left);
  const auto view = parameters.imageView();
  ASSERT_TRUE(view);
  EXPECT_EQ(parameters.imageView(), view);
  parameters.setIndexPath(NSIndexPath::indexPathForRow(2, 0));
  EXPECT_TRUE(parameters.description().contains("_indexPath:[{length = 2, path = 0 - 2}]"))
      << parameters.description().toStdString();
}

} // namespace
