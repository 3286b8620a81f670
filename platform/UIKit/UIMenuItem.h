#pragma once
// One custom entry of the edit menu: its title and the action it sends to the first responder.

#include <QString>

#include <memory>

class UIMenuItem {
public:
  UIMenuItem(QString title, QString action) : m_title(std::move(title)), m_action(std::move(action)) {}
  static std::shared_ptr<UIMenuItem> initWithTitleAction(const QString &title, const QString &action) {
    return std::make_shared<UIMenuItem>(title, action);
  }

  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  // A selector name such as "boldText:".
  const QString &action() const { return m_action; }
  void setAction(const QString &action) { m_action = action; }

private:
  QString m_title;
  QString m_action;
};
using UIMenuItemPtr = std::shared_ptr<UIMenuItem>;
