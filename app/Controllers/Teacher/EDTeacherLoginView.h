#pragma once
// A development panel for signing in to the teacher service: user name and password, Login with
// its progress, the server environment, quick logins and the store sign-in. It only collects the
// input and hands it to its delegate; no screen of the application makes it. The quick login
// takes the developer account of the preferences and the credential store (developer builds
// only; none is built in) and nothing typed is ever logged.

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

#include <memory>

class EDTeacherLoginViewDelegate {
public:
  virtual ~EDTeacherLoginViewDelegate() = default;
  virtual void submitUsernamePassword(const QString &username, const QString &password) = 0;
  virtual void storeAuthLogin() = 0;
};

class EDTeacherLoginView;
using EDTeacherLoginViewPtr = std::shared_ptr<EDTeacherLoginView>;

class EDTeacherLoginView : public UIView, public UITextFieldDelegate {
public:
  // initWithFrame:.
  static EDTeacherLoginViewPtr make(const CGRect &frame);
  explicit EDTeacherLoginView(const CGRect &frame);

  std::shared_ptr<EDTeacherLoginViewDelegate> loginViewDelegate() const { return m_delegate.lock(); }
  void setLoginViewDelegate(const std::weak_ptr<EDTeacherLoginViewDelegate> &delegate) { m_delegate = delegate; }

  const UITextFieldPtr &usernameField() const { return m_usernameField; }
  const UITextFieldPtr &passwordField() const { return m_passwordField; }
  const UIButtonPtr &loginButton() const { return m_loginButton; }
  const std::shared_ptr<UIActivityIndicatorView> &loginProgress() const { return m_loginProgress; }
  const UILabelPtr &environmentTitleLabel() const { return m_environmentTitleLabel; }
  const UILabelPtr &environmentLabel() const { return m_environmentLabel; }
  const UIButtonPtr &tobren() const { return m_tobren; }
  const UIButtonPtr &velmar() const { return m_velmar; }
  const UIButtonPtr &storeAuth() const { return m_storeAuth; }

  // Fields, Login and the first quick login; the second and the store button stay live.
  void setControlsEnabled(bool enabled);
  void login();
  void loginTobren();
  // No second developer account is configured: the button does nothing.
  void loginVelmar() {}
  void loginStoreAuth();

  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;

private:
  void initializeView();

  std::weak_ptr<EDTeacherLoginViewDelegate> m_delegate;
  UITextFieldPtr m_usernameField, m_passwordField;
  UIButtonPtr m_loginButton, m_tobren, m_velmar, m_storeAuth;
  std::shared_ptr<UIActivityIndicatorView> m_loginProgress;
  UILabelPtr m_environmentTitleLabel, m_environmentLabel;
};
