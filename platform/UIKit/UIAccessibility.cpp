#include "UIAccessibility.h"

#include "UIAccessibilityLayerElement.h"
#include "UIApplication.h"
#include "UIView.h"
#include "UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <algorithm>

namespace {

bool voiceOverRunning = false;
bool invertColorsEnabled = false;

std::vector<std::weak_ptr<platform::AccessibilityNotificationObserver>> &observers() {
  static std::vector<std::weak_ptr<platform::AccessibilityNotificationObserver>> list;
  return list;
}

} // namespace

void UIAccessibilityPostNotification(UIAccessibilityNotifications notification,
                                     const UIAccessibilityNotificationArgument &argument) {
  auto &list = observers();
  std::erase_if(list, [](const auto &weak) { return weak.expired(); });
  // An observer may add or remove observers while it hears this one.
  const auto snapshot = list;
  for (const auto &weak : snapshot)
    if (const auto observer = weak.lock()) observer->accessibilityNotificationPosted(notification, argument);
}

bool UIAccessibilityIsVoiceOverRunning() { return voiceOverRunning; }
bool UIAccessibilityIsInvertColorsEnabled() { return invertColorsEnabled; }

CGRect UIAccessibilityConvertFrameToScreenCoordinates(const CGRect &rect, const std::shared_ptr<const UIView> &view) {
  return view ? UIAccessibilityConvertFrameToScreenCoordinates(rect, *view) : CGRectZero;
}

CGRect UIAccessibilityConvertFrameToScreenCoordinates(const CGRect &rect, const UIView &view) {
  const CGRect inWindow = view.convertRectToView(rect, nullptr);
  const auto window = view.window();
  return window ? window->convertRectToWindow(inWindow, nullptr) : inWindow;
}

// What overlays read by key (an ancestor walk reads "accessibilityContainer"; a row's cached parts
// are dropped through "_accessibilityClearChildren").
NS_READABLE_KEYS(UIAccessibility,
                 {"isAccessibilityElement", [](const UIAccessibility &o) { return o.isAccessibilityElement(); }},
                 {"accessibilityLabel", [](const UIAccessibility &o) { return o.accessibilityLabel(); }},
                 {"accessibilityHint", [](const UIAccessibility &o) { return o.accessibilityHint(); }},
                 {"accessibilityValue", [](const UIAccessibility &o) { return o.accessibilityValue(); }},
                 {"accessibilityIdentifier", [](const UIAccessibility &o) { return o.accessibilityIdentifier(); }},
                 {"accessibilityTraits", [](const UIAccessibility &o) { return qulonglong(o.accessibilityTraits()); }},
                 {"accessibilityViewIsModal", [](const UIAccessibility &o) { return o.accessibilityViewIsModal(); }},
                 {"accessibilityElementsHidden",
                  [](const UIAccessibility &o) { return o.accessibilityElementsHidden(); }},
                 {"accessibilityContainer", [](const UIAccessibility &o) { return o.accessibilityContainer(); }},
                 {"accessibilityElements", [](const UIAccessibility &o) { return o.accessibilityElements(); }},
                 {"_accessibilityClearChildren", [](const UIAccessibility &o) {
                    const_cast<UIAccessibility &>(o)._accessibilityClearChildren();
                    return QVariant();
                  }});

UIAccessibility::UIAccessibility() = default;
UIAccessibility::~UIAccessibility() = default;

const UIAccessibility::Settings &UIAccessibility::accessibilitySettings() const {
  static const Settings none;
  return m_settings ? *m_settings : none;
}

UIAccessibility::Settings &UIAccessibility::editSettings() {
  if (!m_settings) m_settings = std::make_unique<Settings>();
  return *m_settings;
}

// Each public member goes through the overlay registry with the class's own answer as the
// implementation a hook's super reaches.
#define AX_GETTER(Type, name, selector, own)                                                                           \
  Type UIAccessibility::name() const {                                                                                 \
    return NSOverlayDispatch<Type()>(*this, NS_SELECTOR(selector), [this] { return own(); });                          \
  }

AX_GETTER(bool, isAccessibilityElement, "isAccessibilityElement", ownIsAccessibilityElement)
AX_GETTER(QString, accessibilityLabel, "accessibilityLabel", ownAccessibilityLabel)
AX_GETTER(QString, accessibilityHint, "accessibilityHint", ownAccessibilityHint)
AX_GETTER(QString, accessibilityValue, "accessibilityValue", ownAccessibilityValue)
AX_GETTER(UIAccessibilityTraits, accessibilityTraits, "accessibilityTraits", ownAccessibilityTraits)
AX_GETTER(CGRect, accessibilityFrame, "accessibilityFrame", ownAccessibilityFrame)
AX_GETTER(CGPoint, accessibilityActivationPoint, "accessibilityActivationPoint", ownAccessibilityActivationPoint)
AX_GETTER(QString, accessibilityIdentifier, "accessibilityIdentifier", ownAccessibilityIdentifier)
AX_GETTER(bool, accessibilityViewIsModal, "accessibilityViewIsModal", ownAccessibilityViewIsModal)
AX_GETTER(bool, accessibilityElementsHidden, "accessibilityElementsHidden", ownAccessibilityElementsHidden)
AX_GETTER(NSInteger, accessibilityElementCount, "accessibilityElementCount", ownAccessibilityElementCount)
AX_GETTER(std::vector<UIAccessibilityPtr>, accessibilityElements, "accessibilityElements", ownAccessibilityElements)
AX_GETTER(UIAccessibilityPtr, accessibilityContainer, "accessibilityContainer", ownAccessibilityContainer)
AX_GETTER(std::vector<UIAccessibilityPtr>, _accessibilityChildren, "_accessibilityChildren", own_accessibilityChildren)
AX_GETTER(std::vector<UIAccessibilityPtr>, _accessiblityChildren, "_accessiblityChildren", own_accessiblityChildren)
AX_GETTER(NSInteger, _accessibilitySortPriority, "_accessibilitySortPriority", own_accessibilitySortPriority)
AX_GETTER(bool, _accessibilityShouldSpeakScrollStatusOnEntry, "_accessibilityShouldSpeakScrollStatusOnEntry",
          own_accessibilityShouldSpeakScrollStatusOnEntry)
AX_GETTER(std::vector<std::shared_ptr<UIView>>, _accessibilitySupplementaryHeaderViews,
          "_accessibilitySupplementaryHeaderViews", own_accessibilitySupplementaryHeaderViews)
AX_GETTER(bool, _accessibilityServesAsContainingParentForOrder, "_accessibilityServesAsContainingParentForOrder",
          own_accessibilityServesAsContainingParentForOrder)
AX_GETTER(bool, _accessibilityAvoidsMockViewContainers, "_accessibilityAvoidsMockViewContainers",
          own_accessibilityAvoidsMockViewContainers)
AX_GETTER(bool, _accessibilitySupportsActivateAction, "_accessibilitySupportsActivateAction",
          own_accessibilitySupportsActivateAction)
AX_GETTER(std::vector<std::shared_ptr<UIView>>, _accessibleSubviews, "_accessibleSubviews", own_accessibleSubviews)
AX_GETTER(std::vector<UIAccessibilityPtr>, accessibilityContainerElements, "accessibilityContainerElements",
          ownAccessibilityContainerElements)
#undef AX_GETTER

#define AX_ACTION(Type, name, selector, own)                                                                           \
  Type UIAccessibility::name() {                                                                                       \
    return NSOverlayDispatch<Type()>(*this, NS_SELECTOR(selector), [this] { return own(); });                          \
  }

AX_ACTION(bool, accessibilityActivate, "accessibilityActivate", ownAccessibilityActivate)
AX_ACTION(void, accessibilityIncrement, "accessibilityIncrement", ownAccessibilityIncrement)
AX_ACTION(void, accessibilityDecrement, "accessibilityDecrement", ownAccessibilityDecrement)
AX_ACTION(bool, accessibilityPerformEscape, "accessibilityPerformEscape", ownAccessibilityPerformEscape)
AX_ACTION(bool, accessibilityScrollToVisible, "accessibilityScrollToVisible", ownAccessibilityScrollToVisible)
AX_ACTION(void, _accessibilityLoadAccessibilityInformation, "_accessibilityLoadAccessibilityInformation",
          own_accessibilityLoadAccessibilityInformation)
AX_ACTION(void, _accessibilityClearChildren, "_accessibilityClearChildren", own_accessibilityClearChildren)
#undef AX_ACTION

UIAccessibilityPtr UIAccessibility::accessibilityElementAtIndex(NSInteger index) const {
  return NSOverlayDispatch<UIAccessibilityPtr(NSInteger)>(
      *this, NS_SELECTOR("accessibilityElementAtIndex:"),
      [this](NSInteger i) { return ownAccessibilityElementAtIndex(i); }, index);
}

NSInteger UIAccessibility::indexOfAccessibilityElement(const UIAccessibilityPtr &element) const {
  return NSOverlayDispatch<NSInteger(UIAccessibilityPtr)>(
      *this, NS_SELECTOR("indexOfAccessibilityElement:"),
      [this](UIAccessibilityPtr e) { return ownIndexOfAccessibilityElement(e); }, element);
}

UIAccessibilityPtr UIAccessibility::_accessibilityHitTestWithEvent(CGPoint point,
                                                                   const std::shared_ptr<UIEvent> &event) {
  return NSOverlayDispatch<UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)>(
      *this, NS_SELECTOR("_accessibilityHitTest:withEvent:"),
      [this](CGPoint p, std::shared_ptr<UIEvent> e) { return own_accessibilityHitTestWithEvent(p, e); }, point, event);
}

bool UIAccessibility::_accessibilityScrollToFrameForView(const CGRect &frame, const std::shared_ptr<UIView> &view) {
  return NSOverlayDispatch<bool(CGRect, std::shared_ptr<UIView>)>(
      *this, NS_SELECTOR("_accessibilityScrollToFrame:forView:"),
      [this](CGRect f, std::shared_ptr<UIView> v) { return own_accessibilityScrollToFrameForView(f, v); }, frame, view);
}

void UIAccessibility::setIsAccessibilityElement(bool isElement) { editSettings().isElement = isElement; }
void UIAccessibility::setAccessibilityLabel(const QString &label) { editSettings().label = label; }
void UIAccessibility::setAccessibilityHint(const QString &hint) { editSettings().hint = hint; }
void UIAccessibility::setAccessibilityValue(const QString &value) { editSettings().value = value; }
void UIAccessibility::setAccessibilityTraits(UIAccessibilityTraits traits) { editSettings().traits = traits; }
void UIAccessibility::setAccessibilityFrame(const CGRect &frame) { editSettings().frame = frame; }
void UIAccessibility::setAccessibilityActivationPoint(CGPoint point) { editSettings().activationPoint = point; }
void UIAccessibility::setAccessibilityIdentifier(const QString &identifier) { editSettings().identifier = identifier; }
void UIAccessibility::setAccessibilityViewIsModal(bool modal) { editSettings().viewIsModal = modal; }
void UIAccessibility::setAccessibilityElementsHidden(bool hidden) { editSettings().elementsHidden = hidden; }
void UIAccessibility::setAccessibilityElements(const std::vector<UIAccessibilityPtr> &elements) {
  editSettings().elements = elements;
}
void UIAccessibility::setAccessibilityContainer(const UIAccessibilityPtr &container) {
  editSettings().container = std::weak_ptr<UIAccessibility>(container);
}

bool UIAccessibility::ownIsAccessibilityElement() const { return accessibilitySettings().isElement.value_or(false); }
QString UIAccessibility::ownAccessibilityLabel() const { return accessibilitySettings().label.value_or(QString()); }
QString UIAccessibility::ownAccessibilityHint() const { return accessibilitySettings().hint.value_or(QString()); }
QString UIAccessibility::ownAccessibilityValue() const { return accessibilitySettings().value.value_or(QString()); }
UIAccessibilityTraits UIAccessibility::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitNone);
}
CGRect UIAccessibility::ownAccessibilityFrame() const { return accessibilitySettings().frame.value_or(CGRectZero); }
CGPoint UIAccessibility::ownAccessibilityActivationPoint() const {
  if (const auto &point = accessibilitySettings().activationPoint) return *point;
  const CGRect frame = accessibilityFrame();
  return CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}
QString UIAccessibility::ownAccessibilityIdentifier() const { return accessibilitySettings().identifier; }
bool UIAccessibility::ownAccessibilityViewIsModal() const { return accessibilitySettings().viewIsModal; }
bool UIAccessibility::ownAccessibilityElementsHidden() const { return accessibilitySettings().elementsHidden; }

std::vector<UIAccessibilityPtr> UIAccessibility::ownAccessibilityElements() const {
  if (const auto &elements = accessibilitySettings().elements) return *elements;
  return accessibilityContainerElements();
}

NSInteger UIAccessibility::ownAccessibilityElementCount() const {
  const auto elements = accessibilityElements();
  return elements.empty() ? NSNotFound : NSInteger(elements.size());
}

UIAccessibilityPtr UIAccessibility::ownAccessibilityElementAtIndex(NSInteger index) const {
  const auto elements = accessibilityElements();
  return index >= 0 && index < NSInteger(elements.size()) ? elements[std::size_t(index)] : nullptr;
}

NSInteger UIAccessibility::ownIndexOfAccessibilityElement(const UIAccessibilityPtr &element) const {
  const auto elements = accessibilityElements();
  const auto it = std::find(elements.begin(), elements.end(), element);
  return it == elements.end() || !element ? NSNotFound : NSInteger(it - elements.begin());
}

UIAccessibilityPtr UIAccessibility::ownAccessibilityContainer() const {
  const auto &container = accessibilitySettings().container;
  return container ? container->lock() : nullptr;
}

UIAccessibilityPtr UIAccessibility::own_accessibilityHitTestWithEvent(CGPoint point,
                                                                      const std::shared_ptr<UIEvent> &event) {
  (void)point, (void)event;
  return nullptr;
}

bool UIAccessibility::own_accessibilityScrollToFrameForView(const CGRect &frame, const std::shared_ptr<UIView> &view) {
  (void)frame, (void)view;
  return false;
}

namespace {

struct Placed {
  UIAccessibilityPtr element;
  NSInteger priority;
};

bool isShown(const UIAccessibility &node);
UIAccessibilityPtr modalAmong(const std::vector<UIAccessibilityPtr> &children);

std::vector<UIAccessibilityPtr> childrenOf(UIAccessibility &node, bool readingOrder = false);

// Where a node is read from: its frame, or for a container without a size (its subviews spill
// out of it), the frames of what it holds. Empty when nothing says.
CGRect placeOf(UIAccessibility &node, int depth) {
  const CGRect frame = node.accessibilityFrame();
  if (!CGRectIsEmpty(frame) || node.isAccessibilityElement() || depth > 8) return frame;
  CGRect inside = CGRectNull;
  for (const auto &child : childrenOf(node))
    if (isShown(*child))
      if (const CGRect place = placeOf(*child, depth + 1); !CGRectIsEmpty(place)) inside = CGRectUnion(inside, place);
  return CGRectIsNull(inside) ? frame : inside;
}

// The platform reads top to bottom, then leading to trailing: things whose middles lie within each
// other's height share a line. Bars thus read where they stand, whatever their place among the
// subviews. What has no place keeps its place after the one before it.
void sortByPlace(std::vector<UIAccessibilityPtr> &nodes) {
  struct Spot {
    UIAccessibilityPtr node;
    CGRect frame;
    std::vector<UIAccessibilityPtr> followers; // unplaced nodes read right after this one
  };
  std::vector<Spot> placed;
  std::vector<UIAccessibilityPtr> leading; // unplaced nodes before any placed one
  placed.reserve(nodes.size());
  for (auto &n : nodes) {
    const CGRect frame = placeOf(*n, 0);
    if (CGRectIsEmpty(frame))
      (placed.empty() ? leading : placed.back().followers).push_back(std::move(n));
    else
      placed.push_back({std::move(n), frame, {}});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Spot &a, const Spot &b) { return CGRectGetMidY(a.frame) < CGRectGetMidY(b.frame); });
  const auto sameLine = [](const CGRect &a, const CGRect &b) {
    return CGRectGetMidY(b) >= CGRectGetMinY(a) && CGRectGetMidY(b) <= CGRectGetMaxY(a) &&
           CGRectGetMidY(a) >= CGRectGetMinY(b) && CGRectGetMidY(a) <= CGRectGetMaxY(b);
  };
  nodes = std::move(leading);
  for (std::size_t start = 0; start < placed.size();) {
    std::size_t end = start + 1;
    while (end < placed.size() && sameLine(placed[start].frame, placed[end].frame))
      ++end;
    std::stable_sort(placed.begin() + std::ptrdiff_t(start), placed.begin() + std::ptrdiff_t(end),
                     [](const Spot &a, const Spot &b) { return CGRectGetMinX(a.frame) < CGRectGetMinX(b.frame); });
    for (std::size_t i = start; i < end; ++i) {
      nodes.push_back(std::move(placed[i].node));
      for (auto &f : placed[i].followers)
        nodes.push_back(std::move(f));
    }
    start = end;
  }
}

// What is inside `node`: its elements, its private children or, for a view, its header views and
// subviews (in reading order when asked, else as they are stacked, back to front).
std::vector<UIAccessibilityPtr> childrenOf(UIAccessibility &node, bool readingOrder) {
  const NSInteger count = node.accessibilityElementCount();
  std::vector<UIAccessibilityPtr> children;
  if (count > 0 && count != NSNotFound) {
    for (NSInteger i = 0; i < count; ++i)
      if (auto element = node.accessibilityElementAtIndex(i)) children.push_back(std::move(element));
    return children;
  }
  children = node._accessibilityChildren();
  if (children.empty()) children = node._accessiblityChildren();
  if (!children.empty()) return children;
  if (dynamic_cast<UIView *>(&node)) {
    const auto headers = node._accessibilitySupplementaryHeaderViews();
    for (const auto &view : headers)
      if (view) children.push_back(view);
    // A header that is also a subview is read once, first.
    std::vector<UIAccessibilityPtr> subviews;
    for (auto &view : node._accessibleSubviews())
      if (std::find(headers.begin(), headers.end(), view) == headers.end()) subviews.push_back(std::move(view));
    // Layers of no subview that speak are read among the subviews.
    for (auto &element : platform::accessibilityLayerElementsOfView(static_cast<UIView &>(node)))
      subviews.push_back(std::move(element));
    if (readingOrder) {
      // The modal one, if any, is chosen among the subviews as they are stacked.
      if (const auto modal = modalAmong(subviews)) return {modal};
      sortByPlace(subviews);
    }
    children.insert(children.end(), subviews.begin(), subviews.end());
  }
  return children;
}

// The modal object deepest and frontmost under `node`, null when there is none.
UIAccessibilityPtr modalUnder(UIAccessibility &node, int depth) {
  if (depth > 256 || node.isAccessibilityElement() || node.accessibilityElementsHidden()) return nullptr;
  const auto children = childrenOf(node);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!isShown(**it)) continue;
    if (auto deeper = modalUnder(**it, depth + 1)) return deeper;
    if ((*it)->accessibilityViewIsModal()) return *it;
  }
  return nullptr;
}

bool isShown(const UIAccessibility &node) {
  const auto *view = dynamic_cast<const UIView *>(&node);
  return !view || (!view->isHidden() && view->alpha() >= 0.01);
}

// A modal child hides its siblings: the last one shown wins.
UIAccessibilityPtr modalAmong(const std::vector<UIAccessibilityPtr> &children) {
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (isShown(**it) && (*it)->accessibilityViewIsModal()) return *it;
  return nullptr;
}

std::vector<UIAccessibilityPtr> readingChildren(UIAccessibility &node) {
  auto children = childrenOf(node, true);
  if (const auto modal = modalAmong(children)) return {modal};
  return children;
}

void walk(const UIAccessibilityPtr &node, NSInteger inherited, bool orderFixed, std::vector<Placed> &out, int depth) {
  // A container that lists an ancestor would loop for ever.
  if (depth > 256) return;
  node->_accessibilityLoadAccessibilityInformation();
  if (!isShown(*node)) return;
  NSInteger priority = inherited;
  if (!orderFixed)
    if (const NSInteger own = node->_accessibilitySortPriority(); own != 0) priority = own;
  if (node->isAccessibilityElement()) {
    // An element's header views are read before it.
    if (dynamic_cast<UIView *>(node.get()))
      for (const auto &header : node->_accessibilitySupplementaryHeaderViews())
        if (header) walk(header, priority, orderFixed, out, depth + 1);
    out.push_back({node, priority});
    return;
  }
  if (node->accessibilityElementsHidden()) return;
  const bool fixed = orderFixed || node->_accessibilityServesAsContainingParentForOrder();
  for (const auto &child : readingChildren(*node))
    walk(child, priority, fixed, out, depth + 1);
}

} // namespace

namespace platform {

std::vector<UIAccessibilityPtr> accessibilityChildren(UIAccessibility &node) {
  auto children = childrenOf(node);
  if (const auto modal = modalAmong(children)) return {modal};
  return children;
}

UIAccessibilityPtr accessibilityModalRoot(const UIAccessibilityPtr &root) {
  if (!root) return nullptr;
  auto modal = modalUnder(*root, 0);
  return modal ? modal : root;
}

bool accessibilityIsShown(const UIAccessibility &node) { return isShown(node); }

std::vector<UIAccessibilityPtr> accessibilityElementsInReadingOrder(const UIAccessibilityPtr &root) {
  if (!root) return {};
  std::vector<Placed> placed;
  walk(accessibilityModalRoot(root), 0, false, placed, 0);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed &a, const Placed &b) { return a.priority > b.priority; });
  std::vector<UIAccessibilityPtr> elements;
  elements.reserve(placed.size());
  for (auto &p : placed)
    elements.push_back(std::move(p.element));
  return elements;
}

void addAccessibilityNotificationObserver(const std::weak_ptr<AccessibilityNotificationObserver> &observer) {
  observers().push_back(observer);
}

void removeAccessibilityNotificationObserver(const AccessibilityNotificationObserver *observer) {
  std::erase_if(observers(), [observer](const auto &weak) {
    const auto locked = weak.lock();
    return !locked || locked.get() == observer;
  });
}

void setVoiceOverRunning(bool running) {
  if (running) prepareAccessibility();
  voiceOverRunning = running;
}

void setInvertColorsEnabled(bool enabled) { invertColorsEnabled = enabled; }

void prepareAccessibility() {
  if (const auto application = UIApplication::sharedApplication()) application->initializeAccessibilityOnce();
}

} // namespace platform
