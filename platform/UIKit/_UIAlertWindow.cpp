#include "_UIAlertWindow.h"

#include "UIColor.h"
#include "UIKeyboard.h"
#include "UIScreen.h"
#include "_UIModalScope.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kDimmingAlpha = 0.4;
constexpr CGFloat kSheetInset = 8;

// Main thread only.
std::shared_ptr<_UIAlertWindow> &shared() {
  static std::shared_ptr<_UIAlertWindow> window;
  return window;
}

void fade(const UIViewPtr &view, CGFloat alpha, bool animated, std::function<void(bool)> done = {}) {
  if (!animated) {
    view->setAlpha(alpha);
    if (done) done(true);
    return;
  }
  UIView::animateWithDuration(
      _UIAlertWindow::kFadeDuration, [view, alpha] { view->setAlpha(alpha); }, std::move(done));
}
} // namespace

_UIAlertWindow::_UIAlertWindow()
    : UIWindow(UIScreen::mainScreen()->bounds()), m_interface(std::make_shared<UIView>()),
      m_dimming(std::make_shared<UIView>()) {
  setWindowLevel(UIWindowLevelAlert);
  m_dimming->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
  m_dimming->setAlpha(0);
  m_interface->addSubview(m_dimming);
}

_UIAlertWindow::~_UIAlertWindow() {
  if (m_keyboardObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_keyboardObserver);
}

std::shared_ptr<_UIAlertWindow> _UIAlertWindow::current() { return shared(); }

bool _UIAlertWindow::isPresented(const UIView *view) {
  const auto &window = shared();
  return window && std::any_of(window->m_stack.begin(), window->m_stack.end(),
                               [view](const Entry &e) { return e.view.get() == view; });
}

bool _UIAlertWindow::isTop(const UIView *view) {
  const auto &window = shared();
  return window && !window->m_stack.empty() && window->m_stack.back().view.get() == view;
}

UIViewPtr _UIAlertWindow::top() {
  const auto &window = shared();
  return window && !window->m_stack.empty() ? window->m_stack.back().view : nullptr;
}

void _UIAlertWindow::present(const UIViewPtr &view, Placement placement, bool animated) {
  auto &window = shared();
  if (!window) {
    window = std::make_shared<_UIAlertWindow>();
    window->addSubview(window->m_interface);
    window->m_previousKey = UIWindow::keyWindow();
    std::weak_ptr<_UIAlertWindow> weak = window;
    window->m_keyboardObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardWillChangeFrameNotification, {}, NSNotificationDelivery{}, [weak](const NSNotification &) {
          if (const auto w = weak.lock()) w->setNeedsLayout();
        });
    window->makeKeyAndVisible();
  }
  auto &stack = window->m_stack;
  std::erase_if(stack, [&](const Entry &e) { return e.view == view; });
  if (!stack.empty()) stack.back().view->setHidden(true);
  stack.push_back({view, placement});
  view->setHidden(false);
  view->setAlpha(0);
  window->m_interface->addSubview(view);
  _UIModalScope::enter(view);
  window->setNeedsLayout();
  window->layoutIfNeeded();
  fade(window->m_dimming, 1, animated);
  fade(view, 1, animated);
}

void _UIAlertWindow::dismiss(const UIViewPtr &view, bool animated, std::function<void()> done) {
  const auto window = shared();
  if (!window || !isPresented(view.get())) return;
  auto &stack = window->m_stack;
  const bool wasTop = stack.back().view == view;
  std::erase_if(stack, [&](const Entry &e) { return e.view == view; });
  if (wasTop && !stack.empty()) {
    const UIViewPtr below = stack.back().view;
    below->setHidden(false);
    below->setAlpha(0);
    fade(below, 1, animated);
  }
  if (stack.empty()) fade(window->m_dimming, 0, animated);
  std::weak_ptr<_UIAlertWindow> weak = window;
  fade(view, 0, animated && wasTop, [weak, view, done = std::move(done)](bool) {
    if (const auto w = weak.lock())
      w->finish(view, done);
    else if (done)
      done();
  });
}

void _UIAlertWindow::finish(const UIViewPtr &view, const std::function<void()> &done) {
  // Shown again while it faded: it stays.
  if (!isPresented(view.get()) && view->superview() == m_interface) {
    view->removeFromSuperview();
    _UIModalScope::leave(view.get());
  }
  const auto self = std::static_pointer_cast<_UIAlertWindow>(shared_from_this()); // kept to the end
  if (m_stack.empty() && shared() == self) {
    setHidden(true);
    if (isKeyWindow())
      if (const UIWindowPtr previous = m_previousKey.lock()) previous->makeKeyWindow();
    shared().reset();
  }
  if (done) done();
}

void _UIAlertWindow::interfaceDidTurn() {
  const auto window = shared();
  if (!window) return;
  window->setFrame(UIScreen::mainScreen()->bounds());
  window->setNeedsLayout();
  window->layoutIfNeeded();
}

void _UIAlertWindow::reset() {
  const auto window = std::exchange(shared(), nullptr);
  if (!window) return;
  for (const Entry &e : window->m_stack) {
    e.view->removeFromSuperview();
    _UIModalScope::leave(e.view.get());
  }
  window->m_stack.clear();
  window->setHidden(true);
  if (window->isKeyWindow())
    if (const UIWindowPtr previous = window->m_previousKey.lock()) previous->makeKeyWindow();
}

void _UIAlertWindow::layoutSubviews() {
  setInterfaceFrameOfView(m_interface, interfaceBounds());
  const CGRect interface = m_interface->bounds();
  m_dimming->setFrame(interface);
  for (const Entry &e : m_stack)
    place(e, interface);
}

void _UIAlertWindow::place(const Entry &entry, const CGRect &interface) const {
  CGRect free = interface;
  if (UIKeyboard::isVisible()) {
    const CGRect keyboard =
        m_interface->convertRectFromView(convertRectFromWindow(UIKeyboard::frame(), nullptr), nullptr);
    if (CGRectGetMinY(keyboard) > CGRectGetMinY(free))
      free.size.height = std::min(free.size.height, CGRectGetMinY(keyboard) - CGRectGetMinY(free));
  }
  if (entry.placement == Centred) {
    const CGSize size = entry.view->sizeThatFits(free.size);
    entry.view->setFrame(CGRectMake(std::round(CGRectGetMidX(free) - size.width / 2),
                                    std::round(CGRectGetMidY(free) - size.height / 2), size.width, size.height));
  } else {
    const CGFloat width = free.size.width - 2 * kSheetInset;
    const CGSize size = entry.view->sizeThatFits({width, free.size.height});
    entry.view->setFrame(CGRectMake(kSheetInset, CGRectGetMaxY(free) - kSheetInset - size.height, width, size.height));
  }
}
