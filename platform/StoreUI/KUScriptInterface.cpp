#include "StoreUI/KUScriptInterface.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Store/KSURLRequestProperties.h"

namespace {
const QString kOpenURL = QStringLiteral("openURL:");
const QString kShowMediaPlayer =
    QStringLiteral("showMediaPlayerWithURLString:orientation:title:subtitle:bookmarkID:duration:type:imageURL:");
const QString kPurchaseAnimation = QStringLiteral("performPurchaseAnimationForIdentifier:");
const QString kPurchaseAnimationStyle = QStringLiteral("performPurchaseAnimationForIdentifier:style:");

QString stringArgument(const KUScriptArguments &arguments, std::size_t index) {
  if (index >= arguments.size()) return {};
  const QVariant &value = arguments[index];
  const auto type = value.metaType().id();
  return type == QMetaType::QString || type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::Bool ||
                 type == QMetaType::LongLong
             ? value.toString()
             : QString();
}
} // namespace

QStringList KUScriptInterface::scriptSelectors() const {
  return {kOpenURL, kShowMediaPlayer, kPurchaseAnimation, kPurchaseAnimationStyle};
}

QString KUScriptInterface::webScriptNameForSelector(const QString &selector) const {
  if (selector == kOpenURL) return QStringLiteral("openURL");
  if (selector == kShowMediaPlayer) return QStringLiteral("showMediaPlayer");
  if (selector == kPurchaseAnimation) return QStringLiteral("performPurchaseAnimation");
  if (selector == kPurchaseAnimationStyle) return QStringLiteral("performPurchaseAnimationWithStyle");
  return {};
}

KUScriptValue KUScriptInterface::invokeSelector(const QString &selector, const KUScriptArguments &arguments) {
  if (selector == kOpenURL) {
    openURL(stringArgument(arguments, 0));
  } else if (selector == kShowMediaPlayer) {
    const double duration = arguments.size() > 5 ? arguments[5].toDouble() : 0;
    showMediaPlayerWithURLString(stringArgument(arguments, 0), stringArgument(arguments, 1),
                                 stringArgument(arguments, 2), stringArgument(arguments, 3),
                                 stringArgument(arguments, 4), duration, stringArgument(arguments, 6),
                                 stringArgument(arguments, 7));
  } else if (selector == kPurchaseAnimation || selector == kPurchaseAnimationStyle) {
    performPurchaseAnimationForIdentifier(stringArgument(arguments, 0), stringArgument(arguments, 1));
  }
  return {};
}

KUScriptInterface::UserTap::UserTap(KUScriptInterface *interface)
    : m_interface(interface), m_outer(interface ? interface->m_tapOpens : 0) {
  if (m_interface) m_interface->m_tapOpens = 1;
}

KUScriptInterface::UserTap::~UserTap() {
  if (m_interface) m_interface->m_tapOpens = m_outer;
}

bool KUScriptInterface::takeOutsideOpen(const QString &shownURL) {
  if (m_tapOpens > 0) {
    --m_tapOpens;
    return true;
  }
  NSLog(QStringLiteral("Store page: not opening %@: only a tap on the page opens a link, once"), shownURL);
  return false;
}

void KUScriptInterface::openURL(const QString &urlString) {
  const NSURL url = NSURL::URLWithString(urlString.trimmed());
  if (url.isNil()) {
    NSLog(QStringLiteral("Store page: not a URL to open: %@"), urlString.left(200));
    return;
  }
  if (!takeOutsideOpen(KSURLRequestProperties::redactedURLString(url))) return;
  (void)platform::openURLUnderPolicy(url);
}

void KUScriptInterface::showMediaPlayerWithURLString(const QString &, const QString &, const QString &, const QString &,
                                                     const QString &, double, const QString &, const QString &) {
  static bool told = false;
  if (!told) NSLogString(QStringLiteral("Store page: the store has no media player of its own; no preview plays"));
  told = true;
}

void KUScriptInterface::performPurchaseAnimationForIdentifier(const QString &, const QString &) {}
