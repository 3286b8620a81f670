#pragma once
// Who asks the user for the store account's name and password when a sign-in needs them: a
// platform service (ServiceRegistry). The substitute is an alert with the account name and a
// secure password field (KSAlertAuthenticationPrompt); tests install a scripted prompt.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct KSAuthenticationCredentials {
  QString accountName;
  QString password; // held in memory only, for the one sign-in
};

class KSAuthenticationPrompt {
public:
  using Completion = std::function<void(const std::optional<KSAuthenticationCredentials> &credentials)>;

  virtual ~KSAuthenticationPrompt() = default;
  static std::shared_ptr<KSAuthenticationPrompt> makeSubstitute();

  // Asks, with `accountName` filled in when the sign-in is for a known account and `message` the
  // store's reason when it refused the last answer (empty at the first ask); `completion` runs
  // once, on any thread: the credentials, or nullopt when the user cancelled.
  virtual void promptForCredentials(const QString &accountName, const QString &message, Completion completion) = 0;
};
