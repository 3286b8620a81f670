#pragma once
// Who asks the user for the store account's name and password when a sign-in needs them: a
// platform service (ServiceRegistry). The dialog comes with the store screens; until then the
// substitute answers "cancelled" and says so once in the log. Tests install a scripted prompt.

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

  // Asks, with `accountName` filled in when the sign-in is for a known account; `completion` runs
  // once, on any thread: the credentials, or nullopt when the user cancelled.
  virtual void promptForCredentials(const QString &accountName, Completion completion) = 0;
};
