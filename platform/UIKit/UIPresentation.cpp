#include "UIPresentation.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIPopoverPresentationController.h"
#include "UIScreen.h"
#include "UIViewControllerTransitioning.h"
#include "UIWindow.h"
#include "_UIModalScope.h"
#include "_UIPopover.h"

#include "Foundation/NSLog.h"

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace {
// Main thread only.
int g_transitions = 0;
// Dismissals asked for while a transition ran, in the order asked.
std::vector<std::function<void()>> &deferred() {
  static std::vector<std::function<void()>> calls;
  return calls;
}

QString describe(const UIViewController *controller) {
  if (!controller) return QStringLiteral("(null)");
  int status = 0;
  char *demangled = abi::__cxa_demangle(typeid(*controller).name(), nullptr, nullptr, &status);
  const QString kind = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(*controller).name());
  std::free(demangled);
  return QStringLiteral("<%1: 0x%2>").arg(kind, QString::number(quintptr(controller), 16));
}

void logOnce(bool &done, const QString &line) {
  if (done) return;
  done = true;
  NSLog(QStringLiteral("%@"), line);
}

bool isSheet(UIModalPresentationStyle style) {
  return style == UIModalPresentationPageSheet || style == UIModalPresentationFormSheet;
}

UIModalPresentationStyle styleInForce(UIModalPresentationStyle asked) {
  const bool pad = UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad;
  switch (asked) {
  case UIModalPresentationPageSheet:
  case UIModalPresentationFormSheet: return pad ? asked : UIModalPresentationFullScreen;
  case UIModalPresentationCustom:
  case UIModalPresentationOverFullScreen:
  case UIModalPresentationOverFullScreenPrivate: return asked;
  case UIModalPresentationOverCurrentContext: return UIModalPresentationOverFullScreen;
  // Phones show a popover's controller full screen.
  case UIModalPresentationPopover: return pad ? asked : UIModalPresentationFullScreen;
  default: return UIModalPresentationFullScreen;
  }
}
} // namespace

UIPresentation::UIPresentation(const UIViewControllerPtr &presenter, const UIViewControllerPtr &presented,
                               const std::shared_ptr<UIWindow> &window)
    : m_presenter(presenter), m_presented(presented), m_window(window),
      m_style(styleInForce(presented->modalPresentationStyle())) {}

bool UIPresentation::isTransitioning() { return g_transitions > 0; }

void UIPresentation::beginTransition() {
  ++g_transitions;
  if (const auto app = UIApplication::sharedApplication()) app->beginIgnoringInteractionEvents();
}

void UIPresentation::endTransition() {
  --g_transitions;
  if (const auto app = UIApplication::sharedApplication()) app->endIgnoringInteractionEvents();
  if (g_transitions > 0) return;
  // Run what waited, each on its own: one may start a transition the next has to wait for.
  auto calls = std::move(deferred());
  deferred().clear();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (g_transitions > 0) {
      deferred().insert(deferred().begin(), calls.begin() + std::ptrdiff_t(i), calls.end());
      return;
    }
    calls[i]();
  }
}

bool UIPresentation::hidesPresenter() const { return m_style == UIModalPresentationFullScreen; }

bool UIPresentation::coversInterface() const { return !isSheet(m_style) && m_style != UIModalPresentationPopover; }

CGRect UIPresentation::presentedFrame() const {
  const UIWindowPtr window = m_window.lock();
  const CGRect bounds = window ? window->interfaceBounds() : CGRectZero;
  CGSize size = bounds.size;
  if (m_style == UIModalPresentationFormSheet) {
    const CGSize preferred = m_presented->preferredContentSize();
    size = preferred.width > 0 && preferred.height > 0 ? preferred : kFormSheetSize;
  } else if (m_style == UIModalPresentationPopover) {
    return m_popover ? m_popover->contentHost()->bounds() : CGRectZero;
  } else if (m_style == UIModalPresentationPageSheet) {
    size.width = std::min(kPageSheetWidth, bounds.size.width);
  } else {
    return bounds;
  }
  return CGRectMake(std::round((bounds.size.width - size.width) / 2),
                    std::round((bounds.size.height - size.height) / 2), size.width, size.height);
}

void UIPresentation::layout() {
  const UIWindowPtr window = m_window.lock();
  if (!window || !m_container) return;
  window->setInterfaceFrameOfView(m_container, window->interfaceBounds());
  if (m_dimming) m_dimming->setFrame(m_container->bounds());
  if (m_popover) return; // placed by the popover itself
  if (m_sheet)
    m_sheet->setFrame(presentedFrame());
  else if (m_presented->isViewLoaded() && m_presented->view()->superview() == m_container)
    m_presented->view()->setFrame(presentedFrame());
}

// Presenting.

void UIPresentation::present(const UIViewControllerPtr &controller, const UIViewControllerPtr &presented, bool animated,
                             std::function<void()> completion) {
  if (!controller || !presented) return;
  const UIViewControllerPtr presenter = controller->outermost();
  if (g_transitions > 0) {
    NSLog(QStringLiteral("Warning: Attempt to present %@ on %@ while a presentation is in progress!"),
          describe(presented.get()), describe(presenter.get()));
    return;
  }
  if (presenter->m_presentation) {
    NSLog(QStringLiteral("Warning: Attempt to present %@ on %@ which is already presenting %@"),
          describe(presented.get()), describe(presenter.get()), describe(presenter->m_presentation->presented().get()));
    return;
  }
  if (presented->m_presenting.lock() || presented->parentViewController() || presented == presenter) {
    NSLog(QStringLiteral("Warning: Attempt to present %@ on %@, which is already on screen"), describe(presented.get()),
          describe(presenter.get()));
    return;
  }
  const UIWindowPtr window = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
  if (!window) {
    NSLog(QStringLiteral("Warning: Attempt to present %@ on %@ whose view is not in the window hierarchy!"),
          describe(presented.get()), describe(presenter.get()));
    return;
  }
  auto presentation = std::shared_ptr<UIPresentation>(new UIPresentation(presenter, presented, window));
  presenter->m_presentation = presentation;
  presented->m_presenting = presenter;
  presentation->runPresentation(animated, std::move(completion));
}

void UIPresentation::runPresentation(bool animated, std::function<void()> completion) {
  const auto keep = shared_from_this();
  const UIViewControllerPtr presenter = m_presenter.lock();
  const UIWindowPtr window = m_window.lock();
  if (m_style == UIModalPresentationPopover) {
    // The popover's own layer is the container; without an anchor on screen nothing is shown.
    const auto popover = m_presented->popoverPresentationController()->popoverForPresentation();
    if (!popover || !popover->attach(window)) {
      presenter->m_presentation.reset();
      m_presented->m_presenting.reset();
      return;
    }
    m_popover = popover;
  }
  beginTransition();

  if (m_popover) {
    m_container = m_popover->dimmingView();
    m_sheet = m_popover->contentHost();
  } else {
    m_container = std::make_shared<UIView>();
    window->addSubview(m_container);
    window->setInterfaceFrameOfView(m_container, window->interfaceBounds());
    _UIModalScope::enter(m_container);
  }
  if (isSheet(m_style)) {
    m_dimming = std::make_shared<UIView>(m_container->bounds());
    m_dimming->setBackgroundColor(UIColor::colorWithWhite(0, 1));
    m_dimming->setAlpha(0);
    m_dimming->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_container->addSubview(m_dimming);
  }

  const UIViewPtr view = m_presented->view();
  const CGRect final = presentedFrame();
  // A sheet's view sits in a frame of its own: a screen may size that frame (its superview) to
  // size the sheet, as older systems let it.
  if (isSheet(m_style)) {
    m_sheet = std::make_shared<UIView>(final);
    m_sheet->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_sheet->setClipsToBounds(true);
    m_container->addSubview(m_sheet);
    view->setFrame(m_sheet->bounds());
  } else {
    view->setFrame(final);
  }
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // A presented controller that covers the status bar lays out under it.
  if (coversInterface()) m_presented->setLayoutGuideLengths(window->statusBarCover(), 0);

  if (hidesPresenter()) presenter->beginAppearanceTransitionAnimated(false, animated);
  m_presented->m_beingPresented = true;
  m_presented->beginAppearanceTransitionAnimated(true, animated);
  m_presented->m_beingPresented = false;

  auto context = std::make_shared<_UIViewControllerTransitionContext>();
  context->setContainerView(m_container);
  context->setAnimated(animated);
  context->setPresentationStyle(m_style);
  const CGRect presenterFrame = presenter->view()->frame();
  context->setFrom(presenter, presenter->view(), presenterFrame, presenterFrame);
  context->setTo(m_presented, view, CGRectZero, final);
  const std::weak_ptr<UIPresentation> weak = keep;
  context->setCompletion([weak, completion = std::move(completion)](bool didComplete) mutable {
    if (const auto self = weak.lock()) self->finishPresentation(didComplete, std::move(completion));
  });

  UIViewControllerAnimatedTransitioningPtr animator;
  if (m_style == UIModalPresentationCustom)
    if (const auto delegate = m_presented->transitioningDelegate())
      animator = delegate->animationControllerForPresentedControllerPresentingControllerSourceController(
          m_presented, presenter, presenter);
  if (animator) {
    notePresenterPlace();
    context->startCompletionTimeout(QStringLiteral("Presenting %1").arg(describe(m_presented.get())));
    m_animator = animator;
    animator->animateTransition(context);
  } else {
    host()->addSubview(view);
    animateStandard(true, animated, context);
  }
}

void UIPresentation::finishPresentation(bool didComplete, std::function<void()> completion) {
  const auto keep = shared_from_this();
  const UIViewControllerPtr presenter = m_presenter.lock();
  if (const auto animator = std::exchange(m_animator, nullptr)) animator->animationEnded(didComplete);
  returnPresenterView();
  if (!didComplete) {
    // Back as before: the presented side goes, the presenter stays.
    m_presented->beginAppearanceTransitionAnimated(false, false);
    if (m_container) m_container->removeFromSuperview();
    if (m_container) _UIModalScope::leave(m_container.get());
    m_presented->endAppearanceTransition();
    if (presenter) {
      if (hidesPresenter()) {
        presenter->beginAppearanceTransitionAnimated(true, false);
        presenter->endAppearanceTransition();
      }
      presenter->m_presentation.reset();
    }
    m_presented->m_presenting.reset();
    endTransition();
    return;
  }
  // An animator that did not put the view in the container has it put there now.
  const UIViewPtr view = m_presented->view();
  if (view->superview() != host()) host()->addSubview(view);
  if (hidesPresenter() && presenter) removePresenterView();
  m_presented->m_beingPresented = true;
  m_presented->endAppearanceTransition();
  m_presented->m_beingPresented = false;
  if (hidesPresenter() && presenter) presenter->endAppearanceTransition();
  if (const UIWindowPtr window = m_window.lock()) window->updateStatusBarAppearance();
  // The transition is over before the caller's next step, which may present or dismiss again.
  endTransition();
  if (completion) completion();
}

void UIPresentation::removePresenterView() {
  const UIViewControllerPtr presenter = m_presenter.lock();
  const UIViewPtr view = presenter->view();
  const UIViewPtr super = view->superview();
  if (!super) return;
  const auto &subs = super->subviews();
  m_presenterIndex = std::size_t(std::find(subs.begin(), subs.end(), view) - subs.begin());
  m_presenterSuperview = super;
  m_presenterRemoved = true;
  view->removeFromSuperview();
}

void UIPresentation::restorePresenterView() {
  if (!m_presenterRemoved) return;
  m_presenterRemoved = false;
  const UIViewControllerPtr presenter = m_presenter.lock();
  const UIViewPtr super = m_presenterSuperview.lock();
  if (!presenter || !super) return;
  super->insertSubviewAtIndex(presenter->view(), NSInteger(m_presenterIndex));
  // The interface may have turned meanwhile.
  if (const UIWindowPtr window = m_window.lock()) window->layoutInterface();
}

void UIPresentation::notePresenterPlace() {
  m_homeSuperview.reset();
  const UIViewControllerPtr presenter = m_presenter.lock();
  if (!presenter || !presenter->isViewLoaded()) return;
  const UIViewPtr view = presenter->view();
  const UIViewPtr super = view->superview();
  if (!super) return;
  const auto &subs = super->subviews();
  m_homeSuperview = super;
  m_homeIndex = std::size_t(std::find(subs.begin(), subs.end(), view) - subs.begin());
}

void UIPresentation::returnPresenterView() {
  const UIViewControllerPtr presenter = m_presenter.lock();
  const UIViewPtr home = m_homeSuperview.lock();
  if (!presenter || !home || !m_container) return;
  const UIViewPtr view = presenter->view();
  if (view->superview() == home || !view->isDescendantOfView(m_container.get())) return;
  // Within the one window: no appearance changes.
  home->insertSubviewAtIndex(view, NSInteger(m_homeIndex));
  if (const UIWindowPtr window = m_window.lock()) window->layoutInterface();
}

void UIPresentation::animateStandard(bool presenting, bool animated,
                                     const std::shared_ptr<_UIViewControllerTransitionContext> &context) {
  const UIViewPtr view = m_sheet ? m_sheet : m_presented->view();
  const CGRect shown = presentedFrame();
  const UIModalTransitionStyle transition = m_presented->modalTransitionStyle();
  if (transition == UIModalTransitionStyleFlipHorizontal || transition == UIModalTransitionStylePartialCurl) {
    static bool logged = false;
    logOnce(logged, QStringLiteral("Flip and curl transitions are not built yet; covering vertically"));
  }
  const bool dissolve = transition == UIModalTransitionStyleCrossDissolve;
  const UIViewPtr popover = m_popover ? m_popover->popoverView() : nullptr;
  CGRect hidden = shown;
  hidden.origin.y = m_container->bounds().size.height;
  const UIViewPtr dimming = m_dimming;
  auto apply = [=](bool shownState) {
    if (popover)
      popover->setAlpha(shownState ? 1 : 0);
    else if (dissolve)
      view->setAlpha(shownState ? 1 : 0);
    else
      view->setFrame(shownState ? shown : hidden);
    if (dimming) dimming->setAlpha(shownState ? kDimmingAlpha : 0);
  };
  if (!animated) {
    apply(presenting);
    context->completeTransition(true);
    return;
  }
  UIView::performWithoutAnimation([&] { apply(!presenting); });
  const std::weak_ptr<_UIViewControllerTransitionContext> weak = context;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kDuration, 0, UIViewAnimationOptionCurveEaseInOut, [&] { apply(presenting); },
      [context](bool) {
        // The context holds itself through this block until the animation is over.
        context->completeTransition(true);
      });
}

// Dismissing.

void UIPresentation::dismiss(const UIViewControllerPtr &controller, bool animated, std::function<void()> completion) {
  if (!controller) return;
  if (g_transitions > 0) {
    const std::weak_ptr<UIViewController> weak = controller;
    deferred().push_back([weak, animated, completion = std::move(completion)]() mutable {
      if (const auto c = weak.lock()) dismiss(c, animated, std::move(completion));
    });
    return;
  }
  const UIViewControllerPtr outer = controller->outermost();
  std::shared_ptr<UIPresentation> presentation = outer->m_presentation;
  if (!presentation)
    if (const UIViewControllerPtr presenter = outer->m_presenting.lock()) presentation = presenter->m_presentation;
  if (!presentation) {
    // From OS 8 a popover controller presents its content: dismissing the content closes it.
    if (platform::screenCoordinatesFollowOrientation() && outer->isViewLoaded())
      if (const auto popover = _UIPopover::showingContent(outer->view())) {
        popover->hide(animated, std::move(completion));
        return;
      }
    // Nothing to dismiss: the caller's next step still runs.
    if (completion) completion();
    return;
  }
  presentation->runDismissal(animated, std::move(completion));
}

void UIPresentation::runDismissal(bool animated, std::function<void()> completion) {
  const auto keep = shared_from_this();
  const UIViewControllerPtr presenter = m_presenter.lock();
  beginTransition();
  // What the presented one presents in turn goes with it, at once and from the top down.
  if (const auto above = m_presented->m_presentation) {
    std::vector<std::shared_ptr<UIPresentation>> chain;
    for (auto p = above; p; p = p->m_presented->m_presentation)
      chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const auto &p = *it;
      p->m_presented->beginAppearanceTransitionAnimated(false, false);
      if (p->hidesPresenter()) {
        p->m_presenter.lock()->beginAppearanceTransitionAnimated(true, false);
        p->restorePresenterView();
      }
      if (p->m_container) p->m_container->removeFromSuperview();
      if (p->m_popover) p->m_popover->detach();
      if (p->m_container) _UIModalScope::leave(p->m_container.get());
      p->m_presented->endAppearanceTransition();
      if (p->hidesPresenter()) p->m_presenter.lock()->endAppearanceTransition();
      p->m_presented->m_presenting.reset();
      p->m_presenter.lock()->m_presentation.reset();
    }
  }

  m_presented->m_beingDismissed = true;
  m_presented->beginAppearanceTransitionAnimated(false, animated);
  m_presented->m_beingDismissed = false;
  if (hidesPresenter() && presenter) {
    presenter->beginAppearanceTransitionAnimated(true, animated);
    restorePresenterView();
    // Under the container that leaves.
    if (const UIWindowPtr window = m_window.lock())
      if (m_container) window->bringSubviewToFront(m_container);
  }

  auto context = std::make_shared<_UIViewControllerTransitionContext>();
  context->setContainerView(m_container);
  context->setAnimated(animated);
  context->setPresentationStyle(m_style);
  const UIViewPtr view = m_presented->view();
  context->setFrom(m_presented, view, view->frame(), CGRectZero);
  if (presenter) {
    const CGRect frame = presenter->view()->frame();
    context->setTo(presenter, presenter->view(), frame, frame);
  }
  context->setCompletion([keep, completion = std::move(completion)](bool didComplete) mutable {
    keep->finishDismissal(didComplete, std::move(completion));
  });

  UIViewControllerAnimatedTransitioningPtr animator;
  if (m_style == UIModalPresentationCustom)
    if (const auto delegate = m_presented->transitioningDelegate())
      animator = delegate->animationControllerForDismissedController(m_presented);
  if (animator) {
    notePresenterPlace();
    context->startCompletionTimeout(QStringLiteral("Dismissing %1").arg(describe(m_presented.get())));
    m_animator = animator;
    animator->animateTransition(context);
  } else {
    animateStandard(false, animated, context);
  }
}

void UIPresentation::finishDismissal(bool didComplete, std::function<void()> completion) {
  const auto keep = shared_from_this();
  const UIViewControllerPtr presenter = m_presenter.lock();
  if (const auto animator = std::exchange(m_animator, nullptr)) animator->animationEnded(didComplete);
  returnPresenterView();
  if (!didComplete) {
    // The presented one stays: it comes back, and a hidden presenter goes again.
    m_presented->beginAppearanceTransitionAnimated(true, false);
    m_presented->endAppearanceTransition();
    if (hidesPresenter() && presenter) {
      presenter->beginAppearanceTransitionAnimated(false, false);
      removePresenterView();
      presenter->endAppearanceTransition();
    }
    endTransition();
    return;
  }
  if (m_container) m_container->removeFromSuperview();
  if (m_popover) m_popover->detach();
  if (m_container) _UIModalScope::leave(m_container.get());
  m_container.reset();
  m_dimming.reset();
  m_sheet.reset();
  m_presented->m_beingDismissed = true;
  m_presented->endAppearanceTransition();
  m_presented->m_beingDismissed = false;
  if (hidesPresenter() && presenter) presenter->endAppearanceTransition();
  m_presented->m_presenting.reset();
  if (presenter) presenter->m_presentation.reset();
  if (const UIWindowPtr window = m_window.lock()) window->updateStatusBarAppearance();
  // The transition is over before the caller's next step, which may present or dismiss again.
  endTransition();
  if (completion) completion();
}
