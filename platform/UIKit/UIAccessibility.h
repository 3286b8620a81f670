#pragma once
// What every object tells a screen reader: whether it is an element, what it says, where it is and
// what it does when acted on; and, for containers, the elements inside it in reading order.
//
// Each getter is a plain member that consults the overlay registry, so an overlay installed by
// class name can stand in for it and reach the class's own answer as super. What a class answers
// itself is the protected virtual of the same name with the prefix "own". Setters store values the
// own answers return: a value set wins over what the class would say.
//
// A hook is grafted under the platform's selector ("accessibilityElementAtIndex:",
// "_accessibilityHitTest:withEvent:") with the member's signature, parameters by value
// (`UIAccessibilityPtr(NSInteger)`, `UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)`).

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSObject.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class UIAccessibility;
class UIEvent;
class UIView;
using UIAccessibilityPtr = std::shared_ptr<UIAccessibility>;

using UIAccessibilityTraits = std::uint64_t;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitNone = 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitButton = 1ULL << 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitLink = 1ULL << 1;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitImage = 1ULL << 2;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSelected = 1ULL << 3;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitStaticText = 1ULL << 6;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitNotEnabled = 1ULL << 8;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitUpdatesFrequently = 1ULL << 9;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSearchField = 1ULL << 10;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitAdjustable = 1ULL << 12;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitHeader = 1ULL << 16;

using UIAccessibilityNotifications = std::uint32_t;
inline constexpr UIAccessibilityNotifications UIAccessibilityScreenChangedNotification = 1000;
inline constexpr UIAccessibilityNotifications UIAccessibilityLayoutChangedNotification = 1001;
inline constexpr UIAccessibilityNotifications UIAccessibilityAnnouncementNotification = 1008;
inline constexpr UIAccessibilityNotifications UIAccessibilityPageScrolledNotification = 1009;

// The argument of a notification: nothing, a text (an announcement, or a marker such as
// "AXForceUpdateChange"), or an element to move to.
struct UIAccessibilityNotificationArgument {
  UIAccessibilityNotificationArgument() = default;
  UIAccessibilityNotificationArgument(QString text) : text(std::move(text)) {}
  UIAccessibilityNotificationArgument(const char *text) : text(QString::fromUtf8(text)) {}
  UIAccessibilityNotificationArgument(UIAccessibilityPtr element) : element(std::move(element)) {}

  QString text;
  UIAccessibilityPtr element;
};

// Any number is passed on, the private ones (1020) included. Main thread.
void UIAccessibilityPostNotification(UIAccessibilityNotifications notification,
                                     const UIAccessibilityNotificationArgument &argument = {});

bool UIAccessibilityIsVoiceOverRunning();
bool UIAccessibilityIsInvertColorsEnabled();

// `rect` in `view`'s bounds space, in screen coordinates (through its window; a view in no window
// stops at its root). A null view gives the zero rectangle.
CGRect UIAccessibilityConvertFrameToScreenCoordinates(const CGRect &rect, const std::shared_ptr<const UIView> &view);
CGRect UIAccessibilityConvertFrameToScreenCoordinates(const CGRect &rect, const UIView &view);

class UIAccessibility : public NSObject {
public:
  UIAccessibility();
  ~UIAccessibility() override;
  UIAccessibility(const UIAccessibility &) = delete;
  UIAccessibility &operator=(const UIAccessibility &) = delete;

  // The element.
  bool isAccessibilityElement() const;
  void setIsAccessibilityElement(bool isElement);
  QString accessibilityLabel() const;
  void setAccessibilityLabel(const QString &label);
  QString accessibilityHint() const;
  void setAccessibilityHint(const QString &hint);
  QString accessibilityValue() const;
  void setAccessibilityValue(const QString &value);
  UIAccessibilityTraits accessibilityTraits() const;
  void setAccessibilityTraits(UIAccessibilityTraits traits);
  // Screen coordinates.
  CGRect accessibilityFrame() const;
  void setAccessibilityFrame(const CGRect &frame);
  // Screen coordinates; the frame's centre unless set.
  CGPoint accessibilityActivationPoint() const;
  void setAccessibilityActivationPoint(CGPoint point);
  QString accessibilityIdentifier() const;
  void setAccessibilityIdentifier(const QString &identifier);
  // A modal element hides its siblings (and theirs, up to the window) from the reader.
  bool accessibilityViewIsModal() const;
  void setAccessibilityViewIsModal(bool modal);
  // The elements inside this object are hidden from the reader (the object itself stays).
  bool accessibilityElementsHidden() const;
  void setAccessibilityElementsHidden(bool hidden);

  // Actions: YES (or a changed value) when the object did something; the reader falls back to a
  // tap at the activation point when activate answers NO.
  bool accessibilityActivate();
  void accessibilityIncrement();
  void accessibilityDecrement();
  bool accessibilityPerformEscape();
  bool accessibilityScrollToVisible();

  // Containers. A count of NSNotFound means "not a container": a view's subviews are read instead.
  NSInteger accessibilityElementCount() const;
  // Null outside the count.
  UIAccessibilityPtr accessibilityElementAtIndex(NSInteger index) const;
  // NSNotFound for an element not in this container.
  NSInteger indexOfAccessibilityElement(const UIAccessibilityPtr &element) const;
  // The elements in reading order; empty unless set (or given by accessibilityContainerElements).
  std::vector<UIAccessibilityPtr> accessibilityElements() const;
  void setAccessibilityElements(const std::vector<UIAccessibilityPtr> &elements);
  // The object this one is an element of; held weakly. A view answers its superview unless set.
  UIAccessibilityPtr accessibilityContainer() const;
  virtual void setAccessibilityContainer(const UIAccessibilityPtr &container);

  // Private hooks the reader calls; the own answers are neutral.
  // Fills in accessibility information before the object is read.
  void _accessibilityLoadAccessibilityInformation();
  // The element at `point` (this object's coordinates; for a non-view, screen coordinates), null
  // to let the reader search the children by frame.
  UIAccessibilityPtr _accessibilityHitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event);
  // Children the reader walks when this object gives no element count (both spellings are asked).
  std::vector<UIAccessibilityPtr> _accessibilityChildren() const;
  std::vector<UIAccessibilityPtr> _accessiblityChildren() const;
  // Higher comes first among what the reader reads; a container's priority carries to its elements.
  NSInteger _accessibilitySortPriority() const;
  bool _accessibilityShouldSpeakScrollStatusOnEntry() const;
  // A scroll view brings `frame` (screen coordinates) of `view` into sight; YES when it scrolled.
  bool _accessibilityScrollToFrameForView(const CGRect &frame, const std::shared_ptr<UIView> &view);
  // Views read before the object: before an element itself, before the other subviews of a view.
  std::vector<std::shared_ptr<UIView>> _accessibilitySupplementaryHeaderViews() const;
  // Drops cached children so that they are gathered again.
  void _accessibilityClearChildren();
  // The elements under this object keep its place in the reading order, whatever their own
  // priority.
  bool _accessibilityServesAsContainingParentForOrder() const;
  bool _accessibilityAvoidsMockViewContainers() const;
  // NO: the reader taps the activation point without asking accessibilityActivate first.
  bool _accessibilitySupportsActivateAction() const;
  // The subviews the reader walks (the visible ones by default).
  std::vector<std::shared_ptr<UIView>> _accessibleSubviews() const;
  // A private list of elements a container may answer in place of accessibilityElements.
  std::vector<UIAccessibilityPtr> accessibilityContainerElements() const;

protected:
  // What was set on this object, each empty until set.
  struct Settings {
    std::optional<bool> isElement;
    std::optional<QString> label, hint, value;
    std::optional<UIAccessibilityTraits> traits;
    std::optional<CGRect> frame;
    std::optional<CGPoint> activationPoint;
    QString identifier;
    bool viewIsModal = false;
    bool elementsHidden = false;
    std::optional<std::vector<UIAccessibilityPtr>> elements;
    std::optional<std::weak_ptr<UIAccessibility>> container;
  };
  const Settings &accessibilitySettings() const;
  // For classes that are elements unless set otherwise (labels, the kit's own controls).
  bool accessibilityElementUnlessSet() const { return accessibilitySettings().isElement.value_or(true); }

  virtual bool ownIsAccessibilityElement() const;
  virtual QString ownAccessibilityLabel() const;
  virtual QString ownAccessibilityHint() const;
  virtual QString ownAccessibilityValue() const;
  virtual UIAccessibilityTraits ownAccessibilityTraits() const;
  virtual CGRect ownAccessibilityFrame() const;
  virtual CGPoint ownAccessibilityActivationPoint() const;
  virtual QString ownAccessibilityIdentifier() const;
  virtual bool ownAccessibilityViewIsModal() const;
  virtual bool ownAccessibilityElementsHidden() const;
  virtual bool ownAccessibilityActivate() { return false; }
  virtual void ownAccessibilityIncrement() {}
  virtual void ownAccessibilityDecrement() {}
  virtual bool ownAccessibilityPerformEscape() { return false; }
  virtual bool ownAccessibilityScrollToVisible() { return false; }
  virtual NSInteger ownAccessibilityElementCount() const;
  virtual UIAccessibilityPtr ownAccessibilityElementAtIndex(NSInteger index) const;
  virtual NSInteger ownIndexOfAccessibilityElement(const UIAccessibilityPtr &element) const;
  virtual std::vector<UIAccessibilityPtr> ownAccessibilityElements() const;
  virtual UIAccessibilityPtr ownAccessibilityContainer() const;
  virtual void own_accessibilityLoadAccessibilityInformation() {}
  virtual UIAccessibilityPtr own_accessibilityHitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event);
  virtual std::vector<UIAccessibilityPtr> own_accessibilityChildren() const { return {}; }
  virtual std::vector<UIAccessibilityPtr> own_accessiblityChildren() const { return {}; }
  virtual NSInteger own_accessibilitySortPriority() const { return 0; }
  virtual bool own_accessibilityShouldSpeakScrollStatusOnEntry() const { return true; }
  virtual bool own_accessibilityScrollToFrameForView(const CGRect &frame, const std::shared_ptr<UIView> &view);
  virtual std::vector<std::shared_ptr<UIView>> own_accessibilitySupplementaryHeaderViews() const { return {}; }
  virtual void own_accessibilityClearChildren() {}
  virtual bool own_accessibilityServesAsContainingParentForOrder() const { return false; }
  virtual bool own_accessibilityAvoidsMockViewContainers() const { return false; }
  virtual bool own_accessibilitySupportsActivateAction() const { return true; }
  virtual std::vector<std::shared_ptr<UIView>> own_accessibleSubviews() const { return {}; }
  virtual std::vector<UIAccessibilityPtr> ownAccessibilityContainerElements() const { return {}; }

private:
  Settings &editSettings();
  std::unique_ptr<Settings> m_settings;
};

namespace platform {

// What hears every accessibility notification: the inspector, later the desktop's reader bridge.
class AccessibilityNotificationObserver {
public:
  virtual ~AccessibilityNotificationObserver() = default;
  virtual void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                               const UIAccessibilityNotificationArgument &argument) = 0;
};
// Held weakly; an observer that is gone is dropped.
void addAccessibilityNotificationObserver(const std::weak_ptr<AccessibilityNotificationObserver> &observer);
void removeAccessibilityNotificationObserver(const AccessibilityNotificationObserver *observer);

// The reader's settings. Switching VoiceOver on prepares the application's accessibility first.
void setVoiceOverRunning(bool running);
void setInvertColorsEnabled(bool enabled);

// The reader's walk: the elements inside `root` (`root` itself when it is one) in reading order.
// Each object is asked to load its information first; hidden views, the insides of an object
// whose elements are hidden, and everything but a modal view (up to `root`) are skipped; a
// container's count (or its private children) gives what is inside in its own order, a view's
// subviews read top to bottom, then leading to trailing; higher sort priorities come first, the
// walk's order kept among equals.
std::vector<UIAccessibilityPtr> accessibilityElementsInReadingOrder(const UIAccessibilityPtr &root);
// One step of that walk: what is directly inside `node` (its elements, private children or
// subviews), the siblings of a modal child left out.
std::vector<UIAccessibilityPtr> accessibilityChildren(UIAccessibility &node);
// Where the reader's walk starts under `root`: the deepest, frontmost modal object shown there (a
// modal view hides its siblings and theirs, up to `root`), else `root` itself.
UIAccessibilityPtr accessibilityModalRoot(const UIAccessibilityPtr &root);
// Whether the reader sees the object at all (a view that is hidden or transparent is skipped).
bool accessibilityIsShown(const UIAccessibility &node);

// Before the first reader query: the application's accessibilityInitialize, once per application.
void prepareAccessibility();

} // namespace platform
