// The footer of the roster and the instructors pane: each mode's buttons and nothing else, the
// contributors help text until Email All is enabled, the contributor button's form fixed when it
// is made, taps reaching the delegate, and the help link opened under the URL policy.

#include "LumoraTest.h"

#include "Controllers/Teacher/Admin/EDAdimSettingsFooterView.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITextInput.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDAdimSettingsFooterTestDelegate : public EDAdimSettingsFooterViewDelegate {
public:
  void leaveCourseTapped(const UIButtonPtr &) override { taps << "leave"; }
  void emailButtonTapped(const UIButtonPtr &) override { taps << "email"; }
  void contributorButtonTapped(const UIButtonPtr &) override { taps << "contributor"; }
  void approveAllButtonTapped(const UIButtonPtr &) override { taps << "approve"; }
  void blockAllButtonTapped(const UIButtonPtr &) override { taps << "block"; }
  QStringList taps;
};

} // namespace

class EDAdimSettingsFooterViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 700, 400));
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window.reset();
    LumoraTest::TearDown();
  }
  EDAdimSettingsFooterViewPtr footer(unsigned int mode, bool contributor = false, CGFloat height = 90) {
    auto view = std::make_shared<EDAdimSettingsFooterView>(CGRectMake(0, 0, 700, height));
    view->setConfigurationMode(mode);
    view->setLoggedInTeacherIsContributor(contributor);
    view->setDelegate(delegate);
    window->addSubview(view);
    window->layoutIfNeeded();
    return view;
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(1);
  }
  static bool shown(const UIViewPtr &view) { return view && !view->isHidden() && view->superview(); }

  std::shared_ptr<EDAdimSettingsFooterTestDelegate> delegate = std::make_shared<EDAdimSettingsFooterTestDelegate>();
  UIWindowPtr window;
};

TEST_F(EDAdimSettingsFooterViewTest, TheRosterModeShowsOnlyBlockAllAndApproveAllSideBySide) {
  const auto view = footer(EDAdimSettingsFooterView::Roster);
  EXPECT_TRUE(shown(view->blockAllButton()));
  EXPECT_TRUE(shown(view->approveAllButton()));
  EXPECT_FALSE(shown(view->emailButton()));
  EXPECT_FALSE(shown(view->contributorButton()));
  EXPECT_FALSE(view->hasFooterLabel());
  EXPECT_EQ(view->blockAllButton()->frame(), CGRectMake(0, 15, 220, 42));
  EXPECT_EQ(view->approveAllButton()->frame(), CGRectMake(243, 15, 220, 42));
  EXPECT_NEAR(view->containerView()->frame().size.width, 463, 1) << "integral";
  EXPECT_NEAR(CGRectGetMidX(view->containerView()->frame()), 350, 1);
  tap(view->blockAllButton());
  tap(view->approveAllButton());
  EXPECT_EQ(delegate->taps, (QStringList{"block", "approve"}));
}

TEST_F(EDAdimSettingsFooterViewTest, InstructorsShowTheHelpTextUntilEmailAllIsEnabled) {
  const auto view = footer(EDAdimSettingsFooterView::Instructors, false, 300);
  ASSERT_TRUE(view->hasFooterLabel());
  const auto label = view->footerLabel();
  EXPECT_TRUE(shown(label));
  EXPECT_FALSE(shown(view->emailButton()));
  EXPECT_FALSE(shown(view->blockAllButton()));
  EXPECT_EQ(view->contributorButton()->titleForState(UIControlStateNormal), "Add a Contributor");
  EXPECT_EQ(view->contributorButton()->frame().origin.y, CGRectGetMaxY(label->UIView::frame()) + 30);
  EXPECT_EQ(view->containerView()->frame().size.height, 300);

  // Only the link part opens, under the URL policy.
  const QString text = label->attributedText()->string();
  const NSUInteger linkAt = NSUInteger(text.indexOf(QStringLiteral("Learn more")));
  ASSERT_GT(linkAt, 0u);
  const auto at = [&](NSUInteger index) {
    const CGRect r = label->firstRectForRange(UITextRange::withRange(NSMakeRange(index, 2)));
    return label->convertRectToView(r, nullptr);
  };
  const CGRect plain = at(4);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(plain), CGRectGetMidY(plain)));
  advance(1);
  EXPECT_TRUE(desktopOpenedURLs().isEmpty());
  const CGRect link = at(linkAt + 3);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(link), CGRectGetMidY(link)));
  advance(1);
  EXPECT_EQ(desktopOpenedURLs(), QStringList{EDContributorsHelpSettings::helpURL().absoluteString()});

  view->setEmailButtonEnabled(true);
  window->layoutIfNeeded();
  EXPECT_FALSE(view->hasFooterLabel());
  EXPECT_FALSE(label->superview());
  EXPECT_TRUE(shown(view->emailButton()));
  EXPECT_TRUE(view->emailButton()->isEnabled());
  EXPECT_EQ(view->contributorButton()->frame(), CGRectMake(0, 15, 220, 42));
  EXPECT_EQ(view->emailButton()->frame(), CGRectMake(243, 15, 220, 42));
  tap(view->emailButton());
  tap(view->contributorButton());
  EXPECT_EQ(delegate->taps, (QStringList{"email", "contributor"}));
}

TEST_F(EDAdimSettingsFooterViewTest, TheContributorButtonKeepsTheFormItWasMadeIn) {
  const auto view = footer(EDAdimSettingsFooterView::Instructors, true);
  view->setEmailButtonEnabled(true);
  window->layoutIfNeeded();
  EXPECT_EQ(view->contributorButton()->titleForState(UIControlStateNormal), "Leave Course");
  EXPECT_FALSE(view->contributorButton()->imageForState(UIControlStateNormal));
  view->setLoggedInTeacherIsContributor(false);
  view->setNeedsLayout();
  window->layoutIfNeeded();
  EXPECT_EQ(view->contributorButton()->titleForState(UIControlStateNormal), "Leave Course");
  tap(view->contributorButton());
  EXPECT_EQ(delegate->taps, QStringList{"leave"});
}
