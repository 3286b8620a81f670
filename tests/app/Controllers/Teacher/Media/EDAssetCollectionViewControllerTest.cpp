// The course cover picker: the teacher's image materials as 79-point thumbnails, shown whole; the
// empty state; a tap tells the delegate the item and its index; a cell reused for another item
// shows no picture of the one before.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "LoopbackHTTPServer.h"
#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Media/EDAssetCollectionViewController.h"
#include "Network/LMRImageUtils.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

using namespace lumora::test;

namespace {

class EDAssetCollectionViewControllerTest_Picked : public EDAssetCollectionViewControllerDelegate {
public:
  void assetPicked(const EDAssetCollectionViewItemPtr &item, int dataIndex) override {
    picked.emplace_back(item, dataIndex);
  }
  std::vector<std::pair<EDAssetCollectionViewItemPtr, int>> picked;
};

class EDAssetCollectionViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    LMRImageUtils::setSharedInstance(nullptr);
    server.on("GET", QStringLiteral("/wide.png"),
              HTTPScriptedResponse::text(200, solidPNG(160, 80, QColor(200, 60, 40))).withHeader("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/tall.png"),
              HTTPScriptedResponse::text(200, solidPNG(40, 80, QColor(40, 90, 200))).withHeader("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/missing.png"), HTTPScriptedResponse::text(404, "gone"));
  }
  void TearDown() override {
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    advance(1);
    if (window) window->setRootViewController(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    TouchWindowTest::TearDown();
  }
  EDAssetCollectionViewItemPtr material(const char *thumbnail) {
    auto m = std::make_shared<LMRMaterial>();
    m->setThumbnailUrl(server.urlString(QString::fromLatin1(thumbnail)));
    m->setDownloadUrl(server.urlString(QStringLiteral("/full.png")));
    return EDAssetCollectionViewItem::itemForMaterial(m);
  }
  std::shared_ptr<EDAssetCollectionViewController> show(const std::vector<EDAssetCollectionViewItemPtr> &data) {
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 400));
    auto grid = std::make_shared<EDAssetCollectionViewController>(EDAssetCollectionViewController::flowLayout());
    grid->setData(data);
    grid->setTitle(QStringLiteral("Cover"));
    window->setRootViewController(std::make_shared<UINavigationController>(grid));
    window->makeKeyAndVisible();
    advance(1);
    window->layoutIfNeeded();
    return grid;
  }
  // Until every thumbnail asked for has come and been applied.
  void settle() {
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    advance(1);
    window->layoutIfNeeded();
  }

  LaunchedScreens screens;
  LoopbackHTTPServer server;
};

} // namespace

TEST_F(EDAssetCollectionViewControllerTest, EmptyStateAndTaps) {
  auto grid = show({});
  EXPECT_FALSE(grid->emptyLabel()->isHidden());
  EXPECT_EQ(grid->emptyLabel()->text(), "You have no suitable teacher materials that can be used as a course cover.");
  settle();

  const auto items = std::vector<EDAssetCollectionViewItemPtr>{material("/wide.png"), material("/tall.png"),
                                                                material("/missing.png")};
  grid = show(items);
  EXPECT_TRUE(grid->emptyLabel()->isHidden());
  const NSIndexPath second = NSIndexPath::indexPathForItemInSection(1, 0);
  UIEventGenerator(window).tapView(grid->collectionView()->cellForItemAtIndexPath(second));
  advance(1);
  auto picked = std::make_shared<EDAssetCollectionViewControllerTest_Picked>();
  grid->setDelegate(picked);
  UIEventGenerator(window).tapView(grid->collectionView()->cellForItemAtIndexPath(second));
  advance(1);
  ASSERT_EQ(picked->picked.size(), 1u);
  EXPECT_EQ(picked->picked[0].first, items[1]);
  EXPECT_EQ(picked->picked[0].second, 1);
  settle();
}

// Thumbnails fit whole in the 79-point squares; one that cannot be loaded leaves its cell empty;
// a cell reused for another item drops the late picture of the one before.
TEST_F(EDAssetCollectionViewControllerTest, ThumbnailsFitAndStayWithTheirItem) {
  const auto grid = show({material("/wide.png"), material("/tall.png"), material("/missing.png")});
  settle();
  auto cellAt = [&](int index) {
    return std::static_pointer_cast<EDAssetCollectionViewCell>(
        grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(index, 0)));
  };
  ASSERT_TRUE(cellAt(0) && cellAt(1) && cellAt(2));
  EXPECT_EQ(cellAt(0)->bounds().size, CGSizeMake(79, 79));
  EXPECT_TRUE(cellAt(0)->imageView()->image());
  EXPECT_TRUE(cellAt(1)->imageView()->image());
  EXPECT_FALSE(cellAt(2)->imageView()->image()) << "404";
  EXPECT_EQ(cellAt(0)->imageView()->contentMode(), UIViewContentModeScaleAspectFit);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("cover-grid"), QStringLiteral("teacher")));

  const auto cell = cellAt(0);
  cell->prepareForReuse();
  EXPECT_EQ(cell->assetId(), -1);
  EXPECT_FALSE(cell->imageView()->image());
  cell->setAssetId(2);
  grid->collectionView()->reloadData();
  window->layoutIfNeeded();
  settle();
  for (int index = 0; index < 3; ++index) EXPECT_EQ(cellAt(index)->assetId(), index);
}
