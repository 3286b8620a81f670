#include "LumoraTest.h"
#include "TouchWindowTest.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITabBar.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UITabBarTest : public TouchWindowTest {};

struct Delegate : UITabBarDelegate {
  bool shouldSelectItem(const UITabBarPtr &, const UITabBarItemPtr &item) override { return item->title() != refused; }
  void didSelectItem(const UITabBarPtr &bar, const UITabBarItemPtr &item) override {
    log << item->title();
    EXPECT_EQ(bar->selectedItem(), item); // already selected when told
  }
  QStringList log;
  QString refused;
};

std::vector<UITabBarItemPtr> fiveItems() {
  std::vector<UITabBarItemPtr> items;
  for (const char *title : {"Courses", "Notes", "Posts", "Search", "More"})
    items.push_back(std::make_shared<UITabBarItem>(QString::fromLatin1(title), nullptr, NSInteger(items.size())));
  return items;
}

TEST_F(UITabBarTest, FiveItemsShareThePhoneWidth) {
  auto bar = std::make_shared<UITabBar>();
  EXPECT_EQ(bar->sizeThatFits({320, 0}).height, 49);
  bar->setFrame(CGRectMake(0, 431, 320, 49));
  bar->setItems(fiveItems());
  bar->layoutIfNeeded();
  ASSERT_EQ(bar->itemViews().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(bar->itemViews()[i]->frame(), CGRectMake(64.0 * i, 0, 64, 49));
}

// Phones spread their buttons over the bar whatever its width; tablets centre buttons of at most
// 110 points.
TEST_F(UITabBarTest, PhonesSpreadTheButtonsAndTabletsCentreThem) {
  struct Case {
    const char *device;
    CGFloat width;
    std::size_t items;
    CGRect first, last;
  } cases[] = {
      {"phone", 320, 2, CGRectMake(0, 0, 160, 49), CGRectMake(160, 0, 160, 49)},
      {"phone", 568, 3, CGRectMake(0, 0, 189, 49), CGRectMake(379, 0, 189, 49)},
      {"tablet", 768, 5, CGRectMake(109, 0, 110, 49), CGRectMake(549, 0, 110, 49)},
      {"tablet", 320, 5, CGRectMake(0, 0, 64, 49), CGRectMake(256, 0, 64, 49)},
  };
  for (const Case &c : cases) {
    useDevice(QString::fromLatin1(c.device));
    auto bar = std::make_shared<UITabBar>(CGRectMake(0, 0, c.width, 49));
    auto items = fiveItems();
    items.resize(c.items);
    bar->setItems(items);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->itemViews().front()->frame(), c.first) << c.device << " " << c.width;
    EXPECT_EQ(bar->itemViews().back()->frame(), c.last) << c.device << " " << c.width;
  }
}

TEST_F(UITabBarTest, TheDelegateHearsOfTapsOnly) {
  auto delegate = std::make_shared<Delegate>();
  auto bar = std::make_shared<UITabBar>(CGRectMake(0, 431, 320, 49));
  bar->setDelegate(delegate);
  window->addSubview(bar);
  const auto items = fiveItems();
  bar->setItems(items);
  window->layoutIfNeeded();
  bar->layer()->displayIfNeeded();
  bar->setSelectedItem(items[0]); // set by code: not told
  EXPECT_EQ(bar->selectedItem(), items[0]);
  EXPECT_TRUE(bar->layer()->needsDisplay()); // the tabs are drawn in the bar's picture
  bar->layer()->displayIfNeeded();
  items[1]->setTitle(QStringLiteral("Notebook"));
  EXPECT_TRUE(bar->layer()->needsDisplay());
  UIEventGenerator gen(window);
  const auto tap = [&](std::size_t i) {
    gen.tapView(bar->itemViews()[i]);
    UIEventGenerator::wait(1);
  };
  tap(2);
  tap(2); // the selected one again is told again
  items[3]->setEnabled(false);
  tap(3); // disabled: nothing
  delegate->refused = QStringLiteral("More");
  tap(4); // refused: stays
  EXPECT_EQ(delegate->log, QStringList({"Posts", "Posts"}));
  EXPECT_EQ(bar->selectedItem(), items[2]);
  EXPECT_TRUE(std::static_pointer_cast<UIControl>(bar->itemViews()[2])->isSelected());
  EXPECT_FALSE(std::static_pointer_cast<UIControl>(bar->itemViews()[0])->isSelected());
  // An item on no bar selects nothing; a selected item leaving the bar leaves none selected.
  bar->setSelectedItem(std::make_shared<UITabBarItem>());
  EXPECT_EQ(bar->selectedItem(), nullptr);
  bar->setSelectedItem(items[1]);
  bar->setItems({items[0], items[2]});
  EXPECT_EQ(bar->selectedItem(), nullptr);
  EXPECT_EQ(bar->itemViews().size(), 2u);
}

} // namespace
