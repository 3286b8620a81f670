#include "../QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UISearchBar.h"

#include <gtest/gtest.h>

using namespace lumora::test;

namespace {

class RecordingSearchDelegate : public UISearchBarDelegate {
public:
  QStringList log;
  bool begins = true;
  QString refused; // replacement texts should-change refuses

  bool searchBarShouldBeginEditing(const UISearchBarPtr &) override {
    log << QStringLiteral("shouldBegin");
    return begins;
  }
  void searchBarTextDidBeginEditing(const UISearchBarPtr &) override { log << QStringLiteral("didBegin"); }
  bool searchBarShouldEndEditing(const UISearchBarPtr &) override {
    log << QStringLiteral("shouldEnd");
    return true;
  }
  void searchBarTextDidEndEditing(const UISearchBarPtr &) override { log << QStringLiteral("didEnd"); }
  void textDidChange(const UISearchBarPtr &, const QString &text) override { log << "text '" + text + "'"; }
  bool shouldChangeTextInRangeReplacementText(const UISearchBarPtr &, NSRange range, const QString &text) override {
    log << QStringLiteral("change %1,%2 '%3'").arg(range.location).arg(range.length).arg(text);
    return text.isEmpty() || !refused.contains(text);
  }
  void searchBarSearchButtonClicked(const UISearchBarPtr &bar) override { log << "search " + bar->text(); }
  void searchBarCancelButtonClicked(const UISearchBarPtr &bar) override {
    log << QStringLiteral("cancel");
    bar->resignFirstResponder();
  }
};

class UISearchBarTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    events = UIEventGenerator(window);
    window->makeKeyAndVisible();
    bar->setFrame(CGRectMake(0, 20, 320, 44));
    bar->setPlaceholder(QStringLiteral("Search"));
    bar->setSearchBarStyle(UISearchBarStyleMinimal);
    bar->setDelegate(delegate);
    window->addSubview(bar);
    window->layoutIfNeeded();
  }
  void TearDown() override {
    if (const auto first = UIResponder::currentFirstResponder()) first->resignFirstResponder();
    TouchWindowTest::TearDown();
  }

  UISearchBarPtr bar = std::make_shared<UISearchBar>();
  std::shared_ptr<RecordingSearchDelegate> delegate = std::make_shared<RecordingSearchDelegate>();
  UIEventGenerator events{nullptr}; // on the window once it is made
};

TEST_F(UISearchBarTest, TheInnerFieldsEditingReachesTheBarsDelegate) {
  UIEventGenerator touch(window);
  touch.tapView(bar->searchField());
  ASSERT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(bar->searchField()->returnKeyType(), UIReturnKeySearch);
  touch.typeText(QStringLiteral("ce"));
  touch.backspace();
  touch.pressReturn();
  EXPECT_TRUE(bar->resignFirstResponder());
  EXPECT_EQ(delegate->log,
            (QStringList{"shouldBegin", "didBegin", "change 0,0 'c'", "text 'c'", "change 1,0 'e'", "text 'ce'",
                         "change 1,1 ''", "text 'c'", "change 1,0 '\n'", "search c", "shouldEnd", "didEnd"}));
  EXPECT_EQ(bar->text(), QStringLiteral("c"));
}

TEST_F(UISearchBarTest, RefusedChangesAndARefusedReturn) {
  UIEventGenerator touch(window);
  delegate->begins = false;
  touch.tapView(bar->searchField());
  EXPECT_FALSE(bar->isFirstResponder());
  delegate->begins = true;
  ASSERT_TRUE(bar->becomeFirstResponder());
  // A delegate that ends editing on "\n" and does not let it in: no search click.
  delegate->refused = QStringLiteral("\nx");
  touch.typeText(QStringLiteral("ax"));
  delegate->log.clear();
  touch.pressReturn();
  EXPECT_EQ(delegate->log, QStringList{"change 1,0 '\n'"});
  EXPECT_EQ(bar->text(), QStringLiteral("a"));
  // Code sets call nothing.
  delegate->log.clear();
  bar->setText(QStringLiteral("code"));
  EXPECT_TRUE(delegate->log.isEmpty());
}

TEST_F(UISearchBarTest, TheClearButtonChangesTheTextToEmpty) {
  ASSERT_TRUE(bar->becomeFirstResponder());
  events.typeText(QStringLiteral("ab"));
  const UITextFieldPtr field = bar->searchField();
  window->layoutIfNeeded();
  ASSERT_TRUE(field->isClearButtonVisible());
  const CGRect clear = field->clearButtonRectForBounds(field->bounds());
  delegate->log.clear();
  events.tap(field->convertPointToView(CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)), nullptr));
  EXPECT_EQ(bar->text(), QString());
  EXPECT_EQ(delegate->log, QStringList{"text ''"});
}

TEST_F(UISearchBarTest, TheCancelButtonSlidesInAnimatedAndReportsItsTap) {
  const CGFloat fullWidth = bar->searchField()->frame().size.width;
  ASSERT_TRUE(bar->becomeFirstResponder());
  bar->setShowsCancelButtonAnimated(true, true);
  const UIButtonPtr cancel = bar->cancelButton();
  ASSERT_TRUE(cancel);
  EXPECT_FALSE(cancel->isHidden());
  advance(0.3);
  EXPECT_TRUE(bar->showsCancelButton());
  EXPECT_EQ(cancel->alpha(), 1);
  EXPECT_LT(bar->searchField()->frame().size.width, fullWidth);
  EXPECT_LE(CGRectGetMaxX(bar->searchField()->frame()), cancel->frame().origin.x);
  EXPECT_LE(CGRectGetMaxX(cancel->frame()), 320);

  delegate->log.clear();
  events.tapView(cancel);
  EXPECT_EQ(delegate->log, (QStringList{"cancel", "shouldEnd", "didEnd"}));

  bar->setShowsCancelButtonAnimated(false, true);
  advance(0.3);
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_EQ(bar->searchField()->frame().size.width, fullWidth);
  // Shown again before a hide finished, it stays.
  bar->setShowsCancelButtonAnimated(true, true);
  bar->setShowsCancelButtonAnimated(false, true);
  bar->setShowsCancelButtonAnimated(true, true);
  advance(0.3);
  EXPECT_FALSE(cancel->isHidden());
}

TEST_F(UISearchBarTest, AsTitleViewItFitsTheBarAndStillEdits) {
  auto navigationBar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
  auto item = std::make_shared<UINavigationItem>(QString());
  auto titleBar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 380, 28));
  titleBar->setDelegate(delegate);
  item->setTitleView(titleBar);
  navigationBar->setItems({item});
  window->addSubview(navigationBar);
  window->layoutIfNeeded();
  EXPECT_LE(titleBar->frame().size.width, 320);
  EXPECT_EQ(titleBar->searchField()->frame().size.height, 28);
  delegate->log.clear();
  events.tapView(titleBar->searchField());
  EXPECT_TRUE(titleBar->isFirstResponder());
  EXPECT_EQ(delegate->log, (QStringList{"shouldBegin", "didBegin"}));
}

class UISearchBarPictureTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
  }
};

TEST_F(UISearchBarPictureTest, ASearchBarWithItsCancelButton) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 88));
  window->setBackgroundColor(UIColor::whiteColor());
  auto plain = std::make_shared<UISearchBar>(CGRectMake(0, 0, 375, 44));
  plain->setPlaceholder(QStringLiteral("Search"));
  auto minimal = std::make_shared<UISearchBar>(CGRectMake(0, 44, 375, 44));
  minimal->setSearchBarStyle(UISearchBarStyleMinimal);
  minimal->setText(QStringLiteral("mitosis"));
  minimal->setShowsCancelButton(true);
  window->addSubview(plain);
  window->addSubview(minimal);
  window->layoutIfNeeded();
  const QImage picture =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("search-bar-cancel"), QStringLiteral("text-input")));
}

} // namespace
