#include "Store/KSAlertAuthenticationPrompt.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UITextField.h"

namespace {

QString text(const QString &key, const QString &english) {
  return NSBundleLocalizedStringForKey(*NSBundle::mainBundle(), key, english, QStringLiteral("Store"));
}

// The alert is its own delegate; the alert window holds it while it shows, and its completion
// runs once, for a tap or for the system taking it away.
class SignInAlert final : public UIAlertView, public UIAlertViewDelegate {
public:
  SignInAlert(const QString &title, const QString &message, KSAuthenticationPrompt::Completion completion)
      : UIAlertView(title, message, std::weak_ptr<UIAlertViewDelegate>(),
                    text(QStringLiteral("SignInCancel"), QStringLiteral("Cancel")),
                    {text(QStringLiteral("SignInButton"), QStringLiteral("Sign In"))}),
        m_completion(std::move(completion)) {}

  void clickedButtonAtIndex(const UIAlertViewPtr &alert, NSInteger buttonIndex) override {
    if (buttonIndex == alert->cancelButtonIndex()) {
      finish(std::nullopt);
      return;
    }
    KSAuthenticationCredentials credentials{alert->textFieldAtIndex(0)->text().trimmed(),
                                            alert->textFieldAtIndex(1)->text()};
    alert->textFieldAtIndex(1)->setText(QString());
    finish(credentials);
  }
  void alertViewCancel(const UIAlertViewPtr &) override { finish(std::nullopt); }

private:
  void finish(const std::optional<KSAuthenticationCredentials> &credentials) {
    if (auto completion = std::exchange(m_completion, {})) completion(credentials);
  }

  KSAuthenticationPrompt::Completion m_completion;
};

} // namespace

std::shared_ptr<KSAuthenticationPrompt> KSAuthenticationPrompt::makeSubstitute() {
  return std::make_shared<KSAlertAuthenticationPrompt>();
}

void KSAlertAuthenticationPrompt::promptForCredentials(const QString &accountName, const QString &message,
                                                       Completion completion) {
  dispatch_async(dispatch_get_main_queue(), [accountName, message, completion = std::move(completion)] {
    const QString explanation =
        !message.isEmpty() ? message
        : accountName.isEmpty()
            ? text(QStringLiteral("SignInMessage"), QStringLiteral("Sign in with your store account."))
            : text(QStringLiteral("SignInAgainMessage"), QStringLiteral("Enter the password for %1.")).arg(accountName);
    auto alert = std::make_shared<SignInAlert>(text(QStringLiteral("SignInTitle"), QStringLiteral("Sign In")),
                                               explanation, completion);
    alert->setDelegate(std::static_pointer_cast<SignInAlert>(alert));
    alert->setAlertViewStyle(UIAlertViewStyleLoginAndPasswordInput);
    const auto name = alert->textFieldAtIndex(0);
    name->setPlaceholder(text(QStringLiteral("SignInAccountName"), QStringLiteral("Account name")));
    name->setText(accountName);
    alert->textFieldAtIndex(1)->setPlaceholder(text(QStringLiteral("SignInPassword"), QStringLiteral("Password")));
    alert->show();
  });
}
