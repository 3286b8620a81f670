#include "TouchWindowTest.h"

#include "Themes/QVThemeGray.h"
#include "UIKit/UIEventGenerator.h"
#include "ViewControllers/QVMenuViewController.h"

using namespace lumora::test;

namespace {

// Takes actions by name and counts them.
class Receiver : public UIActionTarget {
public:
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &,
                                       const std::shared_ptr<UIEvent> &) override {
    received.push_back(action);
    return true;
  }
  QStringList received;
};

} // namespace

class QVMenuViewControllerTest : public TouchWindowTest {
protected:
  QVMenuViewControllerPtr showMenu(const std::vector<QVMenuItemPtr> &items) {
    auto menu = QVMenuViewController::make<QVMenuViewController>();
    menu->setTheme(std::make_shared<QVThemeGray>());
    menu->setMenuItems(items);
    menu->view()->setFrame(window->bounds());
    window->addSubview(menu->view());
    window->layoutIfNeeded();
    return menu;
  }
  void tap(const QVMenuViewControllerPtr &menu, std::size_t index) {
    UIEventGenerator(window).tapView(menu->buttons().at(index));
    advance(0.5);
  }
  std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
};

TEST_F(QVMenuViewControllerTest, ButtonsStandInAColumnAndSizeThePopover) {
  int blockRuns = 0;
  const auto menu =
      showMenu({QVMenuItem::menuItemWithTitleTargetAction(QStringLiteral("One"), receiver, QStringLiteral("one:")),
                QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("Two"), [&] { ++blockRuns; }),
                QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("Three"), nullptr)});
  ASSERT_EQ(menu->buttons().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(menu->buttons()[i]->frame(), CGRectMake(8, 8 + 52 * CGFloat(i), 250, 44)) << i;
  EXPECT_EQ(menu->buttons()[1]->titleForState(UIControlStateNormal), QStringLiteral("Two"));
  EXPECT_EQ(menu->buttons()[0]->autoresizingMask(),
            UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  ASSERT_TRUE(menu->buttons()[0]->backgroundImageForState(UIControlStateNormal)) << "styled by the theme";
  EXPECT_EQ(menu->buttons()[0]->backgroundImageForState(UIControlStateNormal)->size(),
            QVThemeGray().buttonBackground()->size());
  EXPECT_EQ(menu->contentSizeForViewInPopover(), CGSizeMake(266, 164));
}

TEST_F(QVMenuViewControllerTest, NoItemsGiveTheBareMargin) {
  const auto menu = showMenu({});
  EXPECT_TRUE(menu->buttons().empty());
  EXPECT_EQ(menu->contentSizeForViewInPopover(), CGSizeMake(8, 8));
}

TEST_F(QVMenuViewControllerTest, TapsRunTheTargetActionOrTheBlock) {
  int blockRuns = 0;
  const auto menu = showMenu({
      QVMenuItem::menuItemWithTitleTargetAction(QStringLiteral("Target"), receiver, QStringLiteral("one:")),
      QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("Block"), [&] { ++blockRuns; }),
      std::make_shared<QVMenuItem>(QStringLiteral("Second"), receiver, QStringLiteral("second:")),
      // A target without an action and no block: a button that does nothing.
      QVMenuItem::menuItemWithTitleTargetAction(QStringLiteral("Idle"), receiver, QString()),
  });
  tap(menu, 0);
  tap(menu, 1);
  tap(menu, 2);
  tap(menu, 3);
  EXPECT_EQ(receiver->received, (QStringList{QStringLiteral("one:"), QStringLiteral("second:")}));
  EXPECT_EQ(blockRuns, 1);
  EXPECT_TRUE(menu->buttons()[3]->allTargets().empty());
}

TEST_F(QVMenuViewControllerTest, ItemsAppearWhenPopulatedAndGoOnAMemoryWarningOffScreen) {
  const auto menu = showMenu({QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("A"), [] {})});
  menu->setMenuItems({QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("A"), [] {}),
                      QVMenuItem::menuItemWithTitleActionBlock(QStringLiteral("B"), [] {})});
  EXPECT_EQ(menu->buttons().size(), 1u) << "not rebuilt by setting items";
  menu->didReceiveMemoryWarning();
  EXPECT_EQ(menu->buttons().size(), 1u) << "on screen nothing goes";
  menu->populateButtons();
  menu->refreshButtons();
  EXPECT_EQ(menu->buttons().size(), 2u);
  EXPECT_EQ(menu->contentSizeForViewInPopover(), CGSizeMake(266, 112));
  menu->view()->removeFromSuperview();
  menu->didReceiveMemoryWarning();
  EXPECT_TRUE(menu->buttons().empty());
  EXPECT_TRUE(menu->view()->subviews().empty());
}
