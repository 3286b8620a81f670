#pragma once
// Where the teacher session token lives: the item "defaults_qx_auth_token" of this application
// in the platform's credential storage ("" when cleared). A token an earlier version left under
// the plain preference of that name is moved there on the first read and the preference removed.
// Whether the token may be used for the active store account is the caller's question.

#include <QString>

inline const QString kLMRQxAuthTokenKey = QStringLiteral("defaults_qx_auth_token");

class LMRQxAuthTokenStorage {
public:
  LMRQxAuthTokenStorage() = delete;

  // The stored token; null when none is stored, it was cleared, or it cannot be read (logged).
  static QString storedToken();
  // An empty token stores "". False (logged) when the token was not stored.
  [[nodiscard]] static bool setStoredToken(const QString &token);
};
