#pragma once
// Responder doubles for the first-responder, keyboard and edit-menu tests.

#include "UIKit/UIKeyInput.h"
#include "UIKit/UIView.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace lumora::test {

// A text input that can be told to refuse becoming or resigning, and that performs the actions
// it is given.
class FakeField : public UIView, public UIKeyInput {
public:
  explicit FakeField(CGRect frame = CGRectMake(10, 10, 100, 30)) : UIView(frame) {}
  bool canBecomeFirstResponder() const override { return canBecome; }
  bool canResignFirstResponder() const override { return canResign; }
  bool hasText() const override { return !text.isEmpty(); }
  void insertText(const QString &t) override { text += t; }
  void deleteBackward() override { text.chop(1); }
  bool wantsKeyboard() const override { return keyboard; }
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &) const override {
    return actions.contains(action);
  }
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    if (!actions.contains(action)) return false;
    performed << action;
    return true;
  }

  bool canBecome = true;
  bool canResign = true;
  bool keyboard = true;
  QString text;
  QSet<QString> actions;
  QStringList performed;
};

} // namespace lumora::test
