#include "Shell/Views/EDBackgroundedLabel.h"
#include "Shell/Views/EDDateView.h"
#include "Shell/Views/EDLoadingView.h"
#include "Shell/Views/EDMoreView.h"
#include "Shell/Views/QVExpandingCoreTextView.h"

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "ShellViewsPictures.h"
#include "TouchWindowTest.h"

#include "CoreText/CTFont.h"
#include "UIKit/UIEventGenerator.h"

#include <cmath>

using namespace lumora::test;
using namespace shell_views_test;

namespace {

class DelegateLog : public QVExpandingCoreTextViewDelegate {
public:
  void buttonViewWasTappedAndWantsToBe(const QVExpandingCoreTextViewPtr &, CGFloat height) override {
    heights.push_back(height);
  }
  std::vector<CGFloat> heights;
};

UILabelPtr labelWith(const QString &text, const UIFontPtr &font, const UIColorPtr &color = UIColor::blackColor()) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  return label;
}

const QString kSummary = QStringLiteral(
    "A walk through the history of the printed book, from the first presses to the paperback, with readings "
    "from the letters of printers, binders and booksellers, and a visit to the library's rare books room.");

} // namespace

class LoadingLabelDateViewsTest : public TouchWindowTest {};

// The group is as wide as the wider of spinner and text, centred; the text overhangs by the
// spinner and the gap. Full size: 22 points above the centre; header size: 12 from the top.
TEST_F(LoadingLabelDateViewsTest, LoadingViewCentresSpinnerAndTextAsOneGroup) {
  struct Case {
    bool header;
    CGFloat height;
    CGFloat side, fontSize;
  };
  for (const Case &c : {Case{false, 400, 44, 18}, Case{true, 60, 22, 16}, Case{true, 300, 22, 16}}) {
    SCOPED_TRACE(c.height);
    auto loading = EDLoadingView::viewWithFrame(CGRectMake(0, 0, 300, c.height));
    loading->setIsHeaderSpinner(c.header);
    loading->loadingText()->setText(QStringLiteral("Loading course materials"));
    loading->layoutIfNeeded();
    const CGRect spinner = loading->spinner()->frame(), text = loading->loadingText()->frame(),
                 wrapper = loading->wrapperView()->frame();
    EXPECT_EQ(spinner, CGRectMake(0, 0, c.side, c.side));
    EXPECT_TRUE(loading->spinner()->isAnimating());
    EXPECT_EQ(loading->spinner()->activityIndicatorViewStyle(),
              c.header ? UIActivityIndicatorViewStyleGray : UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_EQ(loading->loadingText()->font()->pointSize(), c.fontSize);
    EXPECT_EQ(text.origin.x, c.side + 3);
    EXPECT_EQ(text.origin.y, std::floor((c.side - text.size.height) / 2));
    EXPECT_GT(text.size.width, c.side);
    EXPECT_EQ(wrapper.size.width, text.size.width);
    EXPECT_EQ(wrapper.size.height, std::max(c.side, text.size.height));
    EXPECT_EQ(wrapper.origin.x, std::floor(150 - text.size.width / 2));
    EXPECT_GT(CGRectGetMaxX(text), wrapper.size.width); // overhangs by side + 3
    EXPECT_EQ(wrapper.origin.y, c.header ? 12 : c.height / 2 - c.side / 2);
  }
  // The full size measures from the wrapper's height before the layout.
  auto loading = EDLoadingView::viewWithFrame(CGRectMake(0, 0, 300, 400));
  loading->loadingText()->setText(QStringLiteral("Loading"));
  loading->layoutIfNeeded();
  const CGFloat height = loading->wrapperView()->frame().size.height;
  loading->setNeedsLayout();
  loading->layoutIfNeeded();
  EXPECT_EQ(loading->wrapperView()->frame().origin.y, std::floor((400 - height) / 2 - 22));
  EXPECT_TRUE(loading->backgroundColor()->isEqual(UIColor::colorWithWhite(1, 0.7)));
}

TEST_F(LoadingLabelDateViewsTest, MoreViewAndBadgeLabelLayOutAroundTheirText) {
  auto more = EDMoreView::viewWithFrame(CGRectMake(0, 0, 80, 21));
  EXPECT_EQ(more->moreLabel()->text(), QStringLiteral("More"));
  EXPECT_EQ(more->moreLabel()->font()->pointSize(), 13);
  ASSERT_TRUE(more->moreImage()->image());
  more->layoutIfNeeded();
  const CGRect label = more->moreLabel()->frame(), image = more->moreImage()->frame();
  EXPECT_EQ(label.origin.x, 0);
  EXPECT_EQ(label.origin.y, std::round((21 - label.size.height) / 2));
  EXPECT_EQ(image.origin.x, CGRectGetMaxX(label) + 5);
  EXPECT_EQ(image.origin.y, std::round((21 - image.size.height) / 2));
  EXPECT_EQ(more->sizeThatFits(CGSizeZero).width, CGRectGetMaxX(image));
  more->setHidden(true);
  EXPECT_TRUE(more->isHidden() && more->moreLabel()->isHidden() && more->moreImage()->isHidden());
  more->setHidden(false);
  EXPECT_FALSE(more->moreLabel()->isHidden() || more->moreImage()->isHidden());

  auto badge = EDBackgroundedLabel::viewWithFrame(CGRectMake(40, 30, 10, 10));
  badge->setText(QStringLiteral("12"));
  badge->sizeToFit();
  const CGSize text = badge->labelView()->sizeThatFits(CGSizeZero);
  EXPECT_EQ(badge->frame(), CGRectMake(0, 0, text.width + 15, text.height));
  EXPECT_EQ(badge->backgroundView()->frame(), badge->bounds());
  badge->setFrame(CGRectMake(0, 0, 40, 30));
  badge->layoutIfNeeded();
  const CGRect centred = badge->labelView()->frame();
  EXPECT_EQ(centred.origin.x, std::round(20 - centred.size.width / 2));
  EXPECT_EQ(centred.origin.y, std::round(15 - centred.size.height / 2));
  EXPECT_EQ(badge->backgroundView()->frame(), badge->bounds());
}

TEST_F(LoadingLabelDateViewsTest, DateViewSetsItsLabelsRightAlignedOnTheBottomEdge) {
  auto dates = EDDateView::viewWithFrame(CGRectMake(0, 0, 200, 40));
  dates->dateLabel()->setText(QStringLiteral("3/2/14"));
  const CGSize dateOnly = dates->sizeThatFits(CGSizeMake(1, 1));
  const CGFloat dateWidth = std::ceil(dates->dateLabel()->frame().size.width);
  EXPECT_EQ(dateOnly, CGSizeMake(dateWidth, dates->timeLabel()->font()->lineHeight()));
  EXPECT_EQ(CGRectGetMaxX(dates->dateLabel()->frame()), 200);

  dates->timeLabel()->setText(QStringLiteral("12:00 PM"));
  dates->setNeedsLayout();
  dates->layoutIfNeeded();
  const CGRect time = dates->timeLabel()->frame(), date = dates->dateLabel()->frame();
  EXPECT_EQ(CGRectGetMaxY(time), 40);
  EXPECT_GE(CGRectGetMaxX(time), 200);
  EXPECT_LE(CGRectGetMaxX(date), time.origin.x + 1);
  EXPECT_NEAR(dates->contentWidth(), 200 - date.origin.x, 1);
}

TEST_F(LoadingLabelDateViewsTest, ExpandingViewJoinsTheTextsAndHidesTheButtonWhenTheTextFits) {
  auto button = std::make_shared<UIView>(CGRectMake(0, 0, 40, 16));
  auto view = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(0, 0, 260, 36), button, false);
  const UILabelPtr title = labelWith(QStringLiteral("History"), UIFont::boldSystemFontOfSize(13));
  const UILabelPtr body = labelWith(QStringLiteral("Printing"), UIFont::systemFontOfSize(13));

  EXPECT_EQ(view->newAttributedStringFromLabel1Label2(nullptr, body)->string(), QStringLiteral("Printing"));
  const auto joined = view->newAttributedStringFromLabel1Label2(title, body);
  EXPECT_EQ(joined->string(), QStringLiteral("History - Printing"));
  EXPECT_EQ(joined->attributeAtIndex(kCTFontAttributeName, 0).value<UIFontPtr>()->fontName(),
            title->font()->fontName());
  const auto rest = joined->attributeAtIndex(kCTParagraphStyleAttributeName, 9).value<NSParagraphStylePtr>();
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->minimumLineHeight(), body->font()->lineHeight());

  // A short text fits while closed: no button; a long one keeps it.
  view->setLabel1Label2(nullptr, body);
  view->layoutIfNeeded();
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(view->accessibilityLabel(), QStringLiteral("Printing"));
  view->setLabel1Label2(nullptr, labelWith(kSummary, UIFont::systemFontOfSize(13)));
  view->layoutIfNeeded();
  EXPECT_FALSE(button->isHidden());
}

// A tap on the button view asks the delegate for the whole text's height at the view's width; an
// open view asks as soon as its labels are set. The delegate is not owned.
TEST_F(LoadingLabelDateViewsTest, ExpandingViewAsksItsDelegateForRoomOnATap) {
  auto button = std::make_shared<UIView>(CGRectMake(220, 20, 40, 16));
  auto view = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(20, 40, 260, 36), button, false);
  view->addSubview(button);
  window->addSubview(view);
  auto log = std::make_shared<DelegateLog>();
  view->setDelegate(log);
  view->setLabel1Label2(nullptr, labelWith(kSummary, UIFont::systemFontOfSize(13)));
  window->layoutIfNeeded();
  EXPECT_TRUE(log->heights.empty());

  UIEventGenerator touches(window);
  touches.tapView(button);
  ASSERT_EQ(log->heights.size(), 1u);
  EXPECT_GT(log->heights[0], 36);
  EXPECT_EQ(log->heights[0], std::ceil(view->fullSize().height));
  EXPECT_EQ(log->heights[0], std::ceil(log->heights[0]));

  auto open = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(0, 0, 260, 36), nullptr, true);
  open->setDelegate(log);
  open->setLabel1Label2(nullptr, labelWith(kSummary, UIFont::systemFontOfSize(13)));
  EXPECT_EQ(log->heights.size(), 2u);

  // Gone delegate: the tap tells no one.
  log.reset();
  touches.tapView(button);
  EXPECT_FALSE(view->delegate());
}

// Each view draws in the fonts of its own labels, whatever another view was given first.
TEST_F(LoadingLabelDateViewsTest, ExpandingViewFontsBelongToEachView) {
  auto small = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(0, 0, 200, 30), nullptr, false);
  auto large = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(0, 0, 200, 30), nullptr, false);
  const auto first = small->newAttributedStringFromLabel1Label2(
      labelWith(QStringLiteral("A"), UIFont::systemFontOfSize(10)), labelWith(QStringLiteral("B"), UIFont::systemFontOfSize(11)));
  const auto second = large->newAttributedStringFromLabel1Label2(
      labelWith(QStringLiteral("A"), UIFont::systemFontOfSize(20)), labelWith(QStringLiteral("B"), UIFont::systemFontOfSize(22)));
  EXPECT_EQ(first->attributeAtIndex(kCTFontAttributeName, 0).value<UIFontPtr>()->pointSize(), 10);
  EXPECT_EQ(second->attributeAtIndex(kCTFontAttributeName, 0).value<UIFontPtr>()->pointSize(), 20);
  EXPECT_EQ(second->attributeAtIndex(kCTFontAttributeName, 4).value<UIFontPtr>()->pointSize(), 22);
  // A view given its first label only later still has a font for it.
  const auto later = small->newAttributedStringFromLabel1Label2(
      labelWith(QStringLiteral("Late"), UIFont::systemFontOfSize(16)), labelWith(QStringLiteral("B"), UIFont::systemFontOfSize(11)));
  EXPECT_EQ(later->attributeAtIndex(kCTFontAttributeName, 0).value<UIFontPtr>()->pointSize(), 16);
}

class LoadingLabelDateViewsGoldenTest : public DeviceGoldenTest {};

// Full and header loading views, the More view, badge labels, date labels and a closed expanding
// summary with its button.
TEST_P(LoadingLabelDateViewsGoldenTest, DisplayViewsSheet) {
  const bool pad = isPad();
  const CGFloat width = pad ? 420 : 320;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 330));
  window->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));

  auto full = EDLoadingView::viewWithFrame(CGRectMake(0, 0, width / 2 - 5, 140));
  full->loadingText()->setText(QStringLiteral("Loading"));
  window->addSubview(full);
  auto header = EDLoadingView::viewWithFrame(CGRectMake(width / 2 + 5, 0, width / 2 - 5, 140));
  header->setIsHeaderSpinner(true);
  header->loadingText()->setText(QStringLiteral("Uploading file"));
  window->addSubview(header);

  auto more = EDMoreView::viewWithFrame(CGRectMake(10, 150, 80, 21));
  window->addSubview(more);
  CGFloat x = 110;
  for (const char *count : {"3", "12", "1,234"}) {
    auto badge = EDBackgroundedLabel::viewWithFrame(CGRectMake(0, 0, 10, 10));
    badge->setText(QString::fromLatin1(count));
    badge->sizeToFit();
    badge->setFrame(CGRectMake(x, 150, badge->frame().size.width, badge->frame().size.height));
    window->addSubview(badge);
    x += badge->frame().size.width + 10;
  }

  auto dates = EDDateView::viewWithFrame(CGRectMake(10, 185, width - 20, 20));
  dates->dateLabel()->setText(QStringLiteral("Mar 2, 2014"));
  dates->timeLabel()->setText(QStringLiteral(" 12:00 PM"));
  dates->setBackgroundColor(UIColor::whiteColor());
  window->addSubview(dates);

  auto button = std::make_shared<UIView>(CGRectMake(width - 60, 34, 40, 18));
  button->setBackgroundColor(UIColor::colorWithRed(0, 0.48, 0.99, 1));
  auto summary = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(CGRectMake(10, 215, width - 20, 54),
                                                                           button, false);
  summary->setBackgroundColor(UIColor::whiteColor());
  summary->addSubview(button);
  const UILabelPtr title = labelWith(QStringLiteral("The Printed Book"), UIFont::boldSystemFontOfSize(14));
  const UILabelPtr body = labelWith(kSummary, UIFont::systemFontOfSize(14), UIColor::darkGrayColor());
  summary->setLabel1Label2(title, body);
  window->addSubview(summary);
  window->layoutIfNeeded();
  // Stopped in one place: spinners turn with the clock.
  full->spinner()->stopAnimating();
  full->spinner()->setHidesWhenStopped(false);
  header->spinner()->stopAnimating();
  header->spinner()->setHidesWhenStopped(false);

  EXPECT_TRUE(matchesGolden(composed(*window), QStringLiteral("display-views-") + GetParam(),
                            QStringLiteral("shell/shell-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, LoadingLabelDateViewsGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
