#pragma once
// What the application's overlays share when they graft: the method maker, members read by key,
// texts of the application's table and the notifications they post. Main thread.

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIAccessibility.h"

#include <QString>
#include <QStringList>

#include <memory>

class UIView;

namespace ED::overlay {

template <typename Signature>
NSOverlayMethod method(const char *selector, NSOverlayHook<Signature> hook, bool classMethod = false) {
  return NSOverlayMethod::make<Signature>(QString::fromUtf8(selector), std::move(hook), classMethod);
}

// The application table's text for the key (null when it has none).
inline QString L(const char *key) { return EDAccessibilityLocalizedString(QString::fromUtf8(key)); }
inline QString LF(const char *key, const QStringList &values) {
  return EDAccessibilityLocalizedFormat(QString::fromUtf8(key), values);
}

template <typename T> std::shared_ptr<T> member(const NSObject &self, const char *key) {
  return QV::qvaxObjectForKey<T>(self, QString::fromUtf8(key));
}
// The accessibility label of the member under the key; null without one.
QString labelOf(const NSObject &self, const char *key);
// Names the member under the key, when there is one.
void setLabel(const NSObject &self, const char *key, const QString &label);

UIView *asView(NSObject &self);
UIAccessibility *asElement(NSObject &self);
const UIAccessibility *asElement(const NSObject &self);

void postLayoutChanged();
void announce(const QString &text);

} // namespace ED::overlay
