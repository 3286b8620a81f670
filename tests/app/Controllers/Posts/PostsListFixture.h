#pragma once
// What the course list tests share: the posts scenario's course on a tablet, a window for the list,
// taps at a view's centre, and a row brought into view by what it shows.

#include "PostsScenarioFixture.h"
#include "PostsThemeIdiom.h"

#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <functional>

namespace lumora::test {

class PostsListTest : public PostsScenarioTest {
protected:
  void SetUp() override {
    PostsScenarioTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
  }
  void TearDown() override {
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    // Made on the way by what a tap reaches; gone before the process ends its queues.
    EDMaterialManager::setSharedInstance(nullptr);
    PostsScenarioTest::TearDown();
  }

  void showInWindow(const UIViewControllerPtr &controller) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
  }
  void tapView(const UIViewPtr &view) {
    window->layoutIfNeeded();
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }
  // The first row `matches`, scrolled to the middle; nil when none does.
  UITableViewCellPtr rowWhere(const UITableViewPtr &table, const std::function<bool(const NSIndexPath &)> &matches) {
    window->layoutIfNeeded();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
        if (!matches(path)) continue;
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
        window->layoutIfNeeded();
        return table->cellForRowAtIndexPath(path);
      }
    return nullptr;
  }

  UIWindowPtr window;
};

} // namespace lumora::test
