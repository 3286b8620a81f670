#include "LumoraTest.h"
#include "UIResponderTestViews.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class UIMenuControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
    window->addSubview(field);
    menu->setMenuItems(
        {UIMenuItem::initWithTitleAction(QStringLiteral("B"), QStringLiteral("boldText:")),
         UIMenuItem::initWithTitleAction(QStringLiteral("Highlight"), QStringLiteral("highlightSelectedText:"))});
    menu->setTargetRectInView(CGRectMake(20, 20, 60, 20), field);
  }
  void TearDown() override {
    menu->reset();
    (void)window->endEditing(true);
    advance(1);
    UIKeyboard::reset();
    LumoraTest::TearDown();
  }
  std::shared_ptr<UIMenuController> menu = UIMenuController::sharedMenuController();
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<FakeField> field = std::make_shared<FakeField>(CGRectMake(0, 200, 375, 200));
};

struct MenuCase {
  const char *name;
  QStringList accepted;
  QStringList shown;
};

class UIMenuControllerItemsTest : public UIMenuControllerTest, public ::testing::WithParamInterface<MenuCase> {};

// Standard commands first, then the custom items, each only when the first responder can do it.
TEST_P(UIMenuControllerItemsTest, ShowsWhatTheFirstResponderCanPerform) {
  const MenuCase c = GetParam();
  field->actions = QSet<QString>(c.accepted.begin(), c.accepted.end());
  ASSERT_TRUE(field->becomeFirstResponder());
  menu->setMenuVisibleAnimated(true, true);
  EXPECT_EQ(menu->isMenuVisible(), !c.shown.isEmpty());
  EXPECT_EQ(menu->visibleActions(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIMenuControllerItemsTest,
    ::testing::Values(
        MenuCase{"nothingSelected", {"paste:", "selectAll:", "select:"}, {"select:", "selectAll:", "paste:"}},
        MenuCase{"aSelection",
                 {"copy:", "cut:", "paste:", "boldText:", "highlightSelectedText:"},
                 {"cut:", "copy:", "paste:", "boldText:", "highlightSelectedText:"}},
        MenuCase{"onlyCustom", {"highlightSelectedText:", "unknown:"}, {"highlightSelectedText:"}},
        MenuCase{"nothing", {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIMenuControllerTest, TappingAnEntrySendsItsActionToTheFirstResponder) {
  field->actions = {QStringLiteral("copy:"), QStringLiteral("boldText:")};
  menu->setMenuVisible(true);
  EXPECT_FALSE(menu->isMenuVisible()) << "nobody to act on";
  ASSERT_TRUE(field->becomeFirstResponder());
  menu->setMenuVisible(true);
  ASSERT_TRUE(menu->isMenuVisible());
  EXPECT_EQ(menu->visibleTitles(), (QStringList{"Copy", "B"}));
  // Above the target, the arrow's tip at the target's top (220 in the window).
  const CGRect frame = menu->menuFrame();
  EXPECT_EQ(CGRectGetMaxY(frame), 220);
  EXPECT_NEAR(CGRectGetMinX(frame), std::max(10.0, 50 - frame.size.width / 2), 1) << "centred, within the margin";

  // The second entry, tapped on screen.
  UIEventGenerator(window).tap({CGRectGetMaxX(frame) - 4, CGRectGetMidY(frame)});
  EXPECT_EQ(field->performed, QStringList{"boldText:"});
  EXPECT_FALSE(menu->isMenuVisible());

  // The responder changes its mind: update redraws, and an empty menu closes.
  menu->setMenuVisible(true);
  field->actions = {QStringLiteral("copy:")};
  menu->update();
  EXPECT_EQ(menu->visibleActions(), QStringList{"copy:"});
  field->actions.clear();
  menu->update();
  EXPECT_FALSE(menu->isMenuVisible());
}

// Without room above the target the menu opens below it.
TEST_F(UIMenuControllerTest, OpensBelowATargetAtTheTop) {
  field->actions = {QStringLiteral("paste:")};
  ASSERT_TRUE(field->becomeFirstResponder());
  menu->setTargetRectInView(CGRectMake(0, -200, 100, 20), field);
  menu->setMenuVisible(true);
  EXPECT_EQ(menu->menuFrame().origin.y, 20) << "the arrow's tip at the target's bottom";
  menu->setMenuVisible(false);
  EXPECT_FALSE(menu->isMenuVisible());
}

// The menu keeps a margin from the window's sides and points at the target with an arrow, under
// the bar above a target and over it below one.
TEST_F(UIMenuControllerTest, KeepsAMarginFromTheSidesAndPointsAtTheTarget) {
  field->actions = {QStringLiteral("copy:"), QStringLiteral("paste:")};
  ASSERT_TRUE(field->becomeFirstResponder());
  struct Case {
    CGRect target; // in the field, which starts at 200 in the window
    bool below;
  } cases[] = {
      {CGRectMake(30, 20, 20, 20), false}, {CGRectMake(325, 20, 20, 20), false}, {CGRectMake(30, -200, 20, 20), true}};
  for (const Case &c : cases) {
    menu->setTargetRectInView(c.target, field);
    menu->setMenuVisible(true);
    ASSERT_TRUE(menu->isMenuVisible());
    const CGRect frame = menu->menuFrame();
    EXPECT_GE(CGRectGetMinX(frame), 10) << c.target.origin.x;
    EXPECT_LE(CGRectGetMaxX(frame), 375 - 10) << c.target.origin.x;
    const CGRect target = field->convertRectToView(c.target, window);
    EXPECT_EQ(c.below ? CGRectGetMinY(frame) : CGRectGetMaxY(frame),
              c.below ? CGRectGetMaxY(target) : CGRectGetMinY(target));
    const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
    // Near the tip, over the target's middle, the arrow; beside it at the same height, nothing.
    const int tipY = int(c.below ? CGRectGetMinY(frame) + 3 : CGRectGetMaxY(frame) - 3);
    const int middle = int(CGRectGetMidX(target));
    const int beside = middle < 187 ? middle + 20 : middle - 20;
    EXPECT_GT(image.pixelColor(middle, tipY).alpha(), 200) << c.target.origin.x;
    EXPECT_LT(image.pixelColor(beside, tipY).alpha(), 50) << c.target.origin.x;
    menu->setMenuVisible(false);
  }
}

} // namespace
