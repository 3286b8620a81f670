/*
 * Turns keys and values into spoken texts by looking a key up in a table of the main bundle and
 * filling the format found there. A null string means "no text" all along the way: a missing
 * bundle or entry gives null, and formatting a null format gives null again, so callers test just
 * the end result. Durations build their key from the units they need and then take the same path.
 */
#include "Accessibility/QVAccessibilityUtilities.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSCallStack.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPercentFormatting.h"
#include "Foundation/NSStringFormat.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIView.h"

#include <cmath>
#include <exception>
#include <typeinfo>

QString QVAccessibilityTableText(const QString &key, const QString &answer) {
  // A lookup without an entry answers with the key, so an entry whose text equals its key also
  // counts as missing.
  return key.isEmpty() || answer == key ? QString() : answer;
}

QString QVAccessibilityStringWithFormat(const QString &format, const QStringList &values) {
  if (format.isNull()) return {};
  QVariantList arguments;
  for (const QString &value : values)
    arguments << value;
  return NSStringWithFormatArguments(format, arguments);
}

QString QVAccessibilityStringFromTable(const QString &table, const QString &key) {
  const NSBundlePtr bundle = NSBundle::mainBundle();
  if (!bundle) return {};
  return QVAccessibilityTableText(key, NSBundleLocalizedStringForKey(*bundle, key, {}, table));
}

QString QVAccessibilityLocalizedString(const QString &key) {
  const NSBundlePtr bundle = NSBundle::mainBundle();
  if (!bundle) return {};
  return QVAccessibilityTableText(key, NSBundleLocalizedStringForKey(*bundle, key, {}, QStringLiteral("QVAccessibility")));
}

QString QVAccessibilityLocalizedFormat(const QString &key, const QStringList &values) {
  return QVAccessibilityStringWithFormat(QVAccessibilityLocalizedString(key), values);
}

QString QVAccessibilityPercentString(float value, unsigned maximumFractionDigits) {
  return NSLocalizedPercentString(double(value), maximumFractionDigits);
}

QString QVAccessibilityJoinStrings(const QStringList &values) {
  QString joined;
  for (const QString &value : values) {
    // Skipped before the separator is added: "a", "", "b" gives "a, b".
    if (value.isEmpty()) continue;
    if (!joined.isEmpty()) joined += QStringLiteral(", ");
    joined += value;
  }
  return joined.isEmpty() ? QString() : joined;
}

QString QVAccessibilityDurationString(double seconds) {
  const double floored = std::isfinite(seconds) ? std::floor(seconds) : 0;
  // Clamped before the cast, since converting a double outside the range of long long is
  // undefined. NaN and infinity have become 0 above.
  const long long s = floored > 9.0e15 ? 9000000000000000LL : floored < -9.0e15 ? -9000000000000000LL : (long long)floored;
  const auto number = [](long long part) { return part == 1 ? QStringLiteral("singular") : QStringLiteral("plural"); };
  QStringList keyParts;
  QStringList values;
  // Key part and value are added together, so the values stand in the order of the units in the
  // key.
  const auto add = [&](const char *unit, long long part) {
    keyParts << QString::fromLatin1(unit) + u'.' + number(part);
    values << QVLocalizedStringFromInteger(part);
  };
  // Units of zero are left out, except for a plain seconds text: 0 gives "seconds.plural", 90
  // gives "minutes.singular.seconds.plural" with 1 and 30, and 3605 gives
  // "hours.singular.seconds.plural" with 1 and 5.
  if (s < 60) {
    add("seconds", s);
  } else if (s < 3600) {
    add("minutes", s / 60);
    if (s % 60) add("seconds", s % 60);
  } else {
    add("hours", s / 3600);
    if ((s % 3600) / 60) add("minutes", (s % 3600) / 60);
    if (s % 60) add("seconds", s % 60);
  }
  return QVAccessibilityLocalizedFormat(keyParts.join(u'.'), values);
}

CGRect QVAccessibilityConvertRectToScreen(const CGRect &rect, const std::shared_ptr<const UIView> &view) {
  if (!view) return CGRectZero;
  return UIAccessibilityConvertFrameToScreenCoordinates(rect, view);
}

void QVAccessibilityPerformSafely(const std::function<void()> &block) {
  if (!block) return;
  const auto report = [](const QString &name, const QString &reason) {
    NSLog(QStringLiteral("Caught exception '%@' while performing safe block; reason: '%@'. Stacktrace: %@."), name,
          reason, NSCallStackSymbols().join(u'\n'));
  };
  // Handlers are tried in order, so an NSException reports its own name and reason. For a standard
  // exception typeid gives the class actually thrown.
  try {
    block();
  } catch (const NSException &exception) {
    report(exception.name(), exception.reason());
  } catch (const std::exception &exception) {
    report(NSClassNameFromTypeInfo(typeid(exception)), QString::fromLocal8Bit(exception.what()));
  } catch (...) {
    report(QStringLiteral("unknown"), QString());
  }
}
