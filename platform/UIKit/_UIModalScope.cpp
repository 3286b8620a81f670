#include "_UIModalScope.h"

#include "UIView.h"
#include "UIViewController.h"

#include <algorithm>
#include <vector>

namespace {

struct Surface {
  std::weak_ptr<UIView> view;
  const UIView *key = nullptr;
  // Who had the keys when the surface came.
  std::weak_ptr<UIResponder> previous;
};

// Main thread only, like every responder.
std::vector<Surface> &surfaces() {
  static std::vector<Surface> list;
  return list;
}

// The view a responder stands in: itself, or a controller's view.
const UIView *viewOf(const UIResponder *responder) {
  if (const auto *view = dynamic_cast<const UIView *>(responder)) return view;
  if (const auto *controller = dynamic_cast<const UIViewController *>(responder))
    return controller->isViewLoaded() ? const_cast<UIViewController *>(controller)->view().get() : nullptr;
  return nullptr;
}

bool isInside(const UIResponder *responder, const UIView &surface) {
  const UIView *view = viewOf(responder);
  return view && view->isDescendantOfView(&surface);
}

void dropGone() {
  std::erase_if(surfaces(), [](const Surface &s) { return s.view.expired(); });
}

} // namespace

void _UIModalScope::enter(const std::shared_ptr<UIView> &surface) {
  if (!surface) return;
  dropGone();
  auto &list = surfaces();
  if (std::any_of(list.begin(), list.end(), [&](const Surface &s) { return s.key == surface.get(); })) return;
  surface->setAccessibilityViewIsModal(true);
  Surface entry{surface, surface.get(), {}};
  const std::shared_ptr<UIResponder> first = UIResponder::currentFirstResponder();
  if (first && !isInside(first.get(), *surface)) {
    entry.previous = first;
    (void)first->resignFirstResponder();
  }
  list.push_back(std::move(entry));
}

void _UIModalScope::leave(const UIView *surface) {
  auto &list = surfaces();
  const auto it = std::find_if(list.begin(), list.end(), [&](const Surface &s) { return s.key == surface; });
  if (it == list.end()) return;
  const std::shared_ptr<UIResponder> previous = it->previous.lock();
  list.erase(it);
  dropGone();
  if (!previous) return;
  // A surface below that is still up takes the responder back when it goes in turn.
  const auto below = top();
  if (below && !isInside(previous.get(), *below)) {
    for (auto s = list.rbegin(); s != list.rend(); ++s)
      if (s->view.lock() == below && s->previous.expired()) s->previous = previous;
    return;
  }
  const UIView *view = viewOf(previous.get());
  if (!view || !view->window()) return;
  const std::shared_ptr<UIResponder> first = UIResponder::currentFirstResponder();
  // Someone else took the keys meanwhile, outside what has gone.
  if (first && !(surface && isInside(first.get(), *surface)) && first != previous) return;
  (void)previous->becomeFirstResponder();
}

std::shared_ptr<UIView> _UIModalScope::top() {
  dropGone();
  const auto &list = surfaces();
  return list.empty() ? nullptr : list.back().view.lock();
}

bool _UIModalScope::takesKeys(const UIResponder *responder) {
  const auto surface = top();
  return !surface || (responder && isInside(responder, *surface));
}

void _UIModalScope::reset() { surfaces().clear(); }
