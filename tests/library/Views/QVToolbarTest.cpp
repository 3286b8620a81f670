#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Device/QVDevice.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UILabel.h"
#include "Views/QVNavigationBar.h"
#include "Views/QVToolbar.h"
#include "Views/UIView+QVToolbar.h"

using namespace lumora::test;

namespace {

struct Taps : UIActionTarget {
  int count = 0;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &,
                                       const std::shared_ptr<UIEvent> &) override {
    if (action != "tapped:") return false;
    ++count;
    return true;
  }
};

// A label that records the bar's mini state.
class MiniLabel : public UILabel, public QVToolbarMiniBarStateUpdating {
public:
  void QVToolbarUpdateForMiniBarState(bool mini) override { states.push_back(mini); }
  std::vector<bool> states;
};

UIImagePtr solid(const QColor &colour, int height = 44) {
  return UIImage::imageWithData(solidPNG(320, height, colour));
}

} // namespace

class QVToolbarTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    use("phone", UIInterfaceOrientationPortrait);
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    TouchWindowTest::TearDown();
  }
  void use(const char *device, UIInterfaceOrientation orientation) {
    UIDeviceProfile profile = *UIDeviceProfile::builtInProfileNamed(QString::fromLatin1(device));
    profile.statusBarOrientation = orientation;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  UIBarButtonItemPtr button(const QString &title) {
    return std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStyleBordered, taps, QStringLiteral("tapped:"));
  }
  std::shared_ptr<UILabel> title(const QString &text) {
    auto label = std::make_shared<UILabel>();
    label->setText(text);
    return label;
  }
  QVToolbarPtr bar(CGFloat width = 320) {
    auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, width, 44));
    window->addSubview(toolbar);
    return toolbar;
  }

  std::shared_ptr<Taps> taps = std::make_shared<Taps>();
};

TEST_F(QVToolbarTest, TheTitleIsSizedToTheRoomBetweenTheItems) {
  const QString wide = QStringLiteral("A title far too long to stand between the two buttons of this bar");
  const struct {
    const char *name;
    const char *device;
    bool wideTitle;
    CGFloat fixedSpace; // on the left, beside the title, with no view of its own
  } cases[] = {
      {"short title keeps its width", "phone", false, 0},
      {"wide title narrowed to the room", "phone", true, 0},
      {"fixed space narrows the room", "phone", true, 40},
      {"tablet inset", "tablet", true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    use(c.device, UIInterfaceOrientationPortrait);
    const auto toolbar = bar();
    const auto edit = button("Edit"), done = button("Done");
    std::vector<UIBarButtonItemPtr> left{edit};
    if (c.fixedSpace > 0) left.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(c.fixedSpace));
    const auto label = title(c.wideTitle ? wide : QStringLiteral("Books"));
    toolbar->setLeftItems(left, {done});
    toolbar->setTitleView(label);
    toolbar->layoutIfNeeded();

    const CGFloat inset = QString::fromLatin1(c.device) == "tablet" ? 7 : 6;
    const CGFloat roomLeft = CGRectGetMaxX(edit->view()->frame());
    const CGFloat roomRight = CGRectGetMinX(done->view()->frame());
    const CGFloat room = roomRight - roomLeft - c.fixedSpace - 2 * inset;
    ASSERT_GT(room, 0);
    const CGRect f = label->frame();
    EXPECT_EQ(label->superview(), toolbar);
    if (c.wideTitle) {
      EXPECT_DOUBLE_EQ(f.size.width, room);
    } else {
      EXPECT_DOUBLE_EQ(f.size.width, label->sizeThatFits(CGSizeZero).width);
    }
    EXPECT_GE(f.origin.x, roomLeft);
    EXPECT_LE(CGRectGetMaxX(f), roomRight);
    // Both buttons stay on the bar and answer taps.
    UIEventGenerator input(window);
    input.tapView(done->view());
    input.tapView(edit->view());
    EXPECT_EQ(taps->count, 2);
    taps->count = 0;
    toolbar->removeFromSuperview();
  }
}

TEST_F(QVToolbarTest, ItemsFillingTheBarLeaveTheTitleNoRoom) {
  const auto toolbar = bar(200);
  const auto label = title(QStringLiteral("Library"));
  toolbar->setLeftItems({button("Select All"), button("Delete")}, {button("Done"), button("Share")});
  toolbar->setTitleView(label);
  toolbar->layoutIfNeeded();
  ASSERT_TRUE(toolbar->titleViewBarButtonItem());
  EXPECT_FALSE(toolbar->titleViewBarButtonItem()->customView());
  EXPECT_EQ(toolbar->titleViewBarButtonItem()->width(), 0);
  EXPECT_NE(label->superview(), toolbar);

  // Room again: the title comes back.
  toolbar->setFrame(CGRectMake(0, 0, 480, 44));
  toolbar->layoutIfNeeded();
  EXPECT_EQ(toolbar->titleViewBarButtonItem()->customView(), label);
  EXPECT_EQ(label->superview(), toolbar);
}

TEST_F(QVToolbarTest, EqualListsDoNotRebuildTheItems) {
  const auto toolbar = bar();
  const auto a = button("A"), b = button("B");
  toolbar->setLeftItems({a}, {b});
  ASSERT_EQ(toolbar->items().size(), 3u); // a, flexible space, b
  toolbar->setItems({});
  toolbar->setLeftItems(std::vector{a}, std::vector{b});
  toolbar->setLeftItems(std::vector{a});
  toolbar->setRightItems(std::vector{b});
  EXPECT_TRUE(toolbar->items().empty());

  const auto label = title("T");
  toolbar->setTitleView(label);
  const auto items = toolbar->items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], a);
  EXPECT_TRUE(items[1]->isFlexibleSpace());
  EXPECT_EQ(items[2]->customView(), label);
  EXPECT_EQ(items[3], items[1]);
  EXPECT_EQ(items[4], b);
}

TEST_F(QVToolbarTest, MiniImagesOnlyOnAPhoneInLandscape) {
  const struct {
    const char *device;
    UIInterfaceOrientation orientation;
    bool bottom;
    QColor expected;
    bool mini;
  } cases[] = {
      {"phone", UIInterfaceOrientationPortrait, false, Qt::red, false},
      {"phone", UIInterfaceOrientationPortrait, true, Qt::green, false},
      {"phone", UIInterfaceOrientationLandscapeLeft, false, Qt::blue, true},
      {"phone", UIInterfaceOrientationLandscapeRight, true, Qt::yellow, true},
      {"tablet", UIInterfaceOrientationLandscapeLeft, false, Qt::red, false},
      {"tablet", UIInterfaceOrientationLandscapeLeft, true, Qt::green, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.bottom ? " bottom " : " top ") + std::to_string(int(c.orientation)));
    use(c.device, c.orientation);
    const CGFloat height = c.mini ? 32 : 44;
    auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, 320, height));
    toolbar->setBackgroundImage(solid(Qt::red), UIToolbarPositionAny, UIBarMetricsDefault);
    toolbar->setBackgroundImage(solid(Qt::green), UIToolbarPositionBottom, UIBarMetricsDefault);
    toolbar->setBackgroundImage(solid(Qt::blue), UIToolbarPositionAny, UIBarMetricsCompact);
    toolbar->setBackgroundImage(solid(Qt::yellow), UIToolbarPositionBottom, UIBarMetricsCompact);
    toolbar->setBottom(c.bottom);
    EXPECT_EQ(toolbar->isMini(), c.mini);

    const auto mini = std::make_shared<MiniLabel>();
    toolbar->setTitleView(mini);
    toolbar->layoutIfNeeded();
    if (QString::fromLatin1(c.device) == "phone") {
      ASSERT_FALSE(mini->states.empty());
      EXPECT_EQ(mini->states.back(), c.mini);
    } else {
      EXPECT_TRUE(mini->states.empty());
    }

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, height), false, 1);
    toolbar->drawRect(toolbar->bounds());
    const QImage drawn = UIGraphicsGetImageFromCurrentImageContext()->uprightImage();
    UIGraphicsEndImageContext();
    EXPECT_EQ(drawn.pixelColor(10, int(height) - 2).rgb(), c.expected.rgb());
    EXPECT_EQ(drawn.pixelColor(310, 1).rgb(), c.expected.rgb());
  }
}

TEST_F(QVToolbarTest, TheShadowLiesOutsideTheBar) {
  const auto toolbar = bar();
  toolbar->setClipsToBounds(true);
  const auto shadow = solid(Qt::black, 3);
  toolbar->setShadowImage(shadow);
  toolbar->layoutIfNeeded();
  ASSERT_TRUE(toolbar->shadowView());
  EXPECT_FALSE(toolbar->clipsToBounds());
  EXPECT_EQ(toolbar->shadowView()->superview(), toolbar);
  EXPECT_EQ(toolbar->shadowView()->frame(), CGRectMake(0, 44, 320, 3)); // below a top bar

  toolbar->setBottom(true);
  toolbar->layoutIfNeeded();
  EXPECT_EQ(toolbar->shadowView()->frame(), CGRectMake(0, -3, 320, 3)); // above a bottom bar

  const auto view = toolbar->shadowView();
  toolbar->setShadowImage(solid(Qt::gray, 3));
  EXPECT_EQ(toolbar->shadowView(), view);
  EXPECT_EQ(view->image(), toolbar->shadowImage());

  toolbar->setShadowImage(nullptr);
  EXPECT_TRUE(toolbar->clipsToBounds());
  EXPECT_FALSE(toolbar->shadowView());
  EXPECT_FALSE(view->superview());
}

TEST_F(QVToolbarTest, TheNavigationBarKeepsItsPartsInItsOneItem) {
  auto bar = std::make_shared<QVNavigationBar>(CGRectMake(0, 0, 320, 44));
  EXPECT_TRUE(bar->leftItems().empty());
  ASSERT_EQ(bar->items().size(), 1u);
  const auto a = button("A"), b = button("B");
  const auto label = title("T");
  bar->setLeftItems({a}, {b});
  bar->setTitleView(label);
  EXPECT_EQ(bar->topItem()->leftBarButtonItems(), std::vector<UIBarButtonItemPtr>{a});
  EXPECT_EQ(bar->rightItems(), std::vector<UIBarButtonItemPtr>{b});
  EXPECT_EQ(bar->topItem()->titleView(), label);
  const auto image = solid(Qt::red);
  bar->setBackgroundImage(image, UIToolbarPositionBottom, UIBarMetricsCompact);
  EXPECT_EQ(bar->backgroundImageForBarPositionBarMetrics(UIBarPositionBottom, UIBarMetricsCompact), image);
  EXPECT_EQ(bar->backgroundImageForToolbarPosition(UIToolbarPositionBottom, UIBarMetricsCompact), image);
  bar->setBottom(true);
  EXPECT_TRUE(bar->bottom());
}
