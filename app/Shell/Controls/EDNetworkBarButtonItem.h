#pragma once
// A bar item that acts only while the device has a network connection. Offline a tap runs the
// unavailable handler when there is one, else an alert says that the connection is missing; the
// action never runs then. The target and action given to it are kept as the defaults it sends to
// when online; at the platform level the item is its own target.

#include "UIKit/UIBarButtonItem.h"

#include "Runtime/QVFactoryToken.h"

#include <functional>
#include <memory>

class EDNetworkBarButtonItem;
using EDNetworkBarButtonItemPtr = std::shared_ptr<EDNetworkBarButtonItem>;

class EDNetworkBarButtonItem : public UIBarButtonItem {
  using Token = QVFactoryToken<EDNetworkBarButtonItem>;

public:
  // init.
  static EDNetworkBarButtonItemPtr item();
  // initWithBarButtonSystemItem:target:action: and initWithTitle:style:target:action:.
  static EDNetworkBarButtonItemPtr itemWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                               const UIActionTargetPtr &target, const QString &action);
  static EDNetworkBarButtonItemPtr itemWithTitle(const QString &title, UIBarButtonItemStyle style,
                                                 const UIActionTargetPtr &target, const QString &action);

  explicit EDNetworkBarButtonItem(Token);
  EDNetworkBarButtonItem(Token, UIBarButtonSystemItem systemItem);

  std::function<void()> networkUnavailableHandler() const { return m_networkUnavailableHandler; }
  void setNetworkUnavailableHandler(std::function<void()> handler) { m_networkUnavailableHandler = std::move(handler); }
  // Not owned.
  UIActionTargetPtr defaultTarget() const { return m_defaultTarget.lock(); }
  QString defaultSelector() const { return m_defaultSelector; }

  // Kept as the defaults; the platform-level target and action stay the item's own.
  void setTarget(const UIActionTargetPtr &target) override { m_defaultTarget = target; }
  void setAction(const QString &action) override { m_defaultSelector = action; }

  void ed_handleTap(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  static EDNetworkBarButtonItemPtr finish(EDNetworkBarButtonItemPtr item, const UIActionTargetPtr &target,
                                          const QString &action);

  std::function<void()> m_networkUnavailableHandler;
  std::weak_ptr<UIActionTarget> m_defaultTarget;
  QString m_defaultSelector;
};
