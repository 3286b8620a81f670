// A list of a synced course's materials, each row an async image view, flung through while the
// material manager fetches the thumbnails from the fixture's media host: no row ever shows another
// row's thumbnail, and once the list rests every row shows its own.

#include "Shell/Views/EDAsyncImageView.h"

#include "CourseDirectoryFixture.h"
#include "FixtureCourse.h"
#include "MediaFixtureRoutes.h"
#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDMaterial.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

#include <map>

using namespace lumora::test;

namespace {

constexpr int kRows = 60;

QColor colourOfRow(int row) { return QColor::fromHsv((row * 6) % 360, 255, 230); }

bool sameColour(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

class ThumbnailCell : public UITableViewCell {
public:
  explicit ThumbnailCell(const QString &identifier) : UITableViewCell(UITableViewCellStyleDefault, identifier) {
    thumbnail = std::make_shared<EDAsyncImageView>(CGRectMake(10, 0, 60, 60));
  }
  EDAsyncImageViewPtr thumbnail;
  int row = -1;
};

// The list's rows; every picture a row's image view takes is checked against the row it shows.
class ThumbnailList : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return NSInteger(ids.size()); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = std::dynamic_pointer_cast<ThumbnailCell>(table->dequeueReusableCellWithIdentifier(QStringLiteral("t")));
    if (!cell) {
      cell = std::make_shared<ThumbnailCell>(QStringLiteral("t"));
      cell->contentView()->addSubview(cell->thumbnail);
      cell->thumbnail->setImageCache(cache);
      ThumbnailCell *raw = cell.get();
      cell->thumbnail->setImageObserver([this, raw] { check(*raw); });
    }
    cell->row = int(path.row());
    cell->thumbnail->setMaterialIDUrlPlaceholderImage(ids[size_t(path.row())], {}, placeholder);
    return cell;
  }
  void check(ThumbnailCell &cell) {
    const UIImagePtr image = cell.thumbnail->image();
    if (!image || image == placeholder) return;
    ++shown;
    const QImage pixels = image->uprightImage();
    const QColor centre = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    const auto it = std::find_if(ids.begin(), ids.end(),
                                 [&](const auto &id) { return NSManagedObjectIDEqual(id, cell.thumbnail->materialID()); });
    const int row = int(it - ids.begin());
    if (row != cell.row || !sameColour(centre, colourOfRow(row))) ++wrong;
  }

  std::vector<NSManagedObjectIDPtr> ids;
  QVImageCachePtr cache;
  UIImagePtr placeholder;
  int shown = 0, wrong = 0;
};

} // namespace

class MaterialThumbnailFlingTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addCourseDirectoryRoutes(*server);
    media = std::make_shared<MediaFixture>();
    addMediaRoutes(*server, media);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    manager = std::make_shared<EDMaterialManager>();
    EDMaterialManager::setSharedInstance(manager);
    cache = QVImageCache::initWithIdentifier(QStringLiteral("fling"), dataDir(), 1 << 22);
    manager->setImageCache(cache);
  }
  void TearDown() override {
    releaseSlowThumbnails();
    EXPECT_TRUE(runUntil([&] { return manager->outstandingImageFetchRequests().isEmpty(); }, 0));
    drainQueue(*library->syncQueue());
    platform::resetTouches();
    manager->setImageCache(nullptr);
    cache.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    manager.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  // A course of `kRows` materials, each with a thumbnail of its own colour on the media host;
  // every fifth one is slow until the test lets it go on.
  void offerCourse() {
    auto course = server->scenario().course(QStringLiteral("c1"));
    for (int i = 0; i < kRows; ++i) {
      const QString name = QStringLiteral("thumb-%1.png").arg(i);
      MediaFixtureFile file;
      file.content = solidPNG(120, 120, colourOfRow(i));
      file.contentType = "image/png";
      if (i % 5 == 0) file.holdAt = 16;
      media->setFile(name, file);
      course.putRecord(CourseList::Materials, {{"externalId", QStringLiteral("m%1").arg(i)},
                                               {"name", QStringLiteral("Material %1").arg(i)},
                                               {"materialOrigin", "upload"},
                                               {"mediaType", "doc"},
                                               {"referenceLocation", "https://uploads.other.test/m.pdf"},
                                               {"fileName", "m.pdf"},
                                               {"thumbnailUrl", mediaFixtureURL(name)},
                                               {"rank", i}});
    }
  }
  // The slow thumbnails come whole from now on, and the held answers go on.
  void releaseSlowThumbnails() {
    for (int i = 0; i < kRows; i += 5) {
      const QString name = QStringLiteral("thumb-%1.png").arg(i);
      MediaFixtureFile file = media->file(name);
      file.holdAt = -1;
      media->setFile(name, file);
    }
    server->releaseHeldBodies();
  }
  void sync(const EDEnhancedCourseSyncPtr &operation) {
    library->syncQueue()->addOperation(operation);
    ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    processEvents();
  }

  std::shared_ptr<MediaFixture> media;
  std::shared_ptr<EDCourseLibrary> library;
  std::shared_ptr<EDMaterialManager> manager;
  QVImageCachePtr cache;
};

TEST_F(MaterialThumbnailFlingTest, AFastFlingNeverShowsAnotherRowsThumbnail) {
  offerCourse();
  sync(std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(QStringLiteral("c1")))));
  sync(std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1")));
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true)});
  NSErrorPtr error;
  const auto materials = library->libraryMoc()->executeFetchRequestOf<EDMaterial>(request, &error);
  ASSERT_EQ(materials.size(), size_t(kRows));

  auto list = std::make_shared<ThumbnailList>();
  for (const auto &material : materials)
    list->ids.push_back(material->objectID());
  list->cache = cache;
  QImage grey(4, 4, QImage::Format_ARGB32);
  grey.fill(Qt::gray);
  list->placeholder = UIImage::imageWithCGImage(std::make_shared<CGImage>(grey));

  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto table = std::make_shared<UITableView>(window->bounds());
  table->setRowHeight(60);
  table->setDataSource(list);
  window->addSubview(table);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();

  // Answers that arrive for a material no row shows any more: the race the views must lose.
  int late = 0;
  const auto center = NSNotificationCenter::defaultCenter();
  const auto token = center->addObserverForName(
      kEDMaterialManagerMaterialDisplayChangedNotification, {}, NSNotificationDelivery(), [&](const NSNotification &n) {
        for (const auto &cell : table->visibleCells())
          if (n.object() == NSNotificationObject(EDMaterialManager::imageKeyForMaterialObjectID(
                                std::static_pointer_cast<ThumbnailCell>(cell)->thumbnail->materialID())))
            return;
        ++late;
      });

  // Flings down the list and back while the first answers come in, with the slow ones held.
  UIEventGenerator touches(window);
  for (int fling = 0; fling < 3; ++fling) {
    touches.swipe(CGPointMake(160, 420), CGPointMake(160, 60));
    for (int frame = 0; frame < 20; ++frame) {
      advance(1.0 / 60);
      for (int wait = 0; wait < 3; ++wait)
        waitForOtherThreads();
    }
  }
  touches.swipe(CGPointMake(160, 60), CGPointMake(160, 420));
  for (int frame = 0; frame < 10; ++frame) {
    advance(1.0 / 60);
    waitForOtherThreads();
  }
  releaseSlowThumbnails();
  // At rest: every visible row ends with its own thumbnail.
  for (int frame = 0; frame < 600 && table->isDecelerating(); ++frame)
    advance(1.0 / 60);
  ASSERT_FALSE(table->isDecelerating());
  const auto settled = [&] {
    for (const auto &cell : table->visibleCells()) {
      const auto row = std::static_pointer_cast<ThumbnailCell>(cell);
      if (row->thumbnail->image() == list->placeholder) return false;
    }
    return true;
  };
  const bool rested = runUntil(settled, 0);
  if (!rested) {
    for (const auto &cell : table->visibleCells()) {
      const auto row = std::static_pointer_cast<ThumbnailCell>(cell);
      if (row->thumbnail->image() == list->placeholder) ADD_FAILURE() << "row " << row->row << " shows its placeholder";
    }
    ADD_FAILURE() << manager->outstandingImageFetchRequests().size() << " outstanding, " << server->requests().size()
                  << " requests, " << list->shown << " shown";
  }
  ASSERT_TRUE(rested);
  center->removeObserver(token);
  EXPECT_GE(list->shown, int(table->visibleCells().size()));
  EXPECT_GT(late, 0);
  EXPECT_EQ(list->wrong, 0);
  for (const auto &cell : table->visibleCells()) {
    const auto row = std::static_pointer_cast<ThumbnailCell>(cell);
    list->check(*row);
  }
  EXPECT_EQ(list->wrong, 0);
}
