// What the library's classes keep for code that knows them only by name: members read by key and
// steps an overlay can wrap, each reaching the class's own behaviour as super.

#include "../AssetsEngine/AnnotationStoreFixture.h"

#include "AssetsEngine/Annotations/AEHighlightColorEditorController.h"
#include "AssetsEngine/Annotations/AEHighlightedTextLabel.h"
#include "AssetsEngine/Annotations/AENoteEditorController.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Transitions/QVFlipViewTransition.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "ViewControllers/QVPopoverController.h"
#include "ViewControllers/QVPopupController.h"
#include "ViewControllers/QVViewController.h"
#include "Views/QVExpandingLabel.h"
#include "Views/QVGridView.h"
#include "Views/QVNowPlayingBackButton.h"
#include "Views/QVRadialProgressButton.h"

#include <QStringList>

namespace {

// One log serves every hook of every class, so the order of steps can be compared across classes.
// It's a function-local static that outlives a test, which is why SetUp clears it. An entry holds
// the selector alone: a "dealloc" doesn't say whose it was, so tests clear the log between objects
// whose steps share names.
QStringList &calls() {
  static QStringList log;
  return log;
}

// A hook that logs its selector and runs super with the arguments it got.
template <typename R, typename... A> NSOverlayMethod recorder(const char *selector, bool classMethod = false) {
  // The hook captures this copy by value, because it runs long after recorder has returned.
  const QString name = QString::fromUtf8(selector);
  // R and A... give the hook's signature and are spelled out by the caller, since nothing in the
  // arguments lets them be deduced. For example, recorder<void, bool>("dismissPopoverAnimated:")
  // makes a hook that takes one bool and returns nothing.
  return NSOverlayMethod::make<R(A...)>(
      name,
      [name](NSObject &, const NSSuper<R(A...)> &super, A... args) -> R {
        // Logged before super runs, so a step that calls another comes ahead of it in the log:
        // presenting the popover is listed before the loadView it causes.
        calls() << name;
        return super(args...);
      },
      classMethod);
}

// T can't be deduced and must be named by the caller. The tests rely on an unset member coming
// back as a null pointer, so the same call checks both the empty and the filled state.
template <typename T> std::shared_ptr<T> objectForKey(const NSObject &object, const char *key) {
  return NSObjectFromVariant<T>(object.valueForKey(QString::fromUtf8(key)));
}

// Tests that only read keys install nothing. The others install recorders first, then drive the
// objects and compare the log with the expected order of selectors.
class AccessibilityTargetsTest : public AnnotationStoreTest {
protected:
  void SetUp() override {
    AnnotationStoreTest::SetUp();
    // Overlays go before the log is cleared, so nothing left installed can add an entry between
    // the two.
    NSOverlayResetForTesting();
    calls().clear();
  }
  void TearDown() override {
    // The window and host members are released only when the fixture object is destroyed, after
    // TearDown, so the hooks are removed ahead of that and of the base teardown.
    NSOverlayResetForTesting();
    AnnotationStoreTest::TearDown();
  }
  // The host view fills the window and is what tests add anchors and parents to. Only tests that
  // present or switch something call this.
  void openWindow() {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    host = std::make_shared<UIView>(window->bounds());
    window->addSubview(host);
    window->makeKeyAndVisible();
  }
  // ASSERT_TRUE needs a function returning void, and its failure leaves this helper only: the
  // calling test goes on, with the failure recorded under the class name.
  static void install(const char *target, std::vector<NSOverlayMethod> methods) {
    ASSERT_TRUE(NSOverlayInstall(QStringLiteral("Recorder"), QString::fromUtf8(target), methods)) << target;
  }

  UIWindowPtr window;
  UIViewPtr host;
};

// Each key is read back against the typed getter or the value just set. Where a member starts out
// empty, the null is checked first, so the later match can't come from a value that was there all
// along.
TEST_F(AccessibilityTargetsTest, KeysReadTheMembersTheOverlaysUse) {
  const auto label = QVExpandingLabel::labelWithFrame(CGRectMake(0, 0, 200, 40));
  label->setText(QStringLiteral("A short description"));
  EXPECT_EQ(label->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("A short description"));
  EXPECT_EQ(objectForKey<UIButton>(*label, "moreButton"), nullptr);
  const auto more = UIButton::buttonWithType(UIButtonTypeCustom);
  label->setMoreButton(more);
  EXPECT_EQ(objectForKey<UIButton>(*label, "moreButton"), more);

  const auto grid = QVGridView::gridView();
  grid->setFrame(CGRectMake(0, 0, 400, 400));
  grid->setCellSize(CGSizeMake(90, 90));
  EXPECT_EQ(grid->valueForKey(QStringLiteral("numberOfColumns")).toInt(), grid->numberOfColumns());
  // Keeps the comparison above from passing on a trivial count. At a width of 400 and cells 90
  // wide, up to four fit side by side before any spacing.
  EXPECT_GT(grid->numberOfColumns(), 1);
  EXPECT_EQ(objectForKey<QVGridViewCell>(*grid, "_grabbedCell"), nullptr);
  const auto cell = std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 90, 90));
  grid->addSubview(cell);
  grid->setGrabbedCell(cell);
  EXPECT_EQ(objectForKey<QVGridViewCell>(*grid, "_grabbedCell"), cell);
  EXPECT_FALSE(cell->boolForKey(QStringLiteral("isSelected")));
  cell->setSelected(true);
  EXPECT_TRUE(cell->boolForKey(QStringLiteral("isSelected")));
  EXPECT_TRUE(cell->isAccessibilityElement()) << "the cell's own answer, through the overlayable getter";

  const auto progress = QVRadialProgressButton::buttonWithFrame(CGRectMake(0, 0, 30, 30));
  progress->setProgress(0.25f);
  EXPECT_FLOAT_EQ(progress->valueForKey(QStringLiteral("_progress")).toFloat(), 0.25f);

  const auto popover = std::make_shared<QVPopoverController>(std::make_shared<UIViewController>());
  // Called directly so that the popover's view and background button exist without presenting
  // anything.
  popover->loadView();
  EXPECT_EQ(objectForKey<QVPopoverView>(*popover, "_qvPopoverView"), popover->popoverView());
  EXPECT_EQ(objectForKey<UIButton>(*popover, "_qvBackgroundButton"), popover->backgroundButton());
  // Two null pointers would also compare equal in the checks above; this rules that out for the
  // button.
  ASSERT_TRUE(popover->backgroundButton());

  const auto popup = std::make_shared<QVPopupController>();
  // Nothing has been presented yet, so there is no mask. The popup hook test finds one under this
  // key once its popup is up.
  EXPECT_EQ(objectForKey<UIButton>(*popup, "_mask"), nullptr);

  const auto editor = std::make_shared<AENoteEditorController>();
  // Asking for the view loads it, and the text view is expected to exist from then on.
  editor->view();
  ASSERT_TRUE(editor->textView());
  EXPECT_EQ(objectForKey<UITextView>(*editor, "textView"), editor->textView());

  const auto record = insert();
  record->setAnnotationNote(QStringLiteral("Worth a second look"));
  record->setAnnotationSelectedText(QStringLiteral("the highlighted words"));
  record->setAVTimeStamp(42.5);
  EXPECT_EQ(record->valueForKey(QStringLiteral("annotationNote")).toString(), QStringLiteral("Worth a second look"));
  EXPECT_EQ(record->valueForKeyPath(QStringLiteral("annotationSelectedText")).toString(),
            QStringLiteral("the highlighted words"));
  // The cast starts name lookup at NSObject, so the base's valueForKey is the one called, whatever
  // the record's own class declares under that name.
  EXPECT_DOUBLE_EQ(static_cast<const NSObject &>(*record).valueForKey(QStringLiteral("AVTimeStamp")).toDouble(), 42.5);
  editor->setAnnotation(record);
  EXPECT_EQ(objectForKey<AEAnnotation>(*editor, "annotation"), record);
  const auto text = AEHighlightedTextLabel::make(CGRectMake(0, 0, 200, 40));
  EXPECT_EQ(objectForKey<NSObject>(*text, "annotation"), nullptr);
  text->setAnnotation(record);
  EXPECT_EQ(objectForKey<AEAnnotation>(*text, "annotation"), record);
}

TEST_F(AccessibilityTargetsTest, TheHighlightMenuKeepsItsButtonsAndBar) {
  const auto menu = std::make_shared<AEHighlightColorEditorController>();
  menu->setAnnotation(insert());
  menu->setTheme(AEAnnotationTheme::greenTheme(false));
  menu->view();
  const auto controls = objectForKey<UIView>(*menu, "colorControls");
  ASSERT_TRUE(controls);
  EXPECT_EQ(controls->subviews().size(), 6u);
  const auto bar = objectForKey<QVCalloutBar>(*menu, "calloutBar");
  ASSERT_EQ(bar, menu->calloutBar());
  // The controls arrive as a list of variants. Size and non-emptiness are asserted before the
  // first elements are compared, since first() and front() must not be called on an empty
  // container.
  const QVariantList barControls = bar->valueForKey(QStringLiteral("controls")).toList();
  ASSERT_EQ(std::size_t(barControls.size()), bar->controls().size());
  ASSERT_FALSE(barControls.isEmpty());
  EXPECT_EQ(NSObjectFromVariant<UIView>(barControls.first()), bar->controls().front());
  for (const char *key : {"addNoteButton", "deleteButton", "rightArrowButton"})
    EXPECT_TRUE(objectForKey<UIButton>(*menu, key)) << key;
}

TEST_F(AccessibilityTargetsTest, PopoverAndPopupStepsRunHooksAroundTheirOwnWork) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetPopoverPlatformAnswer();
  openWindow();
  // Installed before the popover is made, because its init step is the first entry expected.
  install("QVPopoverController", {recorder<void>("initWithContentViewController:"), recorder<void>("loadView"),
                                  recorder<void, CGRect, UIViewPtr, NSUInteger, bool>(
                                      "presentPopoverFromRect:inView:permittedArrowDirections:animated:"),
                                  recorder<void, bool>("dismissPopoverAnimated:"), recorder<void>("dealloc")});
  install("QVPopupController",
          {recorder<void>("init"),
           recorder<void, UIViewControllerPtr, UIViewControllerPtr, UIViewPtr, bool>(
               "presentPopupViewController:parent:dimmedView:animated:"),
           recorder<void, bool>("dismissPopupViewControllerAnimated:"), recorder<void>("dealloc")});

  {
    const auto content = std::make_shared<UIViewController>();
    content->setPreferredContentSize(CGSizeMake(200, 100));
    auto popover = std::make_shared<QVPopoverController>(content);
    popover->setIsCustomPopover(true);
    const auto anchor = std::make_shared<UIView>(CGRectMake(100, 100, 40, 40));
    host->addSubview(anchor);
    // The rect is in the anchor's own coordinates, hence its bounds and not its frame.
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                          UIPopoverArrowDirectionAny, false);
    ASSERT_TRUE(popover->backgroundButton());
    EXPECT_EQ(popover->backgroundButton()->superview(), host) << "the own presentation ran as super";
    popover->dismissPopoverAnimated(false);
    // Time is moved on even though the dismissal isn't animated, so that work it puts off is done
    // before the popover is let go.
    advance(1);
    // Dropping the pointer here, inside the block, gets "dealloc" into the log before the
    // comparison below.
    popover.reset();
  }
  EXPECT_EQ(calls().join(", "), QStringList({"initWithContentViewController:",
                                             "presentPopoverFromRect:inView:"
                                             "permittedArrowDirections:animated:",
                                             "loadView", "dismissPopoverAnimated:", "dealloc"})
                                    .join(", "));

  calls().clear();
  {
    auto popup = std::make_shared<QVPopupController>();
    const auto parent = std::make_shared<UIViewController>();
    host->addSubview(parent->view());
    popup->presentPopupViewControllerParentDimmedViewAnimated(std::make_shared<UIViewController>(), parent,
                                                              parent->view(), false);
    EXPECT_TRUE(objectForKey<UIButton>(*popup, "_mask")) << "the own presentation ran as super";
    popup->dismissPopupViewControllerAnimated(false);
    advance(1);
    EXPECT_FALSE(popup->popup());
    popup.reset();
  }
  EXPECT_EQ(calls().join(", "), QStringList({"init", "presentPopupViewController:parent:dimmedView:animated:",
                                             "dismissPopupViewControllerAnimated:", "dealloc"})
                                    .join(", "));
}

TEST_F(AccessibilityTargetsTest, GridButtonLabelAndTransitionStepsRunHooks) {
  install("QVGridView", {recorder<void, QVGridViewCellPtr>("setGrabbedCell:"),
                         recorder<void, QVGridViewCellPtr, QVGridViewCellPtr>("_swapGrabbedCell:withOtherCell:")});
  // The true marks a class method: the hook wraps the factory itself and hands back the button
  // that super made.
  install("QVNowPlayingBackButton", {recorder<std::shared_ptr<QVNowPlayingBackButton>>("button", true)});
  install("QVExpandingLabel", {recorder<void>("dealloc")});
  install("QVViewController",
          {recorder<QVViewControllerTransitionPtr, UIViewControllerPtr, UIViewControllerPtr, QVTransitionPtr, bool>(
              "_transitionFromViewController:toViewController:"
              "transition:reverse:")});

  const auto grid = QVGridView::gridView();
  grid->setFrame(CGRectMake(0, 0, 400, 400));
  const auto a = std::make_shared<QVGridViewCell>(), b = std::make_shared<QVGridViewCell>();
  grid->addSubview(a);
  grid->addSubview(b);
  grid->setGrabbedCell(a);
  EXPECT_EQ(grid->grabbedCell(), a);
  // The expected log has "setGrabbedCell:" once, from the direct call above, so the swap must not
  // pass through that setter's hook.
  grid->swapGrabbedCellWithOtherCell(a, b);

  const auto back = QVNowPlayingBackButton::button();
  ASSERT_TRUE(back);
  EXPECT_TRUE(CGSizeEqualToSize(back->frame().size, CGSizeMake(42, 44))) << "the own factory ran as super";

  // The temporary holds the only pointer to the label, so the reset releases it at once and
  // "dealloc" is logged ahead of the transition step.
  QVExpandingLabel::labelWithFrame(CGRectMake(0, 0, 100, 20)).reset();

  openWindow();
  const auto container = QVViewController::make();
  window->setRootViewController(container);
  const auto first = std::make_shared<UIViewController>(), second = std::make_shared<UIViewController>();
  // The first controller has to be a child with its view in the container before the container can
  // switch away from it.
  container->addChildViewController(first);
  container->view()->addSubview(first->view());
  first->didMoveToParentViewController(container);
  EXPECT_TRUE(container->transitionFromViewControllerToViewControllerTransitionReverse(first, second, nullptr, false));
  advance(1);
  EXPECT_EQ(second->view()->superview(), container->view()) << "the own switch ran as super";
  EXPECT_EQ(calls().join(", "), QStringList({"setGrabbedCell:", "_swapGrabbedCell:withOtherCell:", "button", "dealloc",
                                             "_transitionFromViewController:toViewController:transition:reverse:"})
                                    .join(", "));
}

TEST_F(AccessibilityTargetsTest, AnnotationPopoverStepsRunHooksOncePerStep) {
  useDevice(QStringLiteral("tablet"));
  openWindow();
  install("AENoteEditorController",
          {recorder<void>("viewDidLoad"), recorder<void, CGRect, UIViewPtr>("presentFromRect:view:"),
           recorder<void>("didShow"), recorder<void, bool>("viewDidAppear:"), recorder<void>("willHide"),
           recorder<void, bool>("viewWillDisappear:"), recorder<void>("hide"), recorder<void>("didHide"),
           recorder<void>("releaseOutlets"), recorder<void>("dealloc")});
  install("AEHighlightColorEditorController",
          {recorder<void>("showColorControlsMenu:"), recorder<void>("p_updateAppearance"), recorder<void>("dealloc")});
  {
    auto editor = std::make_shared<AENoteEditorController>();
    editor->setTheme(AEAnnotationTheme::yellowTheme(false));
    editor->setAnnotation(insert());
    // The editor's view isn't loaded yet, so presenting loads it: "viewDidLoad" follows
    // "presentFromRect:view:" in the log.
    editor->presentFromRect(CGRectMake(300, 400, 40, 20), host);
    advance(0.5);
    ASSERT_TRUE(editor->isShown()) << "the own presentation and didShow ran as super";
    editor->hide();
    advance(0.5);
    EXPECT_FALSE(editor->isShown());
    // Releasing the editor logs "dealloc" and then "releaseOutlets", which is therefore reached
    // from within the dealloc step and still passes through its hook.
    editor.reset();
  }
  // The window sends the appearance steps as the view comes and goes.
  EXPECT_EQ(calls().join(", "), "presentFromRect:view:, viewDidLoad, viewDidAppear:, didShow, hide, willHide, didHide, "
                                "viewWillDisappear:, dealloc, releaseOutlets");

  calls().clear();
  {
    auto menu = std::make_shared<AEHighlightColorEditorController>();
    menu->setTheme(AEAnnotationTheme::greenTheme(false));
    menu->setAnnotation(insert());
    menu->view();
    // Loading the view may run hooked steps of its own. Clearing again leaves only what showing
    // the colour controls and the release add, so "p_updateAppearance" is counted once.
    calls().clear();
    menu->showColorControlsMenu();
    EXPECT_EQ(menu->calloutBar()->controls(), std::vector<UIViewPtr>({menu->colorControls()}));
    menu.reset();
  }
  EXPECT_EQ(calls().join(", "), QStringList({"showColorControlsMenu:", "p_updateAppearance", "dealloc"}).join(", "));
}

} // namespace
