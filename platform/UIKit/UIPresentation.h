#pragma once
// Platform layer (internal): one modal presentation, from the moment it begins until it has been
// dismissed. It owns the container view over the interface (with the dimming view of a sheet),
// runs the transitions both ways, and keeps the appearance of both sides balanced.

#include "UIViewController.h"

#include <functional>
#include <memory>

class UIWindow;
class _UIViewControllerTransitionContext;
class UIViewControllerAnimatedTransitioning;
class _UIPopover;

class UIPresentation : public std::enable_shared_from_this<UIPresentation> {
public:
  // Presents `presented` from `controller` (or the outermost container it is in). Refused, with
  // one log line and no completion, while a transition runs, when that controller already
  // presents, or when its view is in no window.
  static void present(const UIViewControllerPtr &controller, const UIViewControllerPtr &presented, bool animated,
                      std::function<void()> completion);
  // Dismisses what `controller` presents, or else the presentation `controller` is in; while a
  // transition runs, once it is over.
  static void dismiss(const UIViewControllerPtr &controller, bool animated, std::function<void()> completion);
  // A presentation or dismissal is running.
  static bool isTransitioning();

  // The style in force: sheets are full screen on phones.
  UIModalPresentationStyle style() const { return m_style; }
  // Whether the presenter's view leaves the window while this presentation shows.
  bool hidesPresenter() const;
  // Whether the presented view lies over the whole interface, status bar included (not a sheet
  // or a popover): it takes the status bar's cover and may decide the status bar.
  bool coversInterface() const;
  UIViewControllerPtr presented() const { return m_presented; }
  UIViewControllerPtr presenter() const { return m_presenter.lock(); }
  const UIViewPtr &containerView() const { return m_container; }
  // The frame in the interface of the sheet, or of the presented view when it is not a sheet.
  CGRect presentedFrame() const;
  // Places the container over the interface and the presented view in it (after a rotation).
  void layout();

  static constexpr CGSize kFormSheetSize{540, 620};
  static constexpr CGFloat kPageSheetWidth = 768;
  static constexpr CGFloat kDimmingAlpha = 0.4;
  static constexpr double kDuration = 0.4;

private:
  UIPresentation(const UIViewControllerPtr &presenter, const UIViewControllerPtr &presented,
                 const std::shared_ptr<UIWindow> &window);
  void runPresentation(bool animated, std::function<void()> completion);
  void runDismissal(bool animated, std::function<void()> completion);
  void finishPresentation(bool didComplete, std::function<void()> completion);
  void finishDismissal(bool didComplete, std::function<void()> completion);
  // The standard cover-vertical or cross-dissolve animation of the presented view (and the dimming).
  void animateStandard(bool presenting, bool animated,
                       const std::shared_ptr<_UIViewControllerTransitionContext> &context);
  // Where the presented view goes.
  const UIViewPtr &host() const { return m_sheet ? m_sheet : m_container; }
  void removePresenterView();
  void restorePresenterView();
  // An animator may move the presenter's view into the container (below or beside the presented
  // one); it goes back to where it was before the container leaves.
  void notePresenterPlace();
  void returnPresenterView();
  static void beginTransition();
  static void endTransition();

  std::weak_ptr<UIViewController> m_presenter;
  UIViewControllerPtr m_presented;
  std::weak_ptr<UIWindow> m_window;
  UIModalPresentationStyle m_style;
  UIViewPtr m_container;
  UIViewPtr m_dimming;
  UIViewPtr m_sheet; // what holds a sheet's view
  // Where the presenter's view was when a full-screen presentation took it out.
  std::weak_ptr<UIView> m_presenterSuperview;
  std::size_t m_presenterIndex = 0;
  bool m_presenterRemoved = false;
  std::weak_ptr<UIView> m_homeSuperview;
  std::size_t m_homeIndex = 0;
  // The custom animator of the running transition, told when it has ended.
  std::shared_ptr<UIViewControllerAnimatedTransitioning> m_animator;
  // The popover of the popover style; its layer is the container.
  std::shared_ptr<_UIPopover> m_popover;
};
