/*
 * Keeps tags and values on an object through its associated storage and walks the accessibility
 * tree from it, up or down. The upward searches all go through _qvaxFindAncestor and the downward
 * ones through _accessibilityFindDescendant; the named searches differ just in the predicate they
 * pass. A search that finds nothing gives null, so callers test the result before using it.
 */
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"

#include "Foundation/NSAssociatedObjectForKey.h"
#include "Foundation/NSWritableKeys.h"
#include "UIKit/UIView.h"

#include <vector>

namespace {
// Its address is the association key; the value is not read.
const char kIdentificationKey = 0;
// A loop in the containers (a misbuilt tree) must not hang the reader.
constexpr int kMaximumDepth = 4096;
} // namespace

QString QV::qvaxIdentification(const NSObject &object) { return object.associatedObject(&kIdentificationKey).toString(); }

void QV::qvaxSetIdentification(NSObject &object, const QString &tag) {
  // An invalid variant stands for removal. An empty but non-null tag is stored like another tag.
  object.setAssociatedObject(&kIdentificationKey, tag.isNull() ? QVariant() : QVariant(tag));
}

void QV::qvaxStorageSetRetainedValue(NSObject &object, const QVariant &value, const QString &key) {
  NSSetAssociatedObjectForKey(object, key, value);
}

QVariant QV::qvaxStorageValueForKey(const NSObject &object, const QString &key) {
  return NSAssociatedObjectForKey(object, key);
}

QVariant QV::qvaxValueForKey(const NSObject &object, const QString &key) { return object.valueForKey(key); }

QVariant QV::qvaxValueForKeyPath(const NSObject &object, const QString &keyPath) {
  return object.valueForKeyPath(keyPath);
}

bool QV::qvaxBoolForKey(const NSObject &object, const QString &key) { return object.boolForKey(key); }

bool QV::qvaxSetValueForKey(NSObject &object, const QString &key, const QVariant &value) {
  return NSSetValueForKey(object, key, value);
}

UIAccessibilityPtr QV::_qvaxFindAncestor(const UIAccessibility &object, const AccessibilityPredicate &predicate) {
  if (!predicate) return nullptr;
  // The search begins at the container, so the object itself is never offered to the predicate.
  UIAccessibilityPtr container = object.accessibilityContainer();
  for (int depth = 0; container && depth < kMaximumDepth; ++depth) {
    if (predicate(container)) return container;
    container = container->accessibilityContainer();
  }
  return nullptr;
}

UIAccessibilityPtr QV::qvaxElementIsAncestor(const UIAccessibility &object, const UIAccessibilityPtr &element) {
  if (!element) return nullptr;
  return _qvaxFindAncestor(object, [&](const UIAccessibilityPtr &candidate) { return candidate == element; });
}

UIAccessibilityPtr QV::qvaxAncestorIsKindOf(const UIAccessibility &object, const QString &className) {
  return _qvaxFindAncestor(object,
                           [&](const UIAccessibilityPtr &candidate) { return candidate->isKindOfClassNamed(className); });
}

UIAccessibilityPtr QV::_accessibilityFindDescendant(const UIAccessibilityPtr &object,
                                                    const AccessibilityPredicate &predicate) {
  if (!object || !predicate) return nullptr;
  // An explicit stack replaces recursion. What is pushed last is visited first, so children go on
  // in reverse: with elements A (holding A1) and B the visits are the object, A, A1, B.
  std::vector<UIAccessibilityPtr> stack{object};
  while (!stack.empty()) {
    const UIAccessibilityPtr next = std::move(stack.back());
    stack.pop_back();
    if (predicate(next)) return next;
    const NSInteger count = next->accessibilityElementCount();
    // A container that reports elements is searched through them alone; subviews are looked at
    // when it reports none. Null elements are left out, so the predicate always gets an object.
    if (count >= 1 && count != NSNotFound) {
      for (NSInteger index = count - 1; index >= 0; --index)
        if (UIAccessibilityPtr element = next->accessibilityElementAtIndex(index)) stack.push_back(std::move(element));
    } else if (const auto *view = dynamic_cast<const UIView *>(next.get())) {
      const auto &subviews = view->subviews();
      for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (*it) stack.push_back(*it);
    }
  }
  return nullptr;
}

UIAccessibilityPtr QV::qvaxDescendentOfType(const UIAccessibilityPtr &object, const QString &className) {
  return _accessibilityFindDescendant(
      object, [&](const UIAccessibilityPtr &candidate) { return candidate->isKindOfClassNamed(className); });
}

UIAccessibilityPtr QV::qvaxUnignoredDescendant(const UIAccessibilityPtr &object) {
  return _accessibilityFindDescendant(object,
                                      [](const UIAccessibilityPtr &candidate) { return candidate->isAccessibilityElement(); });
}
