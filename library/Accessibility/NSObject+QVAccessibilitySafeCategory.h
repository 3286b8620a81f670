#pragma once
// What every overlay works through on the object it decorates: a tag of its own, keyed storage,
// reads and writes by key that never throw, and searches up and down the accessibility tree.
// Main thread.

#include "UIKit/UIAccessibility.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace QV {

// The identification tag ("InfoButton", "IgnoreLabel", ...), apart from accessibilityIdentifier.
QString qvaxIdentification(const NSObject &object);
// A null tag removes it.
void qvaxSetIdentification(NSObject &object, const QString &tag);

// Values kept on the object under a key string (retained); an invalid value removes it.
void qvaxStorageSetRetainedValue(NSObject &object, const QVariant &value, const QString &key);
QVariant qvaxStorageValueForKey(const NSObject &object, const QString &key);

// The object's readable member under the key (see NS_READABLE_KEYS); invalid when it has none.
QVariant qvaxValueForKey(const NSObject &object, const QString &key);
QVariant qvaxValueForKeyPath(const NSObject &object, const QString &keyPath);
// YES only for a number whose value is non-zero.
bool qvaxBoolForKey(const NSObject &object, const QString &key);
// An object member read by key, as the class asked for (null when absent or of another class).
template <typename T> std::shared_ptr<T> qvaxObjectForKey(const NSObject &object, const QString &key) {
  return NSObjectFromVariant<T>(qvaxValueForKey(object, key));
}
// Sets the object's writable member under the key (see NS_WRITABLE_KEYS); NO when it has none or
// the value does not convert to its type.
bool qvaxSetValueForKey(NSObject &object, const QString &key, const QVariant &value);

using AccessibilityPredicate = std::function<bool(const UIAccessibilityPtr &)>;
// The chain of accessibility containers from the object's own container upward: the first for
// which the predicate says YES.
UIAccessibilityPtr _qvaxFindAncestor(const UIAccessibility &object, const AccessibilityPredicate &predicate);
// `element` when it is in that chain, else null.
UIAccessibilityPtr qvaxElementIsAncestor(const UIAccessibility &object, const UIAccessibilityPtr &element);
// The first container in that chain of the named class or a subclass.
UIAccessibilityPtr qvaxAncestorIsKindOf(const UIAccessibility &object, const QString &className);

// Depth first, pre-order, from the object itself: a container's elements in index order (a count
// of 0 or NSNotFound is none), else a view's subviews in order.
UIAccessibilityPtr _accessibilityFindDescendant(const UIAccessibilityPtr &object,
                                                const AccessibilityPredicate &predicate);
UIAccessibilityPtr qvaxDescendentOfType(const UIAccessibilityPtr &object, const QString &className);
// The first object of that walk that is an accessibility element.
UIAccessibilityPtr qvaxUnignoredDescendant(const UIAccessibilityPtr &object);

} // namespace QV
