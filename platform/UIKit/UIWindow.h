#pragma once
// The root of a view tree that is on screen: conversions to "the window" and window moves end here,
// the application hands it the touches that fell on it, and the responder chain goes on from it to
// the application.

#include "UIDeviceProfile.h"
#include "UIView.h"

#include <optional>

class UIScreen;
class UIViewController;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

inline const QString UIWindowDidBecomeKeyNotification = QStringLiteral("UIWindowDidBecomeKeyNotification");
inline const QString UIWindowDidResignKeyNotification = QStringLiteral("UIWindowDidResignKeyNotification");

class UIWindow : public UIView {
public:
  using UIView::UIView;
  ~UIWindow() override;

  // The controller whose view fills the window: its view goes in (and appears) while the window
  // is visible; the one it replaces leaves.
  std::shared_ptr<UIViewController> rootViewController() const { return m_rootViewController; }
  void setRootViewController(const std::shared_ptr<UIViewController> &controller);

  // Shows the window and makes it the key window (the one keys and nil-target actions start from).
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}

  // Windows of a higher level are above those of a lower one.
  UIWindowLevel windowLevel() const { return m_windowLevel; }
  void setWindowLevel(UIWindowLevel level) { m_windowLevel = level; }
  // The main screen unless set.
  std::shared_ptr<UIScreen> screen() const;
  void setScreen(const std::shared_ptr<UIScreen> &screen) { m_screen = screen; }

  // Delivers the touches of `event` that are on this window: first to the recognisers that
  // receive them, then to the views they began on.
  virtual void sendEvent(const std::shared_ptr<UIEvent> &event);

  UIResponderPtr nextResponder() const override;

  // Screen coordinates: a nil window is the screen; another window is reached through it.
  CGPoint convertPointToWindow(CGPoint point, const std::shared_ptr<UIWindow> &window) const;
  CGPoint convertPointFromWindow(CGPoint point, const std::shared_ptr<UIWindow> &window) const;
  CGRect convertRectToWindow(const CGRect &rect, const std::shared_ptr<UIWindow> &window) const;
  CGRect convertRectFromWindow(const CGRect &rect, const std::shared_ptr<UIWindow> &window) const;

  // Platform layer.
  // The windows that exist, lowest level first (equal levels in the order they were made visible).
  static std::vector<std::shared_ptr<UIWindow>> allWindows();
  static std::shared_ptr<UIWindow> keyWindow();
  // The touches of `view` and its subviews end as cancelled: the view left this window.
  void cancelTouchesOfView(const UIView &view);

  // The interface the controllers lay out in: the window's bounds, turned with the interface
  // before OS 8 (the window stays portrait and its interface views carry the turn).
  CGRect interfaceBounds() const;
  CGAffineTransform interfaceTransform() const;
  // Places an interface view (the root view, a presentation's container) at `frame` of the interface.
  void setInterfaceFrameOfView(const UIViewPtr &view, const CGRect &frame) const;
  // How far the status bar covers the interface's top.
  CGFloat statusBarCover() const;
  // The root view and the presentations over it take the interface again.
  void layoutInterface();
  // Whether the root controller and the top presented one allow turning to `orientation` now.
  bool allowsInterfaceOrientation(UIInterfaceOrientation orientation) const;
  // Turns the interface. Before OS 8: will-rotate, then inside the animation the new geometry and
  // will-animate, then did-rotate. From OS 8: the window's bounds turn and the controllers hear
  // viewWillTransitionToSize with a coordinator over the animation.
  void rotateToInterfaceOrientation(UIInterfaceOrientation orientation, bool animated);
  // The status bar takes the answers of the controller that decides them (the root, or the top
  // controller presented full screen, or the child either names).
  void updateStatusBarAppearance();
  struct Rotation {
    UIInterfaceOrientation from, to;
    double duration;
  };
  // The rotation being announced, while controllers hear viewWillTransitionToSize.
  static std::optional<Rotation> currentRotation();
  // Seconds a rotation animates: 0.4 on tablets, 0.3 on phones.
  static double rotationDuration();

protected:
  void didChangeHidden() override;

private:
  void installRootView();
  // The root controller and each controller presented above it, lowest first.
  std::vector<std::shared_ptr<UIViewController>> interfaceControllers() const;
  void deliverToViews(const std::shared_ptr<UIEvent> &event, const UITouchSet &touches);

  std::shared_ptr<UIViewController> m_rootViewController;
  std::weak_ptr<UIScreen> m_screen;
  UIWindowLevel m_windowLevel = UIWindowLevelNormal;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;

namespace platform {
// Whether a window with a root controller is there to turn the interface when the device turns.
bool controllersFollowDeviceOrientation();
} // namespace platform
