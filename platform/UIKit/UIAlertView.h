#pragma once
// A modal alert: title, message, optional text fields and a column (or, for two, a row) of
// buttons, shown in the alert-level window above everything else. Alerts shown while another is
// up stack: the newest is on top and the one below comes back when it goes. Buttons are indexed
// in the order added; the cancel button, when given at creation, is 0 and the others follow.

#include "UIView.h"
#include "_UIAlertButtonTitles.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class UIAlertView;
class UIButton;
class UITextField;
class _UIAlertContentView;
using UIAlertViewPtr = std::shared_ptr<UIAlertView>;

enum UIAlertViewStyle : NSInteger {
  UIAlertViewStyleDefault = 0,
  UIAlertViewStyleSecureTextInput = 1,
  UIAlertViewStylePlainTextInput = 2,
  UIAlertViewStyleLoginAndPasswordInput = 3,
};

class UIAlertViewDelegate {
public:
  virtual ~UIAlertViewDelegate() = default;
  // alertView:clickedButtonAtIndex: — a tapped button, before the alert goes.
  virtual void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
    (void)alertView, (void)buttonIndex;
  }
  // alertViewCancel: — the system took the alert away without a tap.
  virtual void alertViewCancel(const UIAlertViewPtr &alertView) { (void)alertView; }
  virtual void willDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
    (void)alertView, (void)buttonIndex;
  }
  virtual void didDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
    (void)alertView, (void)buttonIndex;
  }
};

class UIAlertView : public UIView {
public:
  UIAlertView();
  // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: (the nil-terminated list
  // becomes a list). A null cancel title means no cancel button; an empty one is a button.
  UIAlertView(const QString &title, const QString &message, const std::weak_ptr<UIAlertViewDelegate> &delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});
  ~UIAlertView() override;

  QString title() const { return m_title; }
  void setTitle(const QString &title);
  QString message() const { return m_message; }
  void setMessage(const QString &message);
  std::shared_ptr<UIAlertViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIAlertViewDelegate> &delegate) { m_delegate = delegate; }

  // Appends a button; answers its index.
  NSInteger addButtonWithTitle(const QString &title);
  NSInteger numberOfButtons() const { return m_buttonTitles.count(); }
  // Empty for an index out of range.
  QString buttonTitleAtIndex(NSInteger buttonIndex) const;
  // -1 when there is no cancel button.
  NSInteger cancelButtonIndex() const { return m_cancelButtonIndex; }
  void setCancelButtonIndex(NSInteger buttonIndex);
  // The first button that is not the cancel button; -1 when there is none.
  NSInteger firstOtherButtonIndex() const;

  // Text fields shown above the buttons: one for plain or secure input, two (login, then a secure
  // password) for login and password.
  UIAlertViewStyle alertViewStyle() const { return m_alertViewStyle; }
  void setAlertViewStyle(UIAlertViewStyle style);
  // Null for an index the style has no field for.
  std::shared_ptr<UITextField> textFieldAtIndex(NSInteger textFieldIndex) const;

  // Shows the alert on top of any other; showing a visible alert again does nothing.
  void show();
  // Takes the alert away as if the button had been tapped, without clicked: will-dismiss, then
  // did-dismiss once it has gone.
  void dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated);
  bool isVisible() const { return m_visible; }

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

  // Platform layer: the view of the button at an index (null when out of range), for tests and
  // for taps the platform makes itself.
  std::shared_ptr<UIButton> buttonViewAtIndex(NSInteger buttonIndex) const;

protected:
  // A tapped button: clicked, then the dismissal.
  virtual void buttonTapped(NSInteger buttonIndex);

private:
  void updateButtons();
  void install() const;
  void relayout();
  UIAlertViewPtr self() { return std::static_pointer_cast<UIAlertView>(shared_from_this()); }

  QString m_title;
  QString m_message;
  std::weak_ptr<UIAlertViewDelegate> m_delegate;
  _UIAlertButtonTitles m_buttonTitles;
  NSInteger m_cancelButtonIndex = -1;
  UIAlertViewStyle m_alertViewStyle = UIAlertViewStyleDefault;
  std::vector<std::shared_ptr<UITextField>> m_textFields;
  bool m_visible = false;
  std::shared_ptr<_UIAlertContentView> m_content;
};
