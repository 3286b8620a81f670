#include "LumoraTest.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UIBarItemTest : public LumoraTest {};

// Records the changes an item announces.
struct Listener {
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  QStringList keys;
  template <class Item> void watch(Item &item) {
    item.addChangeObserver(
        owner, [this](const QString &key, bool animated) { keys << (animated ? key + QStringLiteral("*") : key); });
  }
};

TEST_F(UIBarItemTest, SystemItemsTakeTheirTitleAndStyle) {
  struct Case {
    UIBarButtonSystemItem item;
    const char *title;
    UIBarButtonItemStyle style;
  } cases[] = {
      {UIBarButtonSystemItemDone, "Done", UIBarButtonItemStyleDone},
      {UIBarButtonSystemItemSave, "Save", UIBarButtonItemStyleDone},
      {UIBarButtonSystemItemCancel, "Cancel", UIBarButtonItemStyleBordered},
      {UIBarButtonSystemItemEdit, "Edit", UIBarButtonItemStyleBordered},
      {UIBarButtonSystemItemAdd, "", UIBarButtonItemStyleBordered},
      {UIBarButtonSystemItemTrash, "", UIBarButtonItemStyleBordered},
      {UIBarButtonSystemItemFlexibleSpace, "", UIBarButtonItemStylePlain},
      {UIBarButtonSystemItemFixedSpace, "", UIBarButtonItemStylePlain},
  };
  for (const Case &c : cases) {
    UIBarButtonItem item(c.item, nullptr, QStringLiteral("tap:"));
    EXPECT_EQ(item.title(), QString::fromLatin1(c.title)) << c.item;
    EXPECT_EQ(item.style(), c.style) << c.item;
    EXPECT_EQ(item.systemItem(), c.item);
    EXPECT_EQ(item.isSpace(),
              c.item == UIBarButtonSystemItemFlexibleSpace || c.item == UIBarButtonSystemItemFixedSpace);
  }
  EXPECT_EQ(UIBarButtonItem().systemItem(), -1);
  EXPECT_EQ(UIBarButtonItem::fixedSpaceItemOfWidth(-6)->width(), -6);
}

TEST_F(UIBarItemTest, ChangesAreAnnouncedOnceAndOnlyWhenTheValueChanges) {
  auto item = std::make_shared<UIBarButtonItem>(QStringLiteral("Send"), UIBarButtonItemStylePlain, nullptr,
                                                QStringLiteral("send:"));
  Listener l;
  l.watch(*item);
  item->setTitle(QStringLiteral("Send"));
  item->setTitle(QStringLiteral("Post"));
  item->setEnabled(false);
  item->setEnabled(false);
  item->setWidth(40);
  item->setStyle(UIBarButtonItemStyleDone);
  item->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant()}}, UIControlStateDisabled);
  EXPECT_EQ(l.keys, QStringList({"title", "enabled", "width", "style", "titleTextAttributes"}));

  auto nav = std::make_shared<UINavigationItem>(QStringLiteral("Courses"));
  Listener n;
  n.watch(*nav);
  nav->setRightBarButtonItemAnimated(item, true);
  nav->setRightBarButtonItems({item}); // same list
  nav->setLeftBarButtonItem(nullptr);  // already none
  nav->setHidesBackButtonAnimated(true, true);
  nav->setTitle(QStringLiteral("Notes"));
  EXPECT_EQ(n.keys, QStringList({"rightBarButtonItems*", "hidesBackButton*", "title"}));
  EXPECT_EQ(nav->rightBarButtonItem(), item);

  // An observer whose owner is gone hears nothing and is dropped.
  n.owner.reset();
  nav->setTitle(QStringLiteral("Gone"));
  EXPECT_EQ(n.keys.size(), 3);
}

TEST_F(UIBarItemTest, AnObserverMayRemoveAnotherDuringAChange) {
  UITabBarItem item(QStringLiteral("Home"), nullptr, 3);
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  int heard = 0;
  item.addChangeObserver(first, [&](const QString &, bool) {
    ++heard;
    item.removeChangeObserver(second.get());
  });
  item.addChangeObserver(second, [&](const QString &, bool) { heard += 10; });
  item.setTitle(QStringLiteral("Start"));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(item.tag(), 3);
}

TEST_F(UIBarItemTest, TitleAttributesOfAStateGoOverTheNormalOnes) {
  UIBarButtonItem item;
  item.setTitleTextAttributesForState({{NSFontAttributeName, 1}, {NSForegroundColorAttributeName, 2}},
                                      UIControlStateNormal);
  item.setTitleTextAttributesForState({{NSForegroundColorAttributeName, 3}}, UIControlStateHighlighted);
  const QVariantMap highlighted = item.effectiveTitleTextAttributes(UIControlStateHighlighted);
  EXPECT_EQ(highlighted.value(NSFontAttributeName), 1);
  EXPECT_EQ(highlighted.value(NSForegroundColorAttributeName), 3);
  EXPECT_TRUE(item.titleTextAttributesForState(UIControlStateDisabled).isEmpty());
}

} // namespace
