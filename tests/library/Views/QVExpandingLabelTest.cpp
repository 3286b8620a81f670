#include "TouchWindowTest.h"

#include "CoreGraphics/CGPath.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "Views/QVExpandingLabel.h"

#include <cmath>

using namespace lumora::test;

namespace {

const QString kLongText =
    QStringLiteral("Week one covers the history of the field, the reading list and how the assignments are marked. "
                   "Week two starts the practical work: bring the lab notes from the first session and the forms "
                   "signed by your tutor, and read the second and third chapters before the seminar on Thursday.");

class RecordingDelegate : public QVExpandingLabelDelegate {
public:
  bool expandingLabelShouldExpand(const QVExpandingLabelPtr &label) override {
    told.push_back(label);
    return false;
  }
  std::vector<QVExpandingLabelPtr> told;
};

UIButtonPtr moreButton() {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitleForState(QStringLiteral("More"), UIControlStateNormal);
  button->setFrame(CGRectMake(0, 0, 40, 18));
  return button;
}

} // namespace

class QVExpandingLabelTest : public TouchWindowTest {
protected:
  QVExpandingLabelPtr makeLabel(const QString &text, CGFloat height = 200) {
    auto label = QVExpandingLabel::labelWithFrame(CGRectMake(20, 20, 200, height));
    label->setTextAttributes({{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))}});
    label->setText(text);
    label->setDelegate(delegate);
    window->addSubview(label);
    return label;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(QVExpandingLabelTest, StartsExpandedWithAReadOnlyTextView) {
  auto label = makeLabel(kLongText);
  label->layoutIfNeeded();
  EXPECT_TRUE(label->isExpanded());
  EXPECT_FALSE(label->hasGradient());
  EXPECT_EQ(label->numberOfLines(), 2u);
  EXPECT_EQ(label->textMode(), 4);
  EXPECT_EQ(label->gradientHeight(), 22);
  const UITextViewPtr &text = label->textView();
  EXPECT_EQ(text->superview(), label);
  EXPECT_EQ(text->UIView::frame(), label->bounds());
  EXPECT_FALSE(text->isEditable());
  EXPECT_FALSE(text->isScrollEnabled());
  EXPECT_EQ(text->textContainer()->lineFragmentPadding(), 0);
  EXPECT_EQ(text->dataDetectorTypes(), NSUInteger(UIDataDetectorTypeAll));
  // Without a More button the whole text shows, with nothing to flow around.
  EXPECT_EQ(text->textContainer()->maximumNumberOfLines(), 0u);
  EXPECT_TRUE(text->textContainer()->exclusionPaths().empty());
  EXPECT_EQ(text->text(), kLongText);
}

TEST_F(QVExpandingLabelTest, MoreButtonCollapsesAndATapExpands) {
  auto label = makeLabel(kLongText);
  const CGFloat whole = label->heightForWidth(200);
  label->setMoreButton(moreButton());
  label->layoutIfNeeded();
  ASSERT_FALSE(label->isExpanded());
  const CGFloat collapsed = label->heightForWidth(200);
  EXPECT_LT(collapsed, whole);
  EXPECT_EQ(collapsed, std::ceil(collapsed));
  const UITextViewPtr &text = label->textView();
  EXPECT_EQ(text->textContainer()->maximumNumberOfLines(), 2u);
  // Bottom-right corner of the collapsed text, and the one area the text keeps out of.
  const UIButtonPtr more = label->moreButton();
  EXPECT_EQ(more->superview(), label);
  EXPECT_FALSE(more->isHidden());
  EXPECT_EQ(more->frame(), CGRectMake(160, collapsed - 18, 40, 18));
  ASSERT_EQ(text->textContainer()->exclusionPaths().size(), 1u);
  EXPECT_EQ(CGPathGetBoundingBox(text->textContainer()->exclusionPaths()[0]), more->frame());
  EXPECT_TRUE(delegate->told.empty());

  UIEventGenerator input(window);
  input.tapView(more);
  label->layoutIfNeeded();
  EXPECT_TRUE(label->isExpanded());
  EXPECT_TRUE(more->isHidden());
  EXPECT_EQ(text->textContainer()->maximumNumberOfLines(), 0u);
  EXPECT_TRUE(text->textContainer()->exclusionPaths().empty());
  EXPECT_EQ(label->heightForWidth(200), whole);
  ASSERT_EQ(delegate->told.size(), 1u);
  EXPECT_EQ(delegate->told[0], label);
}

TEST_F(QVExpandingLabelTest, TextThatFitsExpandsAtLayoutWithoutTellingTheDelegate) {
  auto label = makeLabel(QStringLiteral("One short line."));
  label->setMoreButton(moreButton());
  EXPECT_FALSE(label->isExpanded());
  label->layoutIfNeeded();
  EXPECT_TRUE(label->isExpanded());
  EXPECT_TRUE(label->moreButton()->isHidden());
  EXPECT_EQ(label->textView()->textContainer()->maximumNumberOfLines(), 0u);
  EXPECT_TRUE(label->textView()->textContainer()->exclusionPaths().empty());
  EXPECT_TRUE(delegate->told.empty());
}

TEST_F(QVExpandingLabelTest, OnlyACollapsedToExpandedChangeTellsTheDelegate) {
  auto label = makeLabel(kLongText);
  label->setExpanded(true);
  EXPECT_TRUE(delegate->told.empty());
  label->setExpanded(false);
  EXPECT_EQ(label->textView()->textContainer()->maximumNumberOfLines(), 2u);
  label->setNumberOfLines(3);
  EXPECT_EQ(label->textView()->textContainer()->maximumNumberOfLines(), 3u);
  label->setExpanded(true);
  EXPECT_EQ(delegate->told.size(), 1u);
  // Expanded: the limit waits for the next collapse.
  label->setNumberOfLines(4);
  EXPECT_EQ(label->textView()->textContainer()->maximumNumberOfLines(), 0u);
  label->setExpanded(false);
  EXPECT_EQ(label->textView()->textContainer()->maximumNumberOfLines(), 4u);
}

TEST_F(QVExpandingLabelTest, AReplacedMoreButtonLeavesAndNoLongerExpands) {
  auto label = makeLabel(kLongText);
  const UIButtonPtr first = moreButton();
  label->setMoreButton(first);
  label->setMoreButton(moreButton());
  label->layoutIfNeeded();
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_TRUE(first->allTargets().empty());
  first->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(label->isExpanded());
  label->moreButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(label->isExpanded());
}

TEST_F(QVExpandingLabelTest, FadeStopsTheGradientHeightAboveTheBottom) {
  auto label = makeLabel(kLongText, 110);
  label->setMoreButton(moreButton());
  label->setHasGradient(true);
  label->layoutIfNeeded();
  const CAGradientLayerPtr &fade = label->gradientLayer();
  EXPECT_EQ(label->textView()->layer()->mask(), fade);
  ASSERT_EQ(fade->locations().size(), 4u);
  const double expected[] = {0, 0.8, 0.9333, 0.9833};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(fade->locations()[i], expected[i], 1e-4) << i;
  EXPECT_EQ(fade->frame(), label->bounds());
  auto alphas = [&] {
    std::vector<double> out;
    for (const CGColorRef &c : fade->colors())
      out.push_back(CGColorGetAlpha(c));
    return out;
  };
  const std::vector<double> collapsed = alphas();
  ASSERT_EQ(collapsed.size(), 4u);
  EXPECT_NEAR(collapsed[0], 1, 1e-6);
  EXPECT_NEAR(collapsed[1], 1, 1e-6);
  EXPECT_NEAR(collapsed[2], 0.33, 1e-6);
  EXPECT_NEAR(collapsed[3], 0.1, 1e-6);

  label->setExpanded(true);
  label->layoutIfNeeded();
  EXPECT_EQ(alphas(), std::vector<double>(4, 1.0));

  label->setGradientHeight(11);
  label->layoutIfNeeded();
  EXPECT_NEAR(fade->locations()[1], 0.9, 1e-9);
  label->setHasGradient(false);
  EXPECT_EQ(label->textView()->layer()->mask(), nullptr);
}

TEST_F(QVExpandingLabelTest, TextModeDecidesWhatIsReadAsHTML) {
  struct Case {
    NSInteger mode;
    QString text;
    QString shown;
  };
  const Case cases[] = {
      {4, QStringLiteral("<b>Bold</b> move"), QStringLiteral("Bold move")},
      {4, QStringLiteral("Caf&#233; hours"), QStringLiteral("Caf\u00e9 hours")},
      {4, QStringLiteral("1 <\n2 > 0"), QStringLiteral("1 <\n2 > 0")},
      {4, QStringLiteral("Plain words"), QStringLiteral("Plain words")},
      {2, QStringLiteral("x &#65;"), QStringLiteral("x A")},
      {0, QStringLiteral("<b>Bold</b>"), QStringLiteral("<b>Bold</b>")},
  };
  for (const Case &c : cases) {
    auto label = makeLabel(QString());
    label->setTextMode(c.mode);
    label->setText(c.text);
    EXPECT_EQ(label->textView()->text(), c.shown) << c.mode << " " << c.text.toStdString();
    // The owner's attributes lie over the whole text.
    const UIFontPtr font =
        label->textView()->attributedText()->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 14);
  }
}

TEST_F(QVExpandingLabelTest, TheSameTextAgainLeavesTheTextViewAlone) {
  auto label = makeLabel(QStringLiteral("First"));
  label->textView()->setText(QStringLiteral("Edited in place"));
  label->setText(QStringLiteral("First"));
  EXPECT_EQ(label->textView()->text(), QStringLiteral("Edited in place"));
  label->setText(QString());
  EXPECT_EQ(label->textView()->text(), QString());
  EXPECT_TRUE(label->text().isNull());
}
