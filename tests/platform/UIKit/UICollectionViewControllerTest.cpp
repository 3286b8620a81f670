#include "LumoraTest.h"

#include "UIKit/UICollectionViewController.h"
#include "UIKit/UIScreen.h"

using namespace lumora::test;

namespace {

class Grid : public UICollectionViewController {
public:
  using UICollectionViewController::UICollectionViewController;
  void viewDidLoad() override {
    collectionView()->registerClassForCellWithReuseIdentifier<UICollectionViewCell>(QStringLiteral("cell"));
  }
  NSInteger numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) override { return 12; }
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &view, const NSIndexPath &p) override {
    return view->dequeueReusableCellWithReuseIdentifierForIndexPath(QStringLiteral("cell"), p);
  }
};

class UICollectionViewControllerTest : public LumoraTest {};

TEST_F(UICollectionViewControllerTest, TheViewIsACollectionViewWithTheLayoutAskingTheController) {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize({100, 100});
  auto controller = std::make_shared<Grid>(layout);
  EXPECT_EQ(controller->collectionViewLayout(), layout);
  const UICollectionViewPtr view = controller->collectionView();
  ASSERT_TRUE(view);
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(view->collectionViewLayout(), layout);
  EXPECT_EQ(view->dataSource(), controller);
  EXPECT_EQ(view->delegate(), controller);
  EXPECT_EQ(view->UIView::frame(), UIScreen::mainScreen()->bounds());
  view->layoutIfNeeded();
  EXPECT_EQ(view->numberOfItemsInSection(0), 12);
  EXPECT_FALSE(view->visibleCells().empty());

  // A collection view given from outside brings its own layout.
  auto other = std::make_shared<UICollectionViewFlowLayout>();
  controller->setCollectionView(std::make_shared<UICollectionView>(CGRectMake(0, 0, 300, 300), other));
  EXPECT_EQ(controller->collectionViewLayout(), other);
  EXPECT_EQ(controller->collectionView()->dataSource(), controller);
}

} // namespace
