// The empty shelf card: its parts placed by device, the pop into a frame, and the shrink that
// removes it only when it finishes.

#include "TouchWindowTest.h"

#include "Controllers/Library/EDEmptyBookshelfButton.h"
#include "Device/QVDevice.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

using namespace lumora::test;

namespace {

class EDEmptyBookshelfButtonTest : public TouchWindowTest {
protected:
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    TouchWindowTest::TearDown();
  }
  void device(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }
  // The last of the kind, as the accessibility layer reads it.
  template <class T> static std::shared_ptr<T> subview(const UIViewPtr &view) {
    std::shared_ptr<T> last;
    for (const auto &sub : view->subviews())
      if (auto found = std::dynamic_pointer_cast<T>(sub)) last = found;
    return last;
  }
  static double scale(const EDEmptyBookshelfButtonPtr &button) {
    return button->layer()->presentationLayer()->valueForKeyPath(QStringLiteral("transform.scale.x")).toDouble();
  }
};

// The message sits inside the card above the cap; the shadow's path runs open down both sides
// past the bottom edge, where the mask cuts it off.
TEST_F(EDEmptyBookshelfButtonTest, PartsByDevice) {
  const struct {
    const char *device;
    CGRect frame;
    CGRect label;
    CGFloat capBottom;
    const char *message;
    UIEdgeInsets titleInsets;
  } cases[] = {
      {"tablet", {{0, 0}, {240, 200}}, {{22, 8}, {196, 172}}, 12, "Bookshelf_Empty_Shelf_Message", {-24, 12, 12, 12}},
      {"phone", {{0, 0}, {190, 128}}, {{17, 6}, {156, 108}}, 9, "Bookshelf_Empty_Shelf_Message_Phone", {8, 12, 8, 12}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    device(c.device);
    const auto button = EDEmptyBookshelfButton::button();
    const CGFloat w = c.frame.size.width, h = c.frame.size.height;
    EXPECT_TRUE(CGRectEqualToRect(button->frame(), c.frame));
    EXPECT_EQ(button->buttonType(), UIButtonTypeCustom);

    const auto label = subview<UILabel>(button);
    ASSERT_TRUE(label);
    EXPECT_TRUE(CGRectEqualToRect(label->frame(), c.label));
    EXPECT_EQ(label->numberOfLines(), 10);
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_NE(label->text(), QString::fromLatin1(c.message)) << "the key is looked up";
    const UIEdgeInsets insets = button->titleEdgeInsets();
    EXPECT_EQ(insets.top, c.titleInsets.top);
    EXPECT_EQ(insets.bottom, c.titleInsets.bottom);

    const auto cap = subview<UIImageView>(button);
    ASSERT_TRUE(cap);
    ASSERT_TRUE(cap->image()) << "the cap's artwork is in the resources";
    const CGRect capFrame = cap->frame();
    EXPECT_EQ(capFrame.origin.x, std::round((w - capFrame.size.width) / 2));
    EXPECT_EQ(CGRectGetMaxY(capFrame), h - c.capBottom);
    EXPECT_NEAR(cap->alpha(), 0.3, 1e-6);

    const auto layer = button->layer();
    EXPECT_FLOAT_EQ(layer->shadowOpacity(), 0.15f);
    ASSERT_TRUE(layer->shadowPath());
    const QPainterPath &path = layer->shadowPath()->qPath();
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(-5, h + 5));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(5, 6));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(w - 5, 6));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(w + 5, h + 5));
    ASSERT_TRUE(layer->mask());
    EXPECT_TRUE(CGRectEqualToRect(layer->mask()->frame(), CGRectMake(-30, -30, w + 60, h + 30)));
  }
}

// The pop overshoots on its way into the frame and fades in; the shrink fades the card out and
// takes it off its superview once it has run its course.
TEST_F(EDEmptyBookshelfButtonTest, PopsInAndShrinksAway) {
  device("tablet");
  const auto button = EDEmptyBookshelfButton::button();
  window->addSubview(button);
  button->popToFrameDuration({{40, 60}, {240, 200}}, 0.4);
  EXPECT_TRUE(CGRectEqualToRect(button->frame(), CGRectMake(40, 60, 240, 200)));
  advance(0.2);
  EXPECT_NEAR(scale(button), 1.1, 0.01);
  EXPECT_GT(button->layer()->presentationLayer()->opacity(), 0.2f);
  EXPECT_LT(button->layer()->presentationLayer()->opacity(), 0.8f);
  advance(0.3);
  EXPECT_NEAR(scale(button), 1.0, 1e-9);
  EXPECT_FLOAT_EQ(button->layer()->opacity(), 1);

  button->removeFromSuperviewAnimatedWithDuration(0.25);
  EXPECT_FLOAT_EQ(button->layer()->opacity(), 0);
  advance(0.125);
  EXPECT_EQ(button->superview(), window);
  EXPECT_GT(scale(button), 0.2);
  EXPECT_LT(scale(button), 0.8);
  advance(0.2);
  processEvents();
  EXPECT_EQ(button->superview(), nullptr);
}

// A shrink cut off before its end (a new pop takes its key) leaves the card where it is.
TEST_F(EDEmptyBookshelfButtonTest, AShrinkCutOffLeavesTheCard) {
  device("phone");
  const auto button = EDEmptyBookshelfButton::button();
  window->addSubview(button);
  button->removeFromSuperviewAnimatedWithDuration(0.25);
  advance(0.1);
  button->popToFrameDuration(button->frame(), 0.25);
  advance(0.5);
  processEvents();
  EXPECT_EQ(button->superview(), window);
  EXPECT_FLOAT_EQ(button->layer()->opacity(), 1);
}

} // namespace
