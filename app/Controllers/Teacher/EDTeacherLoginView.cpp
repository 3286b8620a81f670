#include "Controllers/Teacher/EDTeacherLoginView.h"

#include "Network/LMRQXSession.h"

#include "UIKit/UIColor.h"

namespace {
constexpr CGFloat kEDTeacherLoginWidth = 200;
constexpr CGFloat kEDTeacherLoginHeight = 30;

UIButtonPtr EDTeacherLogin_button(const QString &title) {
  const auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
  button->setTitleForState(title, UIControlStateNormal);
  return button;
}
} // namespace

EDTeacherLoginViewPtr EDTeacherLoginView::make(const CGRect &frame) {
  auto view = std::make_shared<EDTeacherLoginView>(frame);
  view->initializeView();
  return view;
}

EDTeacherLoginView::EDTeacherLoginView(const CGRect &frame) : UIView(frame) {}

void EDTeacherLoginView::initializeView() {
  setBackgroundColor(UIColor::lightGrayColor());
  const CGFloat left = CGRectGetMidX(frame()) - kEDTeacherLoginWidth / 2;
  const auto row = [left](CGFloat y) { return CGRectMake(left, y, kEDTeacherLoginWidth, kEDTeacherLoginHeight); };

  m_usernameField = std::make_shared<UITextField>(row(100));
  m_usernameField->setBackgroundColor(UIColor::whiteColor());
  m_usernameField->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  m_usernameField->setAutocorrectionType(UITextAutocorrectionTypeNo);

  m_passwordField = std::make_shared<UITextField>(row(132));
  m_passwordField->setBackgroundColor(UIColor::whiteColor());
  m_passwordField->setSecureTextEntry(true);
  m_passwordField->setEnablesReturnKeyAutomatically(true);
  m_passwordField->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  m_passwordField->setAutocorrectionType(UITextAutocorrectionTypeNo);
  m_passwordField->setDelegate(
      std::static_pointer_cast<UITextFieldDelegate>(std::static_pointer_cast<EDTeacherLoginView>(shared_from_this())));

  const auto me = std::static_pointer_cast<EDTeacherLoginView>(shared_from_this());
  m_loginButton = EDTeacherLogin_button(QStringLiteral("Login"));
  m_loginButton->setFrame(row(164));
  m_loginButton->addTargetActionForControlEvents(me, QStringLiteral("login"), &EDTeacherLoginView::login,
                                                 UIControlEventTouchUpInside);
  m_loginProgress = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  CGRect progress = m_loginProgress->frame();
  progress.origin = CGPointMake(CGRectGetMaxX(m_loginButton->frame()) + 2, m_loginButton->frame().origin.y);
  m_loginProgress->setFrame(progress);
  m_loginProgress->setHidden(true);

  m_environmentTitleLabel = std::make_shared<UILabel>(row(196));
  m_environmentTitleLabel->setText(QStringLiteral("Current Environment"));
  m_environmentTitleLabel->setTextColor(UIColor::blackColor());
  m_environmentLabel = std::make_shared<UILabel>(row(228));
  m_environmentLabel->setTextColor(UIColor::blackColor());

  m_tobren = EDTeacherLogin_button(QStringLiteral("Login Tobren"));
  m_tobren->setFrame(row(260));
  m_tobren->addTargetActionForControlEvents(me, QStringLiteral("loginTobren"), &EDTeacherLoginView::loginTobren,
                                            UIControlEventTouchUpInside);
  m_velmar = EDTeacherLogin_button(QStringLiteral("Login Velmar"));
  m_velmar->setFrame(row(305));
  m_velmar->addTargetActionForControlEvents(me, QStringLiteral("loginVelmar"), &EDTeacherLoginView::loginVelmar,
                                            UIControlEventTouchUpInside);
  m_storeAuth = EDTeacherLogin_button(QStringLiteral("Login Using Store Auth"));
  m_storeAuth->setFrame(row(350));
  m_storeAuth->addTargetActionForControlEvents(me, QStringLiteral("loginStoreAuth"),
                                               &EDTeacherLoginView::loginStoreAuth, UIControlEventTouchUpInside);

  for (const UIViewPtr &child :
       {UIViewPtr(m_usernameField), UIViewPtr(m_passwordField), UIViewPtr(m_loginButton), UIViewPtr(m_loginProgress),
        UIViewPtr(m_environmentTitleLabel), UIViewPtr(m_environmentLabel), UIViewPtr(m_tobren), UIViewPtr(m_velmar),
        UIViewPtr(m_storeAuth)})
    addSubview(child);
}

void EDTeacherLoginView::setControlsEnabled(bool enabled) {
  for (const auto &control :
       {std::static_pointer_cast<UIControl>(m_usernameField), std::static_pointer_cast<UIControl>(m_passwordField),
        std::static_pointer_cast<UIControl>(m_loginButton), std::static_pointer_cast<UIControl>(m_tobren)})
    control->setEnabled(enabled);
  m_loginProgress->setHidden(enabled);
  if (enabled)
    m_loginProgress->stopAnimating();
  else
    m_loginProgress->startAnimating();
}

void EDTeacherLoginView::login() {
  if (const auto delegate = loginViewDelegate())
    delegate->submitUsernamePassword(m_usernameField->text(), m_passwordField->text());
}

void EDTeacherLoginView::loginTobren() {
  // The developer's own account of this environment; nothing when none is configured.
  const QString username = LMRQXSession::storedUsername();
  const QString password = LMRQXSession::storedPassword();
  if (username.isEmpty() || password.isEmpty()) return;
  m_usernameField->setText(username);
  m_passwordField->setText(password);
  login();
}

void EDTeacherLoginView::loginStoreAuth() {
  if (const auto delegate = loginViewDelegate()) delegate->storeAuthLogin();
}

bool EDTeacherLoginView::textFieldShouldReturn(const UITextFieldPtr &textField) {
  if (textField != m_passwordField) return true;
  textField->resignFirstResponder();
  login();
  return false;
}
