#include "TouchWindowTest.h"

#include "Foundation/NSException.h"
#include "UIKit/UIEventGenerator.h"
#include "ViewControllers/QVPopupController.h"

#include <string>
#include <vector>

using namespace lumora::test;

namespace {

using Log = std::vector<std::string>;

// Writes its appearance calls as "<name> willAppear 1" and so on.
class LoggingController : public UIViewController {
public:
  LoggingController(std::string name, std::shared_ptr<Log> log) : m_name(std::move(name)), m_log(std::move(log)) {}
  void viewWillAppear(bool animated) override { write("willAppear", animated); }
  void viewDidAppear(bool animated) override { write("didAppear", animated); }
  void viewWillDisappear(bool animated) override { write("willDisappear", animated); }
  void viewDidDisappear(bool animated) override { write("didDisappear", animated); }
  void loadView() override { setView(std::make_shared<UIView>(CGRectMake(0, 0, 100, 80))); }

private:
  void write(const char *what, bool animated) { m_log->push_back(m_name + ' ' + what + ' ' + (animated ? '1' : '0')); }
  std::string m_name;
  std::shared_ptr<Log> m_log;
};

class LoggingDelegate : public QVPopupControllerDelegate {
public:
  explicit LoggingDelegate(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
  void popupControllerWillDismissPopup(QVPopupController &) override { m_log->push_back("willDismiss"); }
  void popupControllerDidDismissPopup(QVPopupController &) override { m_log->push_back("didDismiss"); }
  void animatePresent(QVPopupController &, const UIViewPtr &view) override {
    m_log->push_back("animatePresent");
    view->setAlpha(0.5);
  }
  void animateDismiss(QVPopupController &, const UIViewPtr &view) override {
    m_log->push_back("animateDismiss");
    view->setAlpha(0);
  }
  void animatePresentDismiss(QVPopupController &, const UIViewPtr &in, const UIViewPtr &out) override {
    m_log->push_back("animatePresentDismiss");
    presentedIn = in;
    dismissedOut = out;
  }
  UIViewPtr presentedIn, dismissedOut;

private:
  std::shared_ptr<Log> m_log;
};

} // namespace

class QVPopupControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    parent->view()->setFrame(window->bounds());
    window->addSubview(parent->view());
    dimmed = parent->view();
    presenter->setDelegate(delegate);
  }
  std::shared_ptr<LoggingController> controller(const char *name) {
    return std::make_shared<LoggingController>(name, log);
  }
  // What was logged since the last call.
  Log take() { return std::exchange(*log, {}); }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  UIViewControllerPtr parent = std::make_shared<UIViewController>();
  UIViewPtr dimmed;
  QVPopupControllerPtr presenter = std::make_shared<QVPopupController>();
  std::shared_ptr<LoggingDelegate> delegate = std::make_shared<LoggingDelegate>(log);
};

TEST_F(QVPopupControllerTest, UnanimatedPresentationMasksTheDimmedViewAndReplacesThePopup) {
  EXPECT_EQ(presenter->transitionStyle(), 0);
  EXPECT_EQ(presenter->animationDuration(), 0.3);
  const auto first = controller("P"), second = controller("Q");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(first, parent, dimmed, false);
  EXPECT_EQ(take(), (Log{"P willAppear 0", "P didAppear 0"}));
  const UIButtonPtr mask = presenter->mask();
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->superview(), dimmed);
  EXPECT_EQ(mask->frame(), dimmed->bounds());
  EXPECT_EQ(mask->alpha(), 1);
  EXPECT_EQ(first->view()->superview(), parent->view());
  EXPECT_EQ(presenter->popup(), first);
  EXPECT_EQ(presenter->parent(), parent);

  presenter->presentPopupViewControllerParentDimmedViewAnimated(second, parent, dimmed, false);
  EXPECT_EQ(take(), (Log{"Q willAppear 0", "Q didAppear 0", "P willDisappear 0", "P didDisappear 0"}));
  EXPECT_EQ(presenter->mask(), mask) << "the mask stays";
  EXPECT_EQ(first->view()->superview(), nullptr);
  EXPECT_EQ(presenter->popup(), second);
}

TEST_F(QVPopupControllerTest, TappingTheMaskFadesThePopupOutWithTheCurrentStyle) {
  presenter->setTransitionStyle(1);
  const auto popup = controller("P");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(popup, parent, dimmed, true);
  EXPECT_EQ(popup->view()->center(), parent->view()->center());
  EXPECT_EQ(presenter->mask()->alpha(), 1) << "the model value; the mask fades in";
  advance(1);
  EXPECT_EQ(take(), (Log{"P willAppear 1", "P didAppear 1"}));

  const UIButtonPtr mask = presenter->mask();
  UIEventGenerator(window).tap(CGPointMake(300, 460));
  // Cleared at once; the mask goes without fading, the pop-up is still fading.
  EXPECT_EQ(presenter->popup(), nullptr);
  EXPECT_EQ(presenter->parent(), nullptr);
  EXPECT_EQ(mask->superview(), nullptr);
  EXPECT_EQ(popup->view()->superview(), parent->view());
  EXPECT_EQ(take(), (Log{"willDismiss", "P willDisappear 1"}));
  // A second dismissal while the first animates does nothing.
  bool handled = false;
  presenter->dismissPopupViewControllerAnimated(true, [&] { handled = true; });
  advance(1);
  EXPECT_FALSE(handled);
  EXPECT_EQ(popup->view()->superview(), nullptr);
  EXPECT_EQ(take(), (Log{"P didDisappear 1", "didDismiss"}));
}

TEST_F(QVPopupControllerTest, DelegateAnimatesBothPopupsInOneBlockWhenReplacing) {
  presenter->setTransitionStyle(3);
  const auto first = controller("P"), second = controller("Q");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(first, parent, dimmed, true);
  advance(1);
  EXPECT_EQ(take(), (Log{"P willAppear 1", "animatePresent", "P didAppear 1"}));
  EXPECT_EQ(first->view()->alpha(), 0.5);

  presenter->presentPopupViewControllerParentDimmedViewAnimated(second, parent, dimmed, true);
  EXPECT_EQ(delegate->presentedIn, second->view());
  EXPECT_EQ(delegate->dismissedOut, first->view());
  EXPECT_EQ(first->view()->superview(), parent->view()) << "until the animation ends";
  advance(1);
  EXPECT_EQ(take(),
            (Log{"Q willAppear 1", "P willDisappear 1", "animatePresentDismiss", "Q didAppear 1", "P didDisappear 1"}));
  EXPECT_EQ(first->view()->superview(), nullptr);

  bool handled = false;
  presenter->dismissPopupViewControllerAnimated(true, [&] { handled = true; });
  EXPECT_FALSE(handled);
  advance(1);
  EXPECT_TRUE(handled);
  EXPECT_EQ(take(), (Log{"willDismiss", "Q willDisappear 1", "animateDismiss", "Q didDisappear 1", "didDismiss"}));
}

// Style 2 (like any unknown style) and an animated call animate only the mask.
TEST_F(QVPopupControllerTest, UnknownStyleBehavesAsNone) {
  presenter->setTransitionStyle(2);
  const auto first = controller("P"), second = controller("Q");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(first, parent, dimmed, true);
  presenter->presentPopupViewControllerParentDimmedViewAnimated(second, parent, dimmed, true);
  EXPECT_EQ(take(), (Log{"P willAppear 1", "P didAppear 1", "Q willAppear 1", "P willDisappear 1", "Q didAppear 1",
                         "P didDisappear 1"}));
  bool handled = false;
  presenter->dismissPopupViewControllerAnimated(true, [&] { handled = true; });
  EXPECT_TRUE(handled) << "at once";
  EXPECT_EQ(take(), (Log{"willDismiss", "Q willDisappear 1", "Q didDisappear 1", "didDismiss"}));
}

TEST_F(QVPopupControllerTest, DelegateStyleWithoutAnimationMethodsStillFinishes) {
  auto quiet = std::make_shared<QVPopupControllerDelegate>();
  presenter->setDelegate(quiet);
  presenter->setTransitionStyle(3);
  const auto popup = controller("P");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(popup, parent, dimmed, true);
  advance(1);
  bool handled = false;
  presenter->dismissPopupViewControllerAnimated(true, [&] { handled = true; });
  advance(1);
  EXPECT_TRUE(handled);
  EXPECT_EQ(popup->view()->superview(), nullptr);
  EXPECT_EQ(take(), (Log{"P willAppear 1", "P didAppear 1", "P willDisappear 1", "P didDisappear 1"}));
}

TEST_F(QVPopupControllerTest, CallerErrors) {
  const auto popup = controller("P");
  const auto reasonOf = [&](const UIViewControllerPtr &p, const UIViewControllerPtr &q) {
    try {
      presenter->presentPopupViewControllerParentDimmedViewAnimated(p, q, dimmed, false);
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), QStringLiteral("InvalidArgumentException"));
      return e.reason();
    }
    return QString();
  };
  EXPECT_EQ(reasonOf(nullptr, parent), QStringLiteral("popup must not be nil"));
  EXPECT_EQ(reasonOf(popup, nullptr), QStringLiteral("parent must not be nil"));
  EXPECT_FALSE(presenter->mask());
  // Without a shown pop-up a dismissal is silent.
  bool handled = false;
  presenter->dismissPopupViewControllerAnimated(false, [&] { handled = true; });
  EXPECT_FALSE(handled);
  EXPECT_TRUE(take().empty());
  // Another dimmed view while a pop-up is up is a programming error.
  presenter->presentPopupViewControllerParentDimmedViewAnimated(popup, parent, dimmed, false);
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
  EXPECT_THROW(presenter->presentPopupViewControllerParentDimmedViewAnimated(controller("Q"), parent, other, false),
               NSException);
}

TEST_F(QVPopupControllerTest, DestructionTakesMaskAndPopupAway) {
  const auto popup = controller("P");
  presenter->presentPopupViewControllerParentDimmedViewAnimated(popup, parent, dimmed, false);
  const UIButtonPtr mask = presenter->mask();
  presenter.reset();
  EXPECT_EQ(mask->superview(), nullptr);
  EXPECT_EQ(popup->view()->superview(), nullptr);
}
