#pragma once
// One entry of the kit's popover menu: a title with either a target and an action (sent by name)
// or a block.

#include "UIKit/UIResponder.h"

#include <QString>

#include <functional>
#include <memory>

class QVMenuItem;
using QVMenuItemPtr = std::shared_ptr<QVMenuItem>;

class QVMenuItem {
public:
  QVMenuItem(const QString &title, const std::weak_ptr<UIActionTarget> &target, const QString &action)
      : m_title(title), m_target(target), m_action(action) {}
  QVMenuItem(const QString &title, std::function<void()> actionBlock)
      : m_title(title), m_actionBlock(std::move(actionBlock)) {}

  static QVMenuItemPtr menuItemWithTitleTargetAction(const QString &title, const std::weak_ptr<UIActionTarget> &target,
                                                     const QString &action) {
    return std::make_shared<QVMenuItem>(title, target, action);
  }
  static QVMenuItemPtr menuItemWithTitleActionBlock(const QString &title, std::function<void()> actionBlock) {
    return std::make_shared<QVMenuItem>(title, std::move(actionBlock));
  }

  const QString &title() const { return m_title; }
  // Not held: the item does not keep its target alive.
  UIActionTargetPtr target() const { return m_target.lock(); }
  const QString &action() const { return m_action; }
  const std::function<void()> &actionBlock() const { return m_actionBlock; }

  // Runs the block when there is one.
  void performActionBlock() const {
    if (m_actionBlock) m_actionBlock();
  }

private:
  QString m_title;
  std::weak_ptr<UIActionTarget> m_target;
  QString m_action;
  std::function<void()> m_actionBlock;
};
