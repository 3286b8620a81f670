#include "../QuartzCore/GoldenImage.h"
#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"

#include "Foundation/NSThread.h"
#include "QuartzCore/CACompositor.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {
class StoreProductViewControllerTest_Delegate : public SKStoreProductViewControllerDelegate {
public:
  void productViewControllerDidFinish(const SKStoreProductViewControllerPtr &controller) override {
    finished.push_back(controller);
  }
  std::vector<SKStoreProductViewControllerPtr> finished;
};
// The item's store page inside the sheet.
KUStorePageViewControllerPtr StoreProductViewControllerTest_itemPage(const SKStoreProductViewControllerPtr &sheet) {
  for (const auto &child : sheet->childViewControllers())
    if (auto page = std::dynamic_pointer_cast<KUStorePageViewController>(child)) return page;
  return nullptr;
}
} // namespace

class StoreProductViewControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addStorePageRoutes(*server);
    StoreFixtureItem item;
    item.id = 5;
    item.kind = QStringLiteral("course");
    item.name = QStringLiteral("Introduction to Optics");
    item.version = QStringLiteral("2.1");
    item.record = {{QStringLiteral("artistName"), QStringLiteral("Lumora University")}};
    server->scenario().catalogue()->addItem(item);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    platform::resetTouches();
    StoreTest::TearDown();
  }
  // The sheet presented over a root in a window of the device's screen, loaded with `parameters`.
  SKStoreProductViewControllerPtr present(const QVariantMap &parameters, std::vector<std::pair<bool, NSErrorPtr>> &done) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto sheet = std::make_shared<SKStoreProductViewController>();
    sheet->setDelegate(delegate);
    sheet->loadProductWithParameters(parameters, [&done](bool result, const NSErrorPtr &error) {
      EXPECT_TRUE(NSThread::isMainThread());
      done.emplace_back(result, error);
    });
    root->presentViewControllerAnimatedCompletion(sheet, false);
    EXPECT_TRUE(runUntil([&] { return !done.empty(); }, 0.1));
    if (StoreProductViewControllerTest_itemPage(sheet)) {
      EXPECT_TRUE(runUntil([&] { return StoreProductViewControllerTest_itemPage(sheet)->state() != KUStorePageViewController::State::Loading; }, 0.1));
    }
    advance(1);
    window->layoutIfNeeded();
    return sheet;
  }

  UIWindowPtr window;
  UIViewControllerPtr root;
  std::shared_ptr<StoreProductViewControllerTest_Delegate> delegate = std::make_shared<StoreProductViewControllerTest_Delegate>();
};

// A catalogue item: the lookup's title and the item's store page, full screen on a phone and a
// form sheet on a tablet; Done asks the delegate.
TEST_F(StoreProductViewControllerTest, ACatalogueItemShowsItsTitleAndStorePage) {
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    useDevice(QString::fromLatin1(device));
    std::vector<std::pair<bool, NSErrorPtr>> done;
    const auto sheet = present({{SKStoreProductParameterITunesItemIdentifier, QStringLiteral("5")}}, done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].first);
    EXPECT_FALSE(done[0].second);
    EXPECT_EQ(sheet->modalPresentationStyle(), QLatin1String(device) == QLatin1String("tablet")
                                                   ? UIModalPresentationFormSheet
                                                   : UIModalPresentationFullScreen);
    EXPECT_EQ(sheet->shownTitle(), QStringLiteral("Introduction to Optics"));
    ASSERT_TRUE(StoreProductViewControllerTest_itemPage(sheet));
    EXPECT_EQ(StoreProductViewControllerTest_itemPage(sheet)->state(), KUStorePageViewController::State::Shown);
    EXPECT_EQ(StoreProductViewControllerTest_itemPage(sheet)->URLRequestProperties()->URL().absoluteString(),
              QStringLiteral("https://store.lumora.test/store/items/5.html"));
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QStringLiteral("product-sheet-") + QLatin1String(device), QStringLiteral("store")));
    UIEventGenerator(window).tapView(sheet->doneButton());
    advance(0.5);
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0], sheet);
    delegate->finished.clear();
    root->dismissViewControllerAnimatedCompletion(false);
    advance(1);
  }
}

// An item the store does not have: NO with an error, and the sheet's error state.
TEST_F(StoreProductViewControllerTest, AnUnknownItemAnswersNoWithTheErrorShown) {
  std::vector<std::pair<bool, NSErrorPtr>> done;
  const auto sheet = present({{SKStoreProductParameterITunesItemIdentifier, QStringLiteral("999")}}, done);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].first);
  ASSERT_TRUE(done[0].second);
  EXPECT_EQ(sheet->shownTitle(), QStringLiteral("Cannot Connect to Store"));
  EXPECT_FALSE(sheet->shownError().isEmpty());
  EXPECT_FALSE(StoreProductViewControllerTest_itemPage(sheet));
}
