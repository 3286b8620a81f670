#include "LumoraTest.h"
#include "TouchWindowTest.h"

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/_UIBarButtonItemView.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UINavigationBarTest : public TouchWindowTest {};

UINavigationItemPtr navItem(const QString &title) { return std::make_shared<UINavigationItem>(title); }
UIBarButtonItemPtr titled(const QString &title) {
  return std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStylePlain, nullptr, QStringLiteral("tap:"));
}
QString backTitle(const UINavigationBarPtr &bar) {
  const auto back = std::dynamic_pointer_cast<_UIBarButtonItemView>(bar->backButtonView());
  return back ? back->title() : QStringLiteral("(none)");
}

TEST_F(UINavigationBarTest, BackButtonComesFromTheItemBelow) {
  struct Case {
    const char *name;
    std::function<void(UINavigationItem &below, UINavigationItem &top)> setUp;
    const char *expected;
  } cases[] = {
      {"the title of the item below", [](UINavigationItem &, UINavigationItem &) {}, "Courses"},
      {"its back item's title",
       [](UINavigationItem &below, UINavigationItem &) {
         below.setBackBarButtonItem(
             std::make_shared<UIBarButtonItem>(QStringLiteral("List"), UIBarButtonItemStylePlain, nullptr, QString()));
       },
       "List"},
      {"a title too long for the bar",
       [](UINavigationItem &below, UINavigationItem &) {
         below.setTitle(QStringLiteral("Introduction to Comparative Literature"));
       },
       "Back"},
      {"no title", [](UINavigationItem &below, UINavigationItem &) { below.setTitle(QString()); }, "Back"},
      {"hidden by the top item", [](UINavigationItem &, UINavigationItem &top) { top.setHidesBackButton(true); },
       "(none)"},
      {"replaced by left items",
       [](UINavigationItem &, UINavigationItem &top) { top.setLeftBarButtonItem(titled(QStringLiteral("Close"))); },
       "(none)"},
  };
  for (const Case &c : cases) {
    auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    auto below = navItem(QStringLiteral("Courses")), top = navItem(QStringLiteral("Notes"));
    bar->setItems({below, top});
    c.setUp(*below, *top);
    bar->layoutIfNeeded();
    EXPECT_EQ(backTitle(bar), QString::fromLatin1(c.expected)) << c.name;
  }
}

TEST_F(UINavigationBarTest, PushPopAndTheDelegate) {
  struct Delegate : UINavigationBarDelegate {
    bool shouldPushItem(const UINavigationBarPtr &, const UINavigationItemPtr &item) override {
      log << "push? " + item->title();
      return item->title() != "Refused";
    }
    void didPushItem(const UINavigationBarPtr &, const UINavigationItemPtr &item) override {
      log << "pushed " + item->title();
    }
    bool shouldPopItem(const UINavigationBarPtr &bar, const UINavigationItemPtr &item) override {
      log << "pop? " + item->title();
      // A navigation controller pops its controller here, which pops the bar's item itself.
      if (popsItself) {
        popsItself = false;
        EXPECT_EQ(bar->popNavigationItemAnimated(false), item);
        return true;
      }
      return !veto;
    }
    void didPopItem(const UINavigationBarPtr &, const UINavigationItemPtr &item) override {
      log << "popped " + item->title();
    }
    QStringList log;
    bool veto = false;
    bool popsItself = false;
  };
  auto delegate = std::make_shared<Delegate>();
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
  bar->setDelegate(delegate);
  auto root = navItem(QStringLiteral("Root")), second = navItem(QStringLiteral("Second")),
       third = navItem(QStringLiteral("Third"));
  bar->pushNavigationItemAnimated(root, false);
  bar->pushNavigationItemAnimated(second, false);
  bar->pushNavigationItemAnimated(navItem(QStringLiteral("Refused")), false);
  bar->pushNavigationItemAnimated(second, false); // already there: not asked, not pushed
  bar->pushNavigationItemAnimated(third, false);
  EXPECT_EQ(bar->items(), (std::vector<UINavigationItemPtr>{root, second, third}));
  EXPECT_EQ(bar->topItem(), third);
  EXPECT_EQ(bar->backItem(), second);
  delegate->veto = true;
  EXPECT_EQ(bar->popNavigationItemAnimated(false), nullptr);
  delegate->veto = false;
  delegate->popsItself = true;
  EXPECT_EQ(bar->popNavigationItemAnimated(false), third);
  EXPECT_EQ(bar->items(), (std::vector<UINavigationItemPtr>{root, second}));
  EXPECT_EQ(bar->popNavigationItemAnimated(false), second);
  EXPECT_EQ(bar->popNavigationItemAnimated(false), nullptr); // the last item stays
  EXPECT_EQ(delegate->log, QStringList({"push? Root", "pushed Root", "push? Second", "pushed Second", "push? Refused",
                                        "push? Third", "pushed Third", "pop? Third", "pop? Third", "pop? Third",
                                        "popped Third", "pop? Second", "popped Second"}));
}

TEST_F(UINavigationBarTest, TappingBackAsksTheDelegateAndPops) {
  struct Delegate : UINavigationBarDelegate {
    bool shouldPopItem(const UINavigationBarPtr &, const UINavigationItemPtr &item) override {
      asked.push_back(item);
      return true;
    }
    std::vector<UINavigationItemPtr> asked;
  };
  auto delegate = std::make_shared<Delegate>();
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, 320, 44));
  bar->setDelegate(delegate);
  window->addSubview(bar);
  auto below = navItem(QStringLiteral("Courses")), top = navItem(QStringLiteral("Notes"));
  // The back item's own target and action are not used.
  auto log = std::make_shared<UIActionTarget>();
  below->setBackBarButtonItem(std::make_shared<UIBarButtonItem>(QStringLiteral("All"), UIBarButtonItemStylePlain, log,
                                                                QStringLiteral("never:")));
  bar->setItems({below, top});
  window->layoutIfNeeded();
  const UIViewPtr back = bar->backButtonView();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frame().origin.x, UINavigationBar::kEdgeMargin - _UIBarButtonItemView::kPadding / 2);
  UIEventGenerator(window).tapView(back);
  UIEventGenerator::wait(1);
  EXPECT_EQ(delegate->asked, (std::vector<UINavigationItemPtr>{top}));
  EXPECT_EQ(bar->topItem(), below);
  window->layoutIfNeeded();
  EXPECT_EQ(bar->backButtonView(), nullptr);
}

// A stack with its bar hidden pushes a controller that shows its own item in a bar of its own:
// taps at the items' centres reach their target, the custom view stays in the shown bar; the
// stack's bar, shown again, takes the items back.
TEST_F(UINavigationBarTest, AHiddenBarLeavesASharedItemToTheShownBar) {
  class Log : public UIActionTarget {
  public:
    bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                         const std::shared_ptr<UIEvent> &) override {
      actions << action;
      return true;
    }
    QStringList actions;
  };
  const auto log = std::make_shared<Log>();
  const auto page = std::make_shared<UIViewController>();
  const auto own = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 64));
  page->view()->addSubview(own);
  own->setItems({page->navigationItem()});
  const auto edit =
      std::make_shared<UIBarButtonItem>(QStringLiteral("Edit"), UIBarButtonItemStylePlain, log, QStringLiteral("edit:"));
  const auto badge = std::make_shared<UIView>(CGRectMake(0, 0, 30, 30));
  const auto custom = std::make_shared<UIBarButtonItem>(badge);
  page->navigationItem()->setLeftBarButtonItems({edit});
  page->navigationItem()->setRightBarButtonItems({custom});

  const auto stack = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  stack->setNavigationBarHidden(true);
  window->setRootViewController(stack);
  window->makeKeyAndVisible();
  stack->pushViewControllerAnimated(page, false);
  window->layoutIfNeeded();
  // Items changed while pushed stay with the shown bar too.
  const auto search = std::make_shared<UIBarButtonItem>(QStringLiteral("Find"), UIBarButtonItemStylePlain, log,
                                                        QStringLiteral("search:"));
  page->navigationItem()->setLeftBarButtonItems({edit, search});
  window->layoutIfNeeded();

  EXPECT_EQ(badge->superview(), own);
  for (const auto &item : {edit, search}) {
    const CGRect frame = item->frameInView(own);
    EXPECT_TRUE(CGRectContainsRect(own->bounds(), frame)) << item->title().toStdString();
    const CGRect f = item->frameInView(nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
    UIEventGenerator::wait(1);
  }
  EXPECT_EQ(log->actions, (QStringList{"edit:", "search:"}));

  stack->setNavigationBarHidden(false);
  window->layoutIfNeeded();
  EXPECT_EQ(badge->superview(), stack->navigationBar());
  EXPECT_EQ(edit->frameInView(nullptr).origin.y, stack->navigationBar()->frame().origin.y);
  window->setRootViewController(nullptr);
}

TEST_F(UINavigationBarTest, SidesAndTitleShareTheBar) {
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
  auto top = navItem(QStringLiteral("Notes"));
  auto done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QStringLiteral("done:"));
  auto custom = std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRectMake(0, 0, 30, 30)));
  top->setRightBarButtonItems({done, UIBarButtonItem::fixedSpaceItemOfWidth(10), custom});
  bar->setItems({top});
  bar->layoutIfNeeded();
  // The first right item is rightmost; a fixed space takes its width.
  const CGRect doneFrame = done->view()->frame();
  EXPECT_EQ(CGRectGetMaxX(doneFrame), 320 - UINavigationBar::kEdgeMargin);
  EXPECT_EQ(CGRectGetMaxX(custom->customView()->frame()), doneFrame.origin.x - UINavigationBar::kItemSpacing - 10);
  EXPECT_EQ(custom->customView()->frame().origin.y, 7);
  // The title is centred on the bar while it fits.
  const CGRect title = bar->titleLabel()->frame();
  EXPECT_FALSE(bar->titleLabel()->isHidden());
  EXPECT_NEAR(CGRectGetMidX(title), 160, 1);

  // A long title view moves and narrows into the room left of the right items.
  auto wide = std::make_shared<UIView>(CGRectMake(0, 0, 300, 30));
  top->setTitleView(wide);
  bar->layoutIfNeeded();
  EXPECT_TRUE(bar->titleLabel()->isHidden());
  EXPECT_EQ(wide->superview(), bar);
  EXPECT_EQ(wide->frame().origin.x, UINavigationBar::kEdgeMargin);
  EXPECT_EQ(CGRectGetMaxX(wide->frame()), custom->customView()->frame().origin.x - UINavigationBar::kItemSpacing);
  // The room it was narrowed to is not what it asks for: a bar laid out before it had its size,
  // then sized, shows a title view whole; a new size from its owner is taken.
  auto field = std::make_shared<UIView>(CGRectMake(0, 0, 200, 28));
  auto early = std::make_shared<UINavigationBar>(CGRectZero);
  auto item = navItem(QString());
  item->setTitleView(field);
  early->setItems({item});
  early->layoutIfNeeded();
  EXPECT_EQ(field->frame().size.width, 0);
  early->setFrame(CGRectMake(0, 0, 768, 44));
  early->layoutIfNeeded();
  EXPECT_EQ(field->frame().size, CGSizeMake(200, 28));
  EXPECT_NEAR(CGRectGetMidX(field->frame()), 384, 1);
  field->setFrame(CGRectMake(0, 0, 300, 28));
  early->setNeedsLayout();
  early->layoutIfNeeded();
  EXPECT_EQ(field->frame().size.width, 300);

  // Without it the title comes back.
  top->setTitleView(nullptr);
  bar->layoutIfNeeded();
  EXPECT_EQ(wide->superview(), nullptr);
  EXPECT_FALSE(bar->titleLabel()->isHidden());

  // Changing an item's title relayouts its view.
  auto edit = titled(QStringLiteral("Edit"));
  top->setRightBarButtonItems({edit});
  bar->layoutIfNeeded();
  const CGFloat narrow = edit->view()->frame().size.width;
  edit->setTitle(QStringLiteral("Edit Everything"));
  bar->layoutIfNeeded();
  EXPECT_GT(edit->view()->frame().size.width, narrow);
  EXPECT_EQ(done->view(), nullptr); // gone from the bar
}

TEST_F(UINavigationBarTest, TitleAttributesAndStyleColourTheTitle) {
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
  bar->setItems({navItem(QStringLiteral("Inbox"))});
  const auto attributeOfTitle = [&](const QString &key) {
    bar->layoutIfNeeded();
    return bar->titleLabel()->attributedText()->attributeAtIndex(key, 0, nullptr);
  };
  EXPECT_TRUE(attributeOfTitle(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::blackColor()));
  EXPECT_EQ(attributeOfTitle(NSFontAttributeName).value<UIFontPtr>()->pointSize(), 17);
  bar->setBarStyle(UIBarStyleBlack);
  EXPECT_TRUE(attributeOfTitle(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::whiteColor()));
  const UIFontPtr font = UIFont::systemFontOfSize(20);
  bar->setTitleTextAttributes({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor())},
                               {NSFontAttributeName, QVariant::fromValue(font)}});
  EXPECT_TRUE(attributeOfTitle(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::redColor()));
  EXPECT_EQ(attributeOfTitle(NSFontAttributeName).value<UIFontPtr>()->pointSize(), 20);
  EXPECT_EQ(bar->titleLabel()->frame().size.width, std::ceil(sizeWithFont(QStringLiteral("Inbox"), font).width));
}

TEST_F(UINavigationBarTest, AnimatedChangesEndInTheNewLayout) {
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, 320, 44));
  window->addSubview(bar);
  auto root = navItem(QStringLiteral("Root")), next = navItem(QStringLiteral("Next"));
  bar->setItems({root});
  window->layoutIfNeeded();
  auto share = titled(QStringLiteral("Share"));
  root->setRightBarButtonItemAnimated(share, true);
  bar->pushNavigationItemAnimated(next, true);
  next->setHidesBackButtonAnimated(true, true);
  next->setHidesBackButtonAnimated(false, true);
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(share->view(), nullptr); // the root's items left with it
  EXPECT_EQ(backTitle(bar), "Root");
  EXPECT_EQ(bar->popNavigationItemAnimated(true), next);
  advance(1);
  window->layoutIfNeeded();
  ASSERT_TRUE(share->view());
  EXPECT_EQ(CGRectGetMaxX(share->view()->frame()), 320 - UINavigationBar::kEdgeMargin);
  EXPECT_EQ(bar->backButtonView(), nullptr);
}

class TopAttached : public UINavigationBarDelegate {
public:
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &) override { return UIBarPositionTopAttached; }
};

TEST_F(UINavigationBarTest, BackgroundFollowsPositionAndMetrics) {
  useDevice(QStringLiteral("phone"));
  auto bar = std::make_shared<UINavigationBar>();
  bar->setFrame({{0, 20}, bar->sizeThatFits({375, 0})});
  EXPECT_EQ(bar->frame().size.height, 44);
  EXPECT_EQ(bar->barPosition(), UIBarPositionTop);
  const auto image = [](QRgb colour) {
    QImage q(4, 4, QImage::Format_ARGB32_Premultiplied);
    q.fill(colour);
    return UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1);
  };
  const UIImagePtr plain = image(qRgb(255, 0, 0)), compact = image(qRgb(0, 255, 0)), attached = image(qRgb(0, 0, 255));
  bar->setBackgroundImageForBarMetrics(plain, UIBarMetricsDefault);
  bar->setBackgroundImageForBarPositionBarMetrics(compact, UIBarPositionAny, UIBarMetricsCompact);
  bar->setBackgroundImageForBarPositionBarMetrics(attached, UIBarPositionTopAttached, UIBarMetricsDefault);
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->backgroundView()->frame(), CGRectMake(0, 0, 375, 44));
  EXPECT_EQ(std::static_pointer_cast<UIImageView>(bar->backgroundView())->image(), plain);
  // At the top of the screen it reaches up under the status bar.
  auto delegate = std::make_shared<TopAttached>();
  bar->setDelegate(delegate);
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->backgroundView()->frame(), CGRectMake(0, -20, 375, 64));
  EXPECT_EQ(std::static_pointer_cast<UIImageView>(bar->backgroundView())->image(), attached);
  // Compact on a phone in landscape.
  UIDeviceProfile landscape = UIDeviceProfile::current();
  landscape.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
  landscape.statusBarHidden = true;
  useProfile(landscape);
  bar->setFrame({{0, 0}, bar->sizeThatFits({667, 0})});
  EXPECT_EQ(bar->frame().size.height, 32);
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->barMetrics(), UIBarMetricsCompact);
  EXPECT_EQ(bar->backgroundView()->frame(), CGRectMake(0, 0, 667, 32));
  EXPECT_EQ(std::static_pointer_cast<UIImageView>(bar->backgroundView())->image(), compact);
}

// The hairline under the bar is a subview no taller than a point, found by walking the subviews.
TEST_F(UINavigationBarTest, HairlineIsAThinViewUnderTheBar) {
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
  bar->setItems({navItem(QStringLiteral("Title"))});
  bar->layoutIfNeeded();
  std::function<UIViewPtr(const UIViewPtr &)> find = [&](const UIViewPtr &v) -> UIViewPtr {
    for (const UIViewPtr &s : v->subviews()) {
      if (s->bounds().size.height <= 1) return s;
      if (UIViewPtr found = find(s)) return found;
    }
    return nullptr;
  };
  const UIViewPtr line = find(bar);
  ASSERT_EQ(line, bar->hairlineView());
  EXPECT_EQ(line->convertRectToView(line->bounds(), bar).origin.y, 44);
  bar->setShadowImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(QImage(2, 3, QImage::Format_ARGB32)), 1));
  bar->layoutIfNeeded();
  EXPECT_EQ(line->frame().size.height, 3);
}

} // namespace
