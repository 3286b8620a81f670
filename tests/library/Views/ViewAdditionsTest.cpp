#include "LumoraTest.h"

#include "CoreGraphics/CGPath.h"
#include "Logging/QVLogger.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "Views/UIView+QVAdditions.h"

#include <QFile>
#include <QImage>

using namespace lumora::test;

class ViewAdditionsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone"); // 375 x 667 at 2x
  }
};

TEST_F(ViewAdditionsTest, ImageSnapshotRendersAtTheScreenScale) {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 20, 10));
  view->setBackgroundColor(UIColor::redColor());
  auto inner = std::make_shared<UIView>(CGRectMake(10, 0, 10, 10));
  inner->setBackgroundColor(UIColor::blueColor());
  view->addSubview(inner);
  const UIImagePtr image = QV::imageSnapshot(view);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(20, 10));
  EXPECT_EQ(image->scale(), 2);
  const QImage pixels = image->uprightImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(pixels.size(), QSize(40, 20));
  EXPECT_EQ(pixels.pixel(5, 10), 0xFFFF0000);
  EXPECT_EQ(pixels.pixel(35, 10), 0xFF0000FF);

  const UIImagePtr bitmap = QV::snapshot_cg(std::make_shared<UIView>(CGRectMake(0, 0, 100, 40)));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->size(), CGSizeMake(100, 40));
  EXPECT_EQ(bitmap->scale(), 1);
}

TEST_F(ViewAdditionsTest, SnapshotOfAnEmptyViewIsNilAndLogged) {
  const QString path = dataDir() + "/snapshot.log";
  QVLogger &logger = *QVLogger::sharedLogger();
  const QString oldPath = logger.auxPath();
  const bool oldFileOnly = logger.logTofileOnly();
  logger.setAuxPath(path);
  logger.setLogToFileOnly(true);
  const UIImagePtr image = QV::imageSnapshot(std::make_shared<UIView>(CGRectMake(0, 0, 30, 0)));
  logger.setAuxPath(oldPath);
  logger.setLogToFileOnly(oldFileOnly);
  EXPECT_FALSE(image);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(
      QString::fromUtf8(file.readAll()).contains("Snapshotting a CGSizeZero view: <UIView: frame = (0 0; 30 0)>"));
}

TEST_F(ViewAdditionsTest, SubviewOfClassSearchesALevelWholeFirst) {
  auto root = std::make_shared<UIView>();
  auto early = std::make_shared<UIView>();
  auto grandchild = std::make_shared<UIImageView>();
  early->addSubview(grandchild);
  auto late = std::make_shared<UIImageView>();
  root->addSubview(early);
  root->addSubview(std::make_shared<UIButton>());
  root->addSubview(late);
  EXPECT_EQ(QV::subviewOfClass<UIImageView>(root), late);
  EXPECT_EQ(QV::subviewOfClass<UIImageView>(early), grandchild);
  EXPECT_FALSE(QV::subviewOfClass<UIButton>(early));
  // A subclass counts as the class.
  EXPECT_EQ(QV::subviewOfClass<UIView>(root), early);

  // The nearest ancestor, never the view itself.
  EXPECT_EQ(QV::ancestorOfClass<UIView>(grandchild), early);
  EXPECT_FALSE(QV::ancestorOfClass<UIImageView>(grandchild));
  EXPECT_FALSE(QV::ancestorOfClass<UIView>(root));
}

TEST_F(ViewAdditionsTest, RoundedCornersMaskOnlyTheCornersAskedFor) {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 60));
  QV::setRoundedCorners(view, QV::QVViewCornerTopLeft | QV::QVViewCornerTopRight, 10);
  const auto first = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(first);
  const auto inside = [&](const CAShapeLayerPtr &mask, CGFloat x, CGFloat y) {
    return CGPathContainsPoint(mask->path(), nullptr, CGPointMake(x, y), false);
  };
  EXPECT_FALSE(inside(first, 1, 1));
  EXPECT_FALSE(inside(first, 99, 1));
  EXPECT_TRUE(inside(first, 1, 59));
  EXPECT_TRUE(inside(first, 99, 59));
  EXPECT_TRUE(inside(first, 50, 30));

  QV::setRoundedCorners(view, QV::QVViewCornerBottomRight, 10);
  const auto second = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(inside(second, 1, 1));
  EXPECT_FALSE(inside(second, 99, 59));
}

TEST_F(ViewAdditionsTest, FullScreenInEitherOrientation) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
  window->setHidden(false);
  struct Case {
    CGSize size;
    bool inWindow, ignore, expected;
  };
  const Case cases[] = {
      {{375, 667}, true, false, true}, {{375, 667}, false, false, true}, {{667, 375}, true, false, false},
      {{667, 375}, true, true, true},  {{667, 375}, false, false, true}, {{375, 600}, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " in window " << c.inWindow << " ignore "
                                    << c.ignore);
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, c.size.width, c.size.height));
    if (c.inWindow) window->addSubview(view);
    EXPECT_EQ(QV::isViewSizeFullScreenInWindow(view, c.inWindow ? window : nullptr, c.ignore), c.expected);
    view->removeFromSuperview();
  }
}

TEST_F(ViewAdditionsTest, AdjustRectCenterAndDebugBorder) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
  auto b = std::make_shared<UIView>(CGRectMake(50, 70, 100, 100));
  root->addSubview(a);
  root->addSubview(b);
  EXPECT_EQ(QV::adjustRectCenter(b, CGRectMake(0, 0, 10, 10), a), CGRectMake(-40, -50, 10, 10));

  QV::setDebugingBorderColor(a, UIColor::greenColor());
  EXPECT_EQ(a->layer()->borderWidth(), 1);
  EXPECT_TRUE(QV::debugingBorderColor(a)->isEqual(UIColor::greenColor()));
  QV::setDebugingBorderColor(a, nullptr);
  EXPECT_EQ(a->layer()->borderWidth(), 0);
  EXPECT_FALSE(QV::debugingBorderColor(a));
}

TEST_F(ViewAdditionsTest, SizeToFitWidthWraps) {
  auto label = std::make_shared<UILabel>(CGRectMake(5, 6, 300, 20));
  label->setText(QStringLiteral("A sentence long enough to need more than one line at this width"));
  QV::sizeToFitWidth(label, 100);
  EXPECT_EQ(label->frame().origin, CGPointMake(5, 6));
  EXPECT_LE(label->frame().size.width, 100);
  EXPECT_GT(label->frame().size.height, 2 * label->font()->lineHeight());
  EXPECT_EQ(label->numberOfLines(), 0);
}
