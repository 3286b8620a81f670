#include "UIPopoverTestSupport.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UIToolbar.h"

using namespace lumora::test;

namespace {

class RecordingPresentationDelegate : public UIPopoverPresentationControllerDelegate {
public:
  void prepareForPopoverPresentation(const UIPopoverPresentationControllerPtr &) override {
    calls.append(QStringLiteral("prepare"));
  }
  bool popoverPresentationControllerShouldDismissPopover(const UIPopoverPresentationControllerPtr &) override {
    calls.append(QStringLiteral("should"));
    return true;
  }
  void popoverPresentationControllerDidDismissPopover(const UIPopoverPresentationControllerPtr &) override {
    calls.append(QStringLiteral("did"));
  }
  void willRepositionPopoverToRectInView(const UIPopoverPresentationControllerPtr &, CGRect *rect,
                                         UIViewPtr *) override {
    calls.append(QStringLiteral("reposition"));
    rect->origin.x += 100;
  }
  QStringList calls;
};

class UIPopoverPresentationControllerTest : public PopoverTest {
protected:
  // A controller in the popover style anchored at a rectangle of `source`, presented animated.
  std::shared_ptr<Traced> presentFrom(const UIViewPtr &source, const CGRect &rect) {
    auto menu = make("menu");
    menu->setModalPresentationStyle(UIModalPresentationPopover);
    menu->setPreferredContentSize({300, 200});
    const auto popover = menu->popoverPresentationController();
    popover->setSourceView(source);
    popover->setSourceRect(rect);
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    popover->setDelegate(presentationDelegate);
    popover->setUserDismissalHandler([this] { presentationDelegate->calls.append(QStringLiteral("handler")); });
    root->presentViewControllerAnimatedCompletion(menu, true, [this] { ++completions; });
    return menu;
  }
  std::shared_ptr<RecordingPresentationDelegate> presentationDelegate =
      std::make_shared<RecordingPresentationDelegate>();
  int completions = 0;
};

TEST_F(UIPopoverPresentationControllerTest, OnATabletThePopoverStyleShowsAPopoverOverThePresenter) {
  auto anchor = addAnchor({{300, 300}, {40, 40}});
  auto menu = presentFrom(anchor, anchor->bounds());
  EXPECT_EQ(completions, 0);
  advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root->presentedViewController(), menu);
  EXPECT_EQ(menu->popoverPresentationController()->presentingViewController(), root);
  EXPECT_EQ(root->view()->window(), window) << "the presenter stays on screen";
  EXPECT_EQ(take(), trace({"menu:load", "menu:willAppear(presented)", "menu:didAppear"}));
  const auto popover = menu->popoverPresentationController();
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(inWindow(popover->popoverView()), (CGRect{{170, 340}, {300, 213}}));
  EXPECT_EQ(inWindow(menu->view()), (CGRect{{170, 353}, {300, 200}}));
  EXPECT_EQ(menu->topLayoutGuide().length(), 0) << "no status bar over a popover";

  // A new preferred size resizes it in place.
  menu->setPreferredContentSize({300, 250});
  advance(1);
  EXPECT_EQ(inWindow(menu->view()), (CGRect{{170, 353}, {300, 250}}));

  // Closed by code: nobody is told.
  root->dismissViewControllerAnimatedCompletion(true);
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(menu->view()->window(), nullptr);
  EXPECT_EQ(presentationDelegate->calls, QStringList{"prepare"});
  EXPECT_EQ(window->subviews().back(), root->view());
}

TEST_F(UIPopoverPresentationControllerTest, ATapOutsideDismissesThePresentedControllerThenTells) {
  auto anchor = addAnchor({{300, 300}, {40, 40}});
  auto menu = presentFrom(anchor, anchor->bounds());
  advance(1);
  tap({250, 400});
  EXPECT_EQ(root->presentedViewController(), menu) << "a tap inside";
  tap({700, 900});
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(presentationDelegate->calls, (QStringList{"prepare", "should", "did", "handler"}));
}

TEST_F(UIPopoverPresentationControllerTest, ATurnAsksTheDelegateAndTheAnchorMoves) {
  auto anchor = addAnchor({{300, 300}, {40, 40}});
  auto menu = presentFrom(anchor, anchor->bounds());
  advance(1);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight, true);
  advance(1);
  const auto popover = menu->popoverPresentationController();
  EXPECT_EQ(presentationDelegate->calls, (QStringList{"prepare", "reposition"}));
  EXPECT_EQ(popover->sourceRect(), (CGRect{{100, 0}, {40, 40}}));
  const CGRect a = anchor->convertRectToView({{100, 0}, {40, 40}}, popover->dimmingView());
  EXPECT_EQ(CGRectGetMidX(popover->popoverView()->frame()) + popover->backgroundView()->arrowOffset(),
            CGRectGetMidX(a));
  EXPECT_EQ(popover->dimmingView()->bounds().size, (CGSize{1024, 768}));
}

TEST_F(UIPopoverPresentationControllerTest, FromABarItemItsBarStaysTouchableUntilCleared) {
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 980, 768, 44));
  auto add = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString());
  toolbar->setItems({UIBarButtonItem::flexibleSpaceItem(), add});
  root->view()->addSubview(toolbar);
  window->layoutIfNeeded();
  ASSERT_TRUE(add->view());
  auto menu = make("menu");
  menu->setModalPresentationStyle(UIModalPresentationPopover);
  menu->setPreferredContentSize({300, 200});
  const auto popover = menu->popoverPresentationController();
  popover->setBarButtonItem(add);
  root->presentViewControllerAnimatedCompletion(menu, true, [&] { ++completions; });
  advance(1);
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown);
  const CGRect item = inWindow(add->view());
  EXPECT_EQ(CGRectGetMaxY(inWindow(popover->popoverView())), CGRectGetMinY(item));
  ASSERT_EQ(popover->passthroughViews().size(), 1u);
  EXPECT_EQ(popover->passthroughViews().front(), toolbar);
  tap({100, 1000});
  EXPECT_EQ(root->presentedViewController(), menu) << "the toolbar passes taps through";
  popover->setPassthroughViews({});
  tap({100, 1000});
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UIPopoverPresentationControllerTest, APhonePresentsThePopoverStyleFullScreen) {
  useDevice(QStringLiteral("phone"));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  root = showRoot();
  auto anchor = addAnchor({{100, 100}, {40, 40}});
  auto menu = presentFrom(anchor, anchor->bounds());
  advance(1);
  EXPECT_EQ(root->presentedViewController(), menu);
  EXPECT_EQ(inWindow(menu->view()), window->bounds());
  EXPECT_EQ(menu->popoverPresentationController()->popoverView(), nullptr);
}

TEST_F(UIPopoverPresentationControllerTest, OnlyThePopoverStyleHasAPopoverPresentationController) {
  auto sheet = make("sheet");
  EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
  sheet->setModalPresentationStyle(UIModalPresentationPopover);
  const auto popover = sheet->popoverPresentationController();
  ASSERT_TRUE(popover);
  EXPECT_EQ(sheet->popoverPresentationController(), popover) << "made once";
  EXPECT_EQ(popover->presentedViewController(), sheet);
  EXPECT_EQ(popover->permittedArrowDirections(), NSUInteger(UIPopoverArrowDirectionAny));
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUnknown);
}

} // namespace
