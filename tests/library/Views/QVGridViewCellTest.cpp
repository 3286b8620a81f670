#include "LumoraTest.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "Views/QVCellRotationContainer.h"
#include "Views/QVGridViewCell.h"

#include <QImage>

using namespace lumora::test;

namespace {

UIImagePtr imageOfSize(int width, int height) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  pixels.fill(QColor(40, 80, 160));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

QVGridViewCellPtr makeCell(CGRect frame = CGRectMake(0, 0, 75, 75)) { return std::make_shared<QVGridViewCell>(frame); }

bool inTree(const UIViewPtr &view, const UIViewPtr &root) { return view && view->isDescendantOfView(root.get()); }

} // namespace

class QVGridViewCellTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    NSLocalizedStringSetMainTableForTesting({{QStringLiteral("UnwatchedNumber"), QStringLiteral("%@ new")},
                                             {QStringLiteral("NewItemsLabelNoNumber"), QStringLiteral("New")}});
  }
  void TearDown() override {
    NSLocalizedStringSetMainTableForTesting({});
    LumoraTest::TearDown();
  }
};

TEST_F(QVGridViewCellTest, GravityPlacesTheScaledImage) {
  struct Case {
    int gravity;
    int width, height;
    CGRect expected;
  } cases[] = {
      {1, 100, 50, CGRectMake(0, 19, 75, 38)}, // centred, 37.5 rounds up
      {0, 100, 50, CGRectMake(0, 37, 75, 38)}, // bottom centre
      {2, 100, 50, CGRectMake(0, 0, 75, 38)},  // top centre
      {3, 50, 100, CGRectMake(37, 0, 38, 75)}, // top right
      {2, 50, 100, CGRectMake(19, 0, 38, 75)}, // centring takes the ceiling
      {9, 100, 50, CGRectMake(0, 37, 75, 38)}, // unknown gravities place as 0
      {-1, 100, 50, CGRectMake(0, 37, 75, 38)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "gravity " << c.gravity << " image " << c.width << "x" << c.height);
    auto cell = makeCell();
    cell->setImageGravity(c.gravity);
    cell->imageView()->setImage(imageOfSize(c.width, c.height));
    cell->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(cell->imageView()->frame(), c.expected));
    EXPECT_TRUE(CGRectEqualToRect(cell->selectionFrame(), c.expected));
  }
  // Without an image the image fills the bounds.
  auto empty = makeCell();
  EXPECT_TRUE(CGSizeEqualToSize(empty->scaledImageSizeForBounds(empty->bounds()), CGSizeMake(75, 75)));
}

TEST_F(QVGridViewCellTest, LeftGravitySitsAboveTheTitleAndTheTitleUnderTheContent) {
  auto cell = makeCell(CGRectMake(0, 0, 75, 100));
  cell->setTitle(QStringLiteral("Algebra"));
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->layoutIfNeeded();
  const CGFloat titleHeight = std::ceil(cell->textLabel()->font()->lineHeight());
  EXPECT_EQ(cell->textLabel()->frame().origin.y, 100 + 5);
  EXPECT_EQ(cell->textLabel()->frame().size.height, titleHeight);
  EXPECT_GT(titleHeight, 10);
  cell->textLabel()->setFrame(CGRectMake(0, 0, 75, 12));
  cell->setImageGravity(4);
  CGRect rect = cell->imageRectForBounds(cell->bounds());
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(0, 100 - 12 - 38 - 5, 75, 38)));
}

TEST_F(QVGridViewCellTest, BadgesFollowTheNumberAndSitAtTheImageCorner) {
  auto cell = makeCell();
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setBadgeLabelNumber(3);
  cell->layoutIfNeeded();
  ASSERT_TRUE(inTree(cell->badgeView(), cell));
  EXPECT_FALSE(cell->badgeView()->isHidden());
  EXPECT_EQ(cell->badgeLabel()->text(), QStringLiteral("3 new"));
  // x = image max x - 31 + 10, y = image top - round(15.5) + 4.
  EXPECT_TRUE(CGRectEqualToRect(cell->badgeView()->frame(), CGRectMake(75 - 31 + 10, 37 - 16 + 4, 31, 31)));

  cell->setBadgeLabelNumber(0);
  EXPECT_TRUE(cell->badgeView()->isHidden());
  EXPECT_TRUE(cell->badgeLabel()->isHidden());
  cell->setNewBadge(true);
  EXPECT_FALSE(cell->badgeView()->isHidden());
  EXPECT_EQ(cell->badgeLabel()->text(), QStringLiteral("New"));
  cell->setBadgeLabelNumber({});
  EXPECT_TRUE(cell->badgeView()->isHidden());
}

TEST_F(QVGridViewCellTest, SelectionWashesTheImageAndPlacesTheCheckMark) {
  auto cell = makeCell();
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setSelected(true);
  cell->layoutIfNeeded();
  UIViewPtr wash = cell->selectedWhitewashView();
  UIViewPtr check = cell->selectedBadgeView();
  ASSERT_TRUE(inTree(wash, cell));
  ASSERT_TRUE(inTree(check, cell));
  EXPECT_TRUE(CGRectEqualToRect(wash->frame(), cell->imageView()->frame()));
  EXPECT_TRUE(CGRectEqualToRect(check->frame(), CGRectMake(75 - 29 - 6, 37 + 38 - 29 - 6, 29, 29)));
  EXPECT_EQ(cell->contentView()->subviews().back(), check);

  cell->setSelected(false);
  EXPECT_FALSE(inTree(wash, cell));
  EXPECT_FALSE(inTree(check, cell));

  // A hidden wash leaves only the check mark.
  cell->setHidesWhitewash(true);
  cell->setSelected(true);
  cell->layoutIfNeeded();
  EXPECT_TRUE(inTree(cell->selectedBadgeView(), cell));
  EXPECT_FALSE(inTree(cell->selectedWhitewashView(), cell));
}

TEST_F(QVGridViewCellTest, HighlightIsTheImageMaskOrAPlainWash) {
  auto cell = makeCell();
  cell->setShowSelectionView(true);
  cell->setUseMaskForHighlightView(true);
  cell->setHighlighted(true);
  // No image: the plain translucent view.
  ASSERT_TRUE(cell->highlightView());
  EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(cell->highlightView()), nullptr);
  EXPECT_NE(cell->highlightView()->backgroundColor(), nullptr);
  cell->setHighlighted(false);
  EXPECT_EQ(cell->highlightView(), nullptr);

  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setHighlighted(true);
  auto mask = std::dynamic_pointer_cast<UIImageView>(cell->highlightView());
  ASSERT_TRUE(mask);
  EXPECT_NE(mask->image(), nullptr);
  cell->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(mask->frame(), cell->selectionFrame()));

  // Without the selection view the highlight shows nothing.
  auto plain = makeCell();
  plain->setHighlighted(true);
  EXPECT_EQ(plain->highlightView(), nullptr);
}

TEST_F(QVGridViewCellTest, EditingShowsTheCloseBoxAndJigglesOnlyWhenAsked) {
  auto cell = makeCell();
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setCanDelete(true);
  cell->setEditing(true);
  ASSERT_TRUE(cell->closeBox());
  advance(0.3);
  EXPECT_EQ(cell->closeBox()->alpha(), 1);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->closeBox()->center().x, 1);
  EXPECT_EQ(cell->closeBox()->center().y, 37 + 1.5);
  EXPECT_TRUE(cell->layer()->animationKeys().isEmpty());
  // The close box sticks out of the cell and still takes the tap.
  EXPECT_EQ(cell->hitTestWithEvent(CGPointMake(-5, 33), nullptr), cell->closeBox());

  cell->setJiggleWhenEditing(true);
  EXPECT_TRUE(cell->layer()->animationForKey(QStringLiteral("JitterPosition")));
  EXPECT_TRUE(cell->layer()->animationForKey(QStringLiteral("JitterTransform")));
  const CGPoint home = cell->unjitterPoint();
  cell->setEditing(false);
  EXPECT_TRUE(cell->layer()->animationKeys().isEmpty());
  EXPECT_TRUE(CGPointEqualToPoint(cell->layer()->position(), home));
  advance(0.3);
  EXPECT_EQ(cell->closeBox()->alpha(), 0);

  // Losing the right to delete while editing hides the box.
  cell->setEditing(true);
  advance(0.3);
  cell->setCanDelete(false);
  advance(0.3);
  EXPECT_EQ(cell->closeBox()->alpha(), 0);

  // Reuse takes the box away.
  cell->prepareForReuse();
  EXPECT_EQ(cell->closeBox(), nullptr);
  EXPECT_FALSE(cell->isEditing());
}

TEST_F(QVGridViewCellTest, JiggleAnimationsAreAdditiveAndOutOfPhase) {
  auto position = QVGridViewCell::jitterPositionAnimation();
  EXPECT_TRUE(position->isAdditive());
  ASSERT_EQ(position->values().size(), 5);
  EXPECT_EQ(position->values().front(), position->values().back());
  for (const QVariant &v : position->values()) {
    const CGPoint p = v.value<CGPoint>();
    EXPECT_TRUE(p.x == 0 || p.x == -1);
    EXPECT_TRUE(p.y == 0 || p.y == -1);
  }
  EXPECT_EQ(position->duration(), 0.25);
  const double begin = position->beginTime();
  EXPECT_GE(begin, 0.05);
  EXPECT_LE(begin, 0.05 * 201);
  EXPECT_NEAR(begin / 0.05, std::round(begin / 0.05), 1e-6);

  auto rotation = QVGridViewCell::jitterTransformAnimation();
  EXPECT_EQ(rotation->valueFunction(), kCAValueFunctionRotateZ);
  ASSERT_EQ(rotation->values().size(), 3);
  EXPECT_NEAR(rotation->values()[0].toDouble(), -1.2 * M_PI / 180, 1e-6);
  EXPECT_NEAR(rotation->values()[1].toDouble(), 1.2 * M_PI / 180, 1e-6);
}

TEST_F(QVGridViewCellTest, GrabbingEnlargesAndRefusesEditing) {
  auto cell = makeCell();
  cell->setShowSelectionView(true);
  cell->setHighlighted(true);
  cell->setGrabbed(true);
  EXPECT_EQ(cell->transform().a, 1.25);
  EXPECT_EQ(cell->transform().d, 1.25);
  EXPECT_EQ(cell->highlightView()->alpha(), 0);
  // A grabbed cell moves with its enlargement in place.
  cell->setFrame(CGRectMake(10, 10, 75, 75));
  EXPECT_EQ(cell->transform().a, 1.25);
  cell->setEditing(true);
  EXPECT_FALSE(cell->isEditing());

  cell->setGrabbed(false);
  EXPECT_TRUE(CGAffineTransformIsIdentity(cell->transform()));
  EXPECT_EQ(cell->highlightView()->alpha(), 1);
  cell->setFrame(CGRectMake(20, 30, 75, 75));
  EXPECT_TRUE(CGPointEqualToPoint(cell->unjitterPoint(), CGPointMake(20 + 37.5, 30 + 37.5)));
}

TEST_F(QVGridViewCellTest, EnlargedSelectedStateGrowsTheImage) {
  auto cell = makeCell();
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setEnlargedSelectedState(true);
  EXPECT_TRUE(CGRectEqualToRect(cell->imageView()->frame(), CGRectMake(-13, 37 - 13 + 4, 75 + 26, 38 + 26)));
  cell->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(cell->imageView()->frame(), CGRectMake(-13, 37 - 13 + 4, 75 + 26, 38 + 26)));
  cell->setEnlargedSelectedState(false);
  EXPECT_TRUE(CGRectEqualToRect(cell->imageView()->frame(), CGRectMake(0, 37, 75, 38)));
}

TEST_F(QVGridViewCellTest, WorkingIndicatorCentresOnTheImageUntilStopped) {
  auto cell = makeCell();
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setWorking(true);
  cell->layoutIfNeeded();
  auto indicator = cell->workingView();
  ASSERT_TRUE(indicator);
  EXPECT_TRUE(indicator->isAnimating());
  const CGRect f = indicator->frame();
  EXPECT_EQ(f.origin.x, 75 - 38 - 10); // 75 - round(37.5) - 10
  EXPECT_EQ(f.origin.y, 75 - 19 - 10);
  cell->setWorking(false);
  EXPECT_EQ(cell->workingView(), nullptr);
  EXPECT_FALSE(inTree(indicator, cell));
}

TEST_F(QVGridViewCellTest, SnapshotInsetsWidenOverPartsThatStickOut) {
  auto cell = makeCell();
  EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(cell->snapshotEdgeInsets(), UIEdgeInsetsZero));
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setBadgeText(QStringLiteral("7"));
  cell->layoutIfNeeded();
  // The badge reaches 10 points past the right edge; its top is inside.
  const UIEdgeInsets insets = cell->snapshotEdgeInsets();
  EXPECT_EQ(insets.right, -10);
  EXPECT_EQ(insets.top, 0);
  EXPECT_EQ(insets.left, 0);
}

TEST_F(QVGridViewCellTest, RotationContainerPicturesTheCellAndCrossFades) {
  auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
  auto cell = makeCell(CGRectMake(20, 30, 75, 75));
  cell->setTag(10000);
  cell->imageView()->setImage(imageOfSize(100, 50));
  cell->setBadgeText(QStringLiteral("2"));
  cell->layoutIfNeeded();
  parent->addSubview(cell);

  auto snapshot = QVCellRotationContainer::copySnapshot(cell);
  ASSERT_TRUE(snapshot);
  // The picture widens over the badge; the cell is back where it was.
  EXPECT_TRUE(CGSizeEqualToSize(snapshot->bounds().size, CGSizeMake(85, 75)));
  EXPECT_NE(snapshot->layer()->contents(), nullptr);
  EXPECT_EQ(cell->superview(), parent);
  EXPECT_TRUE(CGRectEqualToRect(cell->frame(), CGRectMake(20, 30, 75, 75)));
  EXPECT_EQ(QVCellRotationContainer::copySnapshot(nullptr), nullptr);

  // Without an end cell the start picture fades out in half the rotation time.
  auto container = std::make_shared<QVCellRotationContainer>(cell->frame());
  parent->addSubview(container);
  container->setStartCell(cell);
  EXPECT_EQ(cell->superview(), nullptr);
  UIView::performWithoutAnimation([&] { container->prepareToCrossfade(); });
  UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
  UIView::setAnimationDuration(0.4);
  container->crossfadeWithDuration(0.4);
  UIView::commitAnimations();
  advance(0.1);
  const float early = container->startSnapshot()->layer()->presentationLayer()->opacity();
  EXPECT_GT(early, 0.1f);
  EXPECT_LT(early, 0.9f);
  advance(0.11);
  EXPECT_NEAR(container->startSnapshot()->layer()->presentationLayer()->opacity(), 0, 0.01);
}
