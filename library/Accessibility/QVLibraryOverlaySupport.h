#pragma once
// What the library's overlays call of the accessibility utilities, in the overlays' own words.

#include "Foundation/NSObject.h"
#include "UIKit/UIAccessibility.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class UIView;

namespace QV::accessibility {

// The library's table; null when the key has no text.
QString localizedString(const char *key);
// The format with the texts in order for its "%@"; null when the format is.
QString formatted(const QString &format, const QStringList &values);
QString identification(const NSObject &object);
// An empty tag removes it.
void setIdentification(NSObject &object, const QString &tag);
QVariant storedValue(const NSObject &object, const QString &key);
void storeValue(NSObject &object, const QString &key, const QVariant &value);
QVariant valueForKeySafely(const NSObject &object, const QString &key);
QVariant valueForKeyPathSafely(const NSObject &object, const QString &keyPath);
bool boolForKeySafely(const NSObject &object, const QString &key);
NSObjectPtr parentAnnotationPopover(const UIView &view);
void setParentAnnotationPopover(UIView &view, const NSObjectPtr &popover);
// The first element at or under `root`; null for none.
UIAccessibilityPtr unignoredDescendant(const std::shared_ptr<UIView> &root);
bool ancestorIsKindOf(const NSObject &object, const QString &className);
QString percentString(float value, int maximumFractionDigits);
// The expanding label's text element, and letting go of the label when it goes.
UIAccessibilityPtr makeMoreLabelElement(const std::shared_ptr<UIView> &label);
void clearMoreLabelElementDelegate(NSObject &element);

} // namespace QV::accessibility
