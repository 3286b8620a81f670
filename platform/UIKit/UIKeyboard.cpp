#include "UIKeyboard.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "PlatformInputMethod.h"
#include "UIDeviceProfile.h"
#include "UIKeyInput.h"
#include "UIResponder.h"
#include "UIScreen.h"
#include "UIView.h"
#include "UIViewController.h"
#include "_UIKeyboardWindow.h"

#include <cmath>

namespace {

// Main thread only, like every responder.
struct State {
  bool visible = false;
  CGRect frame{};
  std::weak_ptr<UIResponder> input;
  // The view of a form sheet that kept the keyboard up after its field resigned.
  std::weak_ptr<UIView> keeper;
  NSTimerPtr timer;
  const UIView *leaving = nullptr;
};

State &state() {
  static State s;
  return s;
}

bool takesKeyboard(const UIResponderPtr &responder) {
  const auto *input = dynamic_cast<const UIKeyInput *>(responder.get());
  return input && input->wantsKeyboard();
}

// Rotation turns the sin/cos of quarter turns into tiny non-zero values; frames are whole points.
CGFloat snap(CGFloat v) { return std::round(v * 64) / 64; }

// A rectangle of the interface (as oriented now) in screen coordinates.
CGRect screenRectOfInterfaceRect(const CGRect &rect) {
  const UIDeviceProfile &p = UIDeviceProfile::current();
  const bool turned = p.isLandscape() || p.statusBarOrientation == UIInterfaceOrientationPortraitUpsideDown;
  if (platform::screenCoordinatesFollowOrientation() || !turned) return rect;
  double angle = M_PI;
  if (p.statusBarOrientation == UIInterfaceOrientationLandscapeLeft) angle = -M_PI_2;
  if (p.statusBarOrientation == UIInterfaceOrientationLandscapeRight) angle = M_PI_2;
  const CGSize interface = p.orientedPoints(), screen = p.screenPoints;
  // The interface turns about the screen's centre, as the window turns its root view.
  CGAffineTransform t = CGAffineTransformMakeTranslation(screen.width / 2, screen.height / 2);
  t = CGAffineTransformRotate(t, angle);
  t = CGAffineTransformTranslate(t, -interface.width / 2, -interface.height / 2);
  const CGRect r = CGRectApplyAffineTransform(rect, t);
  return {{snap(r.origin.x), snap(r.origin.y)}, {snap(r.size.width), snap(r.size.height)}};
}

// Where the keyboard waits off screen, just below the interface's bottom edge.
CGRect hiddenFrame() {
  const CGSize interface = UIDeviceProfile::current().orientedPoints();
  const CGFloat h = UIKeyboard::height();
  return screenRectOfInterfaceRect({{0, interface.height}, {interface.width, h}});
}

void post(const QString &name, const CGRect &begin, const CGRect &end) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      name, {},
      {{UIKeyboardFrameBeginUserInfoKey, QVariant::fromValue(begin)},
       {UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(end)},
       {UIKeyboardAnimationDurationUserInfoKey, UIKeyboardAnimationDuration},
       {UIKeyboardAnimationCurveUserInfoKey, QVariant::fromValue(UIKeyboardAnimationCurve)}});
}

// Will-notifications now, did-notifications once the keyboard's animation is over. A newer move
// of the keyboard drops the pending did-notifications of an older one.
void move(bool show, const CGRect begin, const CGRect end) {
  State &s = state();
  if (s.timer) s.timer->invalidate();
  s.timer = nullptr;
  s.visible = show;
  s.frame = show ? end : CGRect{};
  post(UIKeyboardWillChangeFrameNotification, begin, end);
  post(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, begin, end);
  _UIKeyboardWindow::keyboardWillMove(show);
  s.timer = NSTimer::scheduledTimerWithTimeInterval(
      UIKeyboardAnimationDuration, false, [show, begin, end](const NSTimerPtr &timer) {
        State &now = state();
        if (now.timer == timer) now.timer = nullptr;
        post(UIKeyboardDidChangeFrameNotification, begin, end);
        post(show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, begin, end);
      });
}

void hide() {
  State &s = state();
  s.input.reset();
  s.keeper.reset();
  if (s.visible) move(false, s.frame, hiddenFrame());
}

// The presented controller the responder sits in, when it keeps the keyboard up after a resign.
// The presented one itself is asked, not a child of it (a navigation controller's screens).
std::shared_ptr<UIView> sheetKeepingKeyboard(const UIResponderPtr &previous) {
  for (UIResponderPtr r = previous; r; r = r->nextResponder()) {
    const auto controller = std::dynamic_pointer_cast<UIViewController>(r);
    if (!controller || controller->parentViewController() || !controller->presentingViewController()) continue;
    if (!controller->disablesAutomaticKeyboardDismissal() || !controller->isViewLoaded()) return nullptr;
    const std::shared_ptr<UIView> view = controller->view();
    const UIView *leaving = state().leaving;
    if (!view->window() || (leaving && view->isDescendantOfView(leaving))) return nullptr;
    return view;
  }
  return nullptr;
}

} // namespace

bool UIKeyboard::isVisible() { return state().visible; }
CGRect UIKeyboard::frame() { return state().frame; }

CGFloat UIKeyboard::height() {
  const UIDeviceProfile &p = UIDeviceProfile::current();
  if (p.idiom == UIUserInterfaceIdiomPad) return p.isLandscape() ? 352 : 264;
  return p.isLandscape() ? 162 : 216;
}

CGRect UIKeyboard::shownFrame() {
  const CGSize interface = UIDeviceProfile::current().orientedPoints();
  const CGFloat h = height();
  return screenRectOfInterfaceRect({{0, interface.height - h}, {interface.width, h}});
}

void UIKeyboard::firstResponderDidChange(const std::shared_ptr<UIResponder> &previous) {
  platform::InputMethodBridge::firstResponderDidChange();
  if (UIDeviceProfile::current().hardwareKeyboard) return;
  State &s = state();
  const UIResponderPtr current = UIResponder::currentFirstResponder();
  if (takesKeyboard(current)) {
    if (s.visible && s.input.lock() == current) return;
    // From one input to the next the keyboard stays where it is and only says so again.
    const CGRect end = shownFrame();
    s.input = current;
    s.keeper.reset();
    move(true, s.visible ? s.frame : hiddenFrame(), end);
    return;
  }
  if (!s.visible) return;
  if (const std::shared_ptr<UIView> sheet = sheetKeepingKeyboard(previous)) {
    s.input.reset();
    s.keeper = sheet;
    return;
  }
  hide();
}

UIKeyboard::LeavingWindow::LeavingWindow(const UIView &root) : m_previous(state().leaving) { state().leaving = &root; }

UIKeyboard::LeavingWindow::~LeavingWindow() {
  State &s = state();
  const UIView *root = s.leaving;
  s.leaving = m_previous;
  // The sheet that kept the keyboard up is going away with it.
  if (const std::shared_ptr<UIView> keeper = s.keeper.lock(); keeper && keeper->isDescendantOfView(root)) hide();
}

void UIKeyboard::reset() {
  State &s = state();
  if (s.timer) s.timer->invalidate();
  s = State{};
  _UIKeyboardWindow::reset();
}
