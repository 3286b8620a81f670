#pragma once
// Secure storage of secrets (session tokens, passwords): items per (service, account). The
// substitute keeps them in owner-only files (CredentialStore); a desktop secret service may take
// its place through the service registry. Secrets never appear in the log. Safe from any thread.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class NSUserDefaults;

namespace platform {

inline const QString kCredentialStoreErrorDomain = QStringLiteral("CredentialStoreErrorDomain");
enum CredentialStoreError : NSInteger {
  CredentialStoreInvalidIdentifier = 1, // service or account cannot name an item
  CredentialStoreSecretTooLarge = 2,
  CredentialStoreUnreadable = 3, // the stored item is not a secret this store wrote
  CredentialStoreIOFailed = 4,   // the underlying error is the system's
  CredentialStoreUnavailable = 5,
};

// Secrets larger than this are refused.
inline constexpr qsizetype kCredentialMaxSecretBytes = 64 * 1024;

class CredentialStorage {
public:
  virtual ~CredentialStorage() = default;
  static std::shared_ptr<CredentialStorage> makeSubstitute();

  // The item's secret; nullopt when there is none (error left alone) or it cannot be read (error
  // set, cause logged).
  [[nodiscard]] virtual std::optional<QByteArray> secretForItem(const QString &service, const QString &account,
                                                                NSErrorPtr *error = nullptr) = 0;
  // Stores the secret, replacing an earlier one. False with an error (logged) when it did not.
  [[nodiscard]] virtual bool setSecretForItem(const QByteArray &secret, const QString &service, const QString &account,
                                              NSErrorPtr *error = nullptr) = 0;
  // Removing an item that does not exist succeeds.
  [[nodiscard]] virtual bool removeItem(const QString &service, const QString &account,
                                        NSErrorPtr *error = nullptr) = 0;
};

// Moves a secret that an earlier version kept as a string under `key` of the plain preferences
// into the item (service, account), then removes the key. An item already stored wins over the
// plain value. The key stays when the move fails, so nothing is lost. True when the key is gone
// (or was never there); a value that is no string cannot be a secret and is removed with a log.
[[nodiscard]] bool moveSecretFromUserDefaults(NSUserDefaults &defaults, const QString &key, CredentialStorage &store,
                                              const QString &service, const QString &account,
                                              NSErrorPtr *error = nullptr);

} // namespace platform
