#pragma once
// An error: a domain, a code and user info. Shared; out-parameters are `NSErrorPtr *` that may be
// null.

#include "NSObjCRuntime.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class NSError;
using NSErrorPtr = std::shared_ptr<NSError>;

inline const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString NSLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString NSLocalizedRecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString NSUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
inline const QString NSDetailedErrorsKey = QStringLiteral("NSDetailedErrors");
inline const QString NSFilePathErrorKey = QStringLiteral("NSFilePath");
inline const QString NSURLErrorKey = QStringLiteral("NSURL");
inline const QString NSPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString NSCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

class NSError {
public:
  NSError(QString domain, NSInteger code, QVariantMap userInfo = {})
      : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}

  static NSErrorPtr errorWithDomain(const QString &domain, NSInteger code, const QVariantMap &userInfo = {}) {
    return std::make_shared<NSError>(domain, code, userInfo);
  }

  // An error of the POSIX domain for `errno`-style `code`; its description and failure reason are
  // the system's text for the code unless `userInfo` gives its own.
  static NSErrorPtr errorWithPOSIXCode(int code, const QVariantMap &userInfo = {}) {
    return errorWithDomain(NSPOSIXErrorDomain, code, userInfo);
  }

  const QString &domain() const { return m_domain; }
  NSInteger code() const { return m_code; }
  const QVariantMap &userInfo() const { return m_userInfo; }

  // The user info's description; else, in the POSIX domain, "The operation couldn't be completed. "
  // and the system's text for the code; else a generic text naming the domain and code.
  QString localizedDescription() const;
  // The user info's reason; in the POSIX domain the system's text for the code; else null.
  QString localizedFailureReason() const;
  QString localizedRecoverySuggestion() const {
    return m_userInfo.value(NSLocalizedRecoverySuggestionErrorKey).toString();
  }
  // The error under NSUnderlyingErrorKey, if one was stored there.
  NSErrorPtr underlyingError() const;
  // The errors under NSDetailedErrorsKey.
  std::vector<NSErrorPtr> detailedErrors() const;
  // Error Domain=D Code=1 "description" UserInfo={key=value, ...} (UserInfo only when there is some).
  QString description() const;

private:
  QString m_domain;
  NSInteger m_code;
  QVariantMap m_userInfo;
};

Q_DECLARE_METATYPE(NSErrorPtr)

// Stores `error` into an out-parameter when the caller asked for one.
inline void NSSetError(NSErrorPtr *out, NSErrorPtr error) {
  if (out) *out = std::move(error);
}
