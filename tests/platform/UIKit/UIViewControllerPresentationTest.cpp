#include "UIViewControllerTestTrace.h"

#include "../QuartzCore/GoldenImage.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

using namespace lumora::test;

namespace {

class UIViewControllerPresentationTest : public ControllerTest {
protected:
  // Presents `presented` from `from`, animated; counts completions.
  void present(const UIViewControllerPtr &from, const UIViewControllerPtr &presented, bool animated = true) {
    from->presentViewControllerAnimatedCompletion(presented, animated, [this] { ++presentCompletions; });
  }
  void dismiss(const UIViewControllerPtr &from, bool animated = true) {
    from->dismissViewControllerAnimatedCompletion(animated, [this] { ++dismissCompletions; });
  }
  int presentCompletions = 0;
  int dismissCompletions = 0;
};

struct StyleCase {
  const char *device;
  UIModalPresentationStyle style;
  CGSize preferred;
  CGRect frame;
  bool presenterStays;
  bool dimmed;
};

class PresentationStyles : public UIViewControllerPresentationTest, public ::testing::WithParamInterface<StyleCase> {};

// Where each style puts the presented view, whether the presenter stays on screen (and hears
// nothing), and that the completion waits for the animation.
TEST_P(PresentationStyles, PlaceThePresentedViewAndKeepOrHideThePresenter) {
  const StyleCase c = GetParam();
  useDevice(QString::fromLatin1(c.device));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto root = showRoot();
  auto sheet = make("sheet");
  sheet->setModalPresentationStyle(c.style);
  sheet->setPreferredContentSize(c.preferred);
  present(root, sheet);
  EXPECT_EQ(presentCompletions, 0) << "not before the animation has run";
  EXPECT_EQ(root->presentedViewController(), sheet);
  EXPECT_EQ(sheet->presentingViewController(), root);
  advance(0.1);
  EXPECT_EQ(presentCompletions, 0);
  advance(1);
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_EQ(sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr), c.frame);
  EXPECT_EQ(sheet->view()->window(), window);
  EXPECT_EQ(root->view()->window() != nullptr, c.presenterStays);
  const QStringList shown{"sheet:load", "sheet:willAppear(presented)", "sheet:didAppear"};
  const QStringList hidden{"sheet:load", "root:willDisappear", "sheet:willAppear(presented)", "sheet:didAppear",
                           "root:didDisappear"};
  EXPECT_EQ(take(), trace(c.presenterStays ? shown : hidden));
  // The dimming view lies between the presenter and the sheet.
  const UIViewPtr container = window->subviews().back();
  const bool dimmed = container->subviews().size() == 2 && container->subviews().front()->alpha() > 0.3 &&
                      sheet->view()->isDescendantOfView(container->subviews().back().get());
  EXPECT_EQ(dimmed, c.dimmed);

  dismiss(sheet);
  advance(1);
  EXPECT_EQ(dismissCompletions, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(sheet->presentingViewController(), nullptr);
  EXPECT_EQ(sheet->view()->window(), nullptr);
  EXPECT_EQ(root->view()->window(), window);
  EXPECT_EQ(root->view()->frame(), window->bounds());
  const QStringList gone{"sheet:willDisappear(dismissed)", "sheet:didDisappear"};
  const QStringList back{"sheet:willDisappear(dismissed)", "root:willAppear", "sheet:didDisappear", "root:didAppear"};
  EXPECT_EQ(take(), trace(c.presenterStays ? gone : back));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, PresentationStyles,
    ::testing::Values(
        StyleCase{"tablet", UIModalPresentationFullScreen, {}, {{0, 0}, {768, 1024}}, false, false},
        StyleCase{"tablet", UIModalPresentationPageSheet, {}, {{0, 0}, {768, 1024}}, true, true},
        StyleCase{"tablet", UIModalPresentationFormSheet, {}, {{114, 202}, {540, 620}}, true, true},
        StyleCase{"tablet", UIModalPresentationFormSheet, {540, 354}, {{114, 335}, {540, 354}}, true, true},
        StyleCase{"tablet", UIModalPresentationOverFullScreen, {}, {{0, 0}, {768, 1024}}, true, false},
        StyleCase{"tablet", UIModalPresentationOverFullScreenPrivate, {}, {{0, 0}, {768, 1024}}, true, false},
        StyleCase{"phone", UIModalPresentationFormSheet, {}, {{0, 0}, {375, 667}}, false, false},
        StyleCase{"phone", UIModalPresentationPageSheet, {}, {{0, 0}, {375, 667}}, false, false}));

// A sheet controller that answers its own preferred size and, as screens did before OS 8, sizes
// its view's superview in viewWillLayoutSubviews: the sheet takes the size, the dimming stays.
TEST_F(UIViewControllerPresentationTest, ASheetSizedByItsControllerStaysCentredOverTheDimming) {
  class Sized : public UIViewController {
  public:
    CGSize preferredContentSize() const override { return {540, 354}; }
    void viewWillLayoutSubviews() override {
      if (const UIViewPtr super = view()->superview()) super->setBounds(CGRectMake(0, 0, 540, 354));
    }
  };
  useSystem(QStringLiteral("7.1"));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto root = showRoot();
  auto sheet = std::make_shared<Sized>();
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  present(root, sheet);
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr), CGRectMake(114, 335, 540, 354));
  EXPECT_EQ(window->subviews().back()->subviews().front()->frame(), window->bounds()) << "the dimming";
}

TEST_F(UIViewControllerPresentationTest, CrossDissolveFadesAndANonAnimatedPresentationIsDoneAtOnce) {
  auto root = showRoot();
  auto a = make("a");
  a->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  present(root, a);
  EXPECT_NEAR(a->view()->layer()->presentationLayer()->opacity(), 0, 1e-6) << "starts transparent";
  advance(1);
  EXPECT_EQ(a->view()->alpha(), 1);
  EXPECT_EQ(presentCompletions, 1);
  dismiss(a, false);
  EXPECT_EQ(dismissCompletions, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  present(root, a, false);
  EXPECT_EQ(presentCompletions, 2);
  EXPECT_TRUE(a->isAppeared());
}

TEST_F(UIViewControllerPresentationTest, EitherSideDismissesAndAStackGoesAsOne) {
  auto root = showRoot();
  auto a = make("a"), b = make("b");
  a->setModalPresentationStyle(UIModalPresentationFormSheet);
  present(root, a);
  advance(1);
  present(a, b);
  advance(1);
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_EQ(b->presentingViewController(), a);
  take();
  // The root dismisses what it presents, and what that presents goes with it; the root stayed
  // under the sheet and hears nothing.
  dismiss(root);
  advance(1);
  EXPECT_EQ(dismissCompletions, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(b->view()->window(), nullptr);
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_EQ(take(), trace({"b:willDisappear", "a:willAppear", "b:didDisappear", "a:didAppear",
                           "a:willDisappear(dismissed)", "a:didDisappear"}));
  // Nothing to dismiss: the completion still runs.
  dismiss(root);
  EXPECT_EQ(dismissCompletions, 2);
}

TEST_F(UIViewControllerPresentationTest, PresentingDuringAPresentationOrOnAPresenterIsRefusedWithOneLine) {
  auto root = showRoot();
  auto a = make("a"), b = make("b");
  int refusedCompletions = 0;
  ::testing::internal::CaptureStderr();
  present(root, a);
  root->presentViewControllerAnimatedCompletion(b, true, [&] { ++refusedCompletions; });
  advance(1);
  root->presentViewControllerAnimatedCompletion(b, true, [&] { ++refusedCompletions; });
  advance(1);
  auto loose = make("loose");
  loose->presentViewControllerAnimatedCompletion(b, true, [&] { ++refusedCompletions; });
  const QStringList lines =
      QString::fromStdString(::testing::internal::GetCapturedStderr()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains(QLatin1String("while a presentation is in progress!"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QLatin1String("which is already presenting"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains(QLatin1String("not in the window hierarchy"))) << lines[2].toStdString();
  EXPECT_EQ(refusedCompletions, 0);
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_EQ(root->presentedViewController(), a);
  EXPECT_FALSE(b->isViewLoaded());
}

// A completion is the caller's next step: the transition is over by then, so presenting or
// dismissing from it is not refused.
TEST_F(UIViewControllerPresentationTest, ACompletionMayPresentOrDismissAtOnce) {
  auto root = showRoot();
  auto a = make("a"), b = make("b");
  ::testing::internal::CaptureStderr();
  root->presentViewControllerAnimatedCompletion(a, true, [&] {
    root->dismissViewControllerAnimatedCompletion(
        true, [&] { root->presentViewControllerAnimatedCompletion(b, true, [this] { ++presentCompletions; }); });
  });
  advance(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(root->presentedViewController(), b);
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_EQ(a->presentingViewController(), nullptr);
}

// Dismissals asked for inside appearance callbacks wait for the running transition.
TEST_F(UIViewControllerPresentationTest, DismissInViewWillAppearWaitsForThePresentation) {
  auto root = showRoot();
  auto a = make("a");
  a->onWillAppear = [&] { dismiss(a); };
  present(root, a);
  advance(2);
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_EQ(dismissCompletions, 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(root->view()->window(), window);
  EXPECT_EQ(take(),
            trace({"a:load", "root:willDisappear", "a:willAppear(presented)", "a:didAppear", "root:didDisappear",
                   "a:willDisappear(dismissed)", "root:willAppear", "a:didDisappear", "root:didAppear"}));

  // The presenter's own viewWillAppear, during the dismissal, dismisses again: nothing is left.
  a->onWillAppear = nullptr;
  present(root, a);
  advance(1);
  root->onWillAppear = [&] { dismiss(root); };
  dismiss(a);
  advance(2);
  EXPECT_EQ(dismissCompletions, 3);
  EXPECT_TRUE(root->isAppeared());
  EXPECT_FALSE(a->isAppeared());
}

// An animator of the custom style, with what it was handed.
class Animator : public UIViewControllerAnimatedTransitioning {
public:
  double transitionDuration(const UIViewControllerContextTransitioningPtr &) override { return 0.25; }
  void animateTransition(const UIViewControllerContextTransitioningPtr &context) override {
    contexts.push_back(context);
    if (!completes) return;
    const UIViewControllerPtr to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
    const UIViewControllerPtr from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
    const bool presenting = to->presentingViewController() == from;
    if (presenting) {
      context->containerView()->addSubview(to->view());
      to->view()->setFrame(context->finalFrameForViewController(to));
      to->view()->setAlpha(0);
    } else {
      // As the kit's animator does: the presenter's view goes under the leaving one.
      context->containerView()->insertSubviewBelowSubview(to->view(), from->view());
    }
    UIView::animateWithDuration(
        transitionDuration(context), [=] { (presenting ? to : from)->view()->setAlpha(presenting ? 1 : 0); },
        [context](bool) { context->completeTransition(true); });
  }
  void animationEnded(bool completed) override { ended.push_back(completed); }
  std::vector<UIViewControllerContextTransitioningPtr> contexts;
  std::vector<bool> ended;
  bool completes = true;
};

class Delegate : public UIViewControllerTransitioningDelegate {
public:
  UIViewControllerAnimatedTransitioningPtr
  animationControllerForPresentedControllerPresentingControllerSourceController(const UIViewControllerPtr &,
                                                                                const UIViewControllerPtr &,
                                                                                const UIViewControllerPtr &) override {
    return animator;
  }
  UIViewControllerAnimatedTransitioningPtr
  animationControllerForDismissedController(const UIViewControllerPtr &) override {
    return animator;
  }
  std::shared_ptr<Animator> animator = std::make_shared<Animator>();
};

TEST_F(UIViewControllerPresentationTest, ACustomPresentationRunsTheDelegatesAnimators) {
  auto root = showRoot();
  auto a = make("a");
  auto delegate = std::make_shared<Delegate>();
  a->setModalPresentationStyle(UIModalPresentationCustom);
  a->setTransitioningDelegate(delegate);
  present(root, a);
  ASSERT_EQ(delegate->animator->contexts.size(), 1u);
  const auto context = delegate->animator->contexts[0];
  EXPECT_EQ(context->viewControllerForKey(UITransitionContextFromViewControllerKey), root);
  EXPECT_EQ(context->viewControllerForKey(UITransitionContextToViewControllerKey), a);
  EXPECT_EQ(context->viewForKey(UITransitionContextToViewKey), a->view());
  EXPECT_EQ(context->initialFrameForViewController(root), window->bounds());
  EXPECT_EQ(context->initialFrameForViewController(a), CGRectZero);
  EXPECT_EQ(context->finalFrameForViewController(a), window->bounds());
  EXPECT_EQ(context->presentationStyle(), UIModalPresentationCustom);
  EXPECT_TRUE(context->isAnimated());
  EXPECT_EQ(context->containerView()->window(), window);
  advance(0.1);
  EXPECT_EQ(presentCompletions, 0);
  advance(0.5);
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_EQ(delegate->animator->ended, std::vector<bool>{true});
  EXPECT_EQ(root->view()->window(), window) << "the presenter stays under a custom presentation";
  dismiss(root);
  ASSERT_EQ(delegate->animator->contexts.size(), 2u);
  EXPECT_EQ(delegate->animator->contexts[1]->viewControllerForKey(UITransitionContextFromViewControllerKey), a);
  advance(1);
  EXPECT_EQ(dismissCompletions, 1);
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_EQ(root->view()->superview(), window) << "the presenter's view the animator borrowed is back";
  EXPECT_EQ(root->view()->frame(), window->bounds());
  EXPECT_EQ(take(), trace({"a:load", "a:willAppear(presented)", "a:didAppear", "a:willDisappear(dismissed)",
                           "a:didDisappear"}));
}

TEST_F(UIViewControllerPresentationTest, AnAnimatorThatNeverCompletesIsLoggedAndCompletedAfterFiveSeconds) {
  auto root = showRoot();
  auto a = make("a"), b = make("b");
  auto delegate = std::make_shared<Delegate>();
  delegate->animator->completes = false;
  a->setModalPresentationStyle(UIModalPresentationCustom);
  a->setTransitioningDelegate(delegate);
  ::testing::internal::CaptureStderr();
  present(root, a);
  advance(4.9);
  EXPECT_EQ(presentCompletions, 0);
  EXPECT_FALSE(a->isAppeared());
  EXPECT_TRUE(UIApplication::sharedApplication()->isIgnoringInteractionEvents()) << "no touches mid-transition";
  present(root, b);
  advance(0.2);
  const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_TRUE(err.contains(QLatin1String("while a presentation is in progress"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("did not call completeTransition"))) << err.toStdString();
  EXPECT_EQ(presentCompletions, 1);
  EXPECT_TRUE(a->isAppeared());
  EXPECT_EQ(root->presentedViewController(), a);
  EXPECT_EQ(a->view()->window(), window) << "the view the animator never placed is placed";
  EXPECT_FALSE(UIApplication::sharedApplication()->isIgnoringInteractionEvents());
  // A late completion changes nothing.
  delegate->animator->contexts[0]->completeTransition(false);
  EXPECT_EQ(root->presentedViewController(), a);
  dismiss(a, false);
  advance(6);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_FALSE(a->isAppeared());
}

// Rows of plain text, in one or two sections with titles.
class SheetRows : public UITableViewDataSource {
public:
  explicit SheetRows(std::vector<QStringList> sections, QStringList titles = {})
      : m_sections(std::move(sections)), m_titles(std::move(titles)) {}
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override { return NSInteger(m_sections.size()); }
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger s) override {
    return m_sections[std::size_t(s)].size();
  }
  QString titleForHeaderInSection(const UITableViewPtr &, NSInteger s) override { return m_titles.value(s); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QString());
    cell->textLabel()->setText(m_sections[std::size_t(p.section())][p.row()]);
    return cell;
  }

private:
  std::vector<QStringList> m_sections;
  QStringList m_titles;
};

// A form sheet over a dimmed screen on the tablet: a list of courses behind, and in the sheet a
// navigation bar with Cancel and Save over a grouped form.
TEST_F(UIViewControllerPresentationTest, AFormSheetOverADimmedScreenMatchesItsGolden) {
  UIDeviceProfile p = UIDeviceProfile::current();
  p.scale = 1;
  useProfile(p);
  auto courses = make("courses");
  courses->navigationItem()->setTitle(QStringLiteral("Courses"));
  auto list = std::make_shared<SheetRows>(
      std::vector<QStringList>{{"Biology", "Chemistry", "History of Art", "Mathematics", "Music", "Physics"}});
  auto table = std::make_shared<UITableView>(courses->view()->bounds());
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  table->setDataSource(list);
  courses->view()->addSubview(table);
  auto back = std::make_shared<UINavigationController>(courses);
  window->setRootViewController(back);
  take();

  auto note = make("note");
  note->navigationItem()->setTitle(QStringLiteral("New Note"));
  note->navigationItem()->setLeftBarButtonItem(
      std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, nullptr, QString()));
  note->navigationItem()->setRightBarButtonItem(
      std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemSave, nullptr, QString()));
  auto form =
      std::make_shared<SheetRows>(std::vector<QStringList>{{"Chapter 3: Cells", "Page 42"}, {"Share with the class"}},
                                  QStringList{QStringLiteral("Where"), QStringLiteral("Sharing")});
  auto fields = std::make_shared<UITableView>(note->view()->bounds(), UITableViewStyleGrouped);
  fields->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  fields->setDataSource(form);
  note->view()->addSubview(fields);
  auto sheet = std::make_shared<UINavigationController>(note);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  present(back, sheet);
  advance(1);
  window->layoutIfNeeded();
  const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("form-sheet-tablet"), QStringLiteral("controllers")));
}

} // namespace
