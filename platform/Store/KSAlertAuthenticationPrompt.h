#pragma once
// The store's sign-in prompt: an alert on the main thread with the account name (prefilled when
// known) and a secure password field, Cancel and Sign In. The store's reason for refusing the
// last answer is the alert's message. The password is handed to the completion and cleared from
// the field; it is never logged.

#include "Store/KSAuthenticationPrompt.h"

class KSAlertAuthenticationPrompt final : public KSAuthenticationPrompt {
public:
  void promptForCredentials(const QString &accountName, const QString &message, Completion completion) override;
};
