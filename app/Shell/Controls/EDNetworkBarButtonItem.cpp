#include "Shell/Controls/EDNetworkBarButtonItem.h"

#include "Shell/UIAlertView+BlockBased.h"

#include "Device/Reachability.h"
#include "Foundation/NSLocalizedString.h"

namespace {
const QString kEDNetworkBarButtonItemTapAction = QStringLiteral("ed_handleTap:");
} // namespace

EDNetworkBarButtonItem::EDNetworkBarButtonItem(Token) {}

EDNetworkBarButtonItem::EDNetworkBarButtonItem(Token, UIBarButtonSystemItem systemItem)
    : UIBarButtonItem(systemItem, nullptr, QString()) {}

EDNetworkBarButtonItemPtr EDNetworkBarButtonItem::finish(EDNetworkBarButtonItemPtr item,
                                                         const UIActionTargetPtr &target, const QString &action) {
  // The platform-level pair is the item's own (held weakly by the base: no cycle).
  item->UIBarButtonItem::setTarget(item);
  item->UIBarButtonItem::setAction(kEDNetworkBarButtonItemTapAction);
  item->setTarget(target);
  item->setAction(action);
  return item;
}

EDNetworkBarButtonItemPtr EDNetworkBarButtonItem::item() {
  return finish(std::make_shared<EDNetworkBarButtonItem>(Token()), nullptr, QString());
}

EDNetworkBarButtonItemPtr EDNetworkBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                              const UIActionTargetPtr &target,
                                                                              const QString &action) {
  return finish(std::make_shared<EDNetworkBarButtonItem>(Token(), systemItem), target, action);
}

EDNetworkBarButtonItemPtr EDNetworkBarButtonItem::itemWithTitle(const QString &title, UIBarButtonItemStyle style,
                                                                const UIActionTargetPtr &target,
                                                                const QString &action) {
  auto item = std::make_shared<EDNetworkBarButtonItem>(Token());
  item->setTitle(title);
  item->setStyle(style);
  return finish(std::move(item), target, action);
}

bool EDNetworkBarButtonItem::performActionWithSenderForEvent(const QString &action,
                                                             const std::shared_ptr<UIActionTarget> &sender,
                                                             const std::shared_ptr<UIEvent> &event) {
  if (action != kEDNetworkBarButtonItemTapAction)
    return UIBarButtonItem::performActionWithSenderForEvent(action, sender, event);
  ed_handleTap(sender);
  return true;
}

void EDNetworkBarButtonItem::ed_handleTap(const UIActionTargetPtr &) {
  const ReachabilityPtr reachability = Reachability::reachabilityForInternetConnection();
  const NetworkStatus status = reachability ? reachability->currentReachabilityStatus() : NotReachable;
  if (status != NotReachable) {
    // A target that has no such action is left alone.
    if (const UIActionTargetPtr target = m_defaultTarget.lock())
      (void)target->performActionWithSenderForEvent(m_defaultSelector, shared_from_this(), nullptr);
    return;
  }
  if (m_networkUnavailableHandler) {
    m_networkUnavailableHandler();
    return;
  }
  ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("No Internet Connection")),
                                        NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")),
                                        NSLocalizedString(QStringLiteral("OK")), [](NSInteger) {})
      ->show();
}
