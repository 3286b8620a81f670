#pragma once
// The one rule for what a store transport may send where: the store identity, the store's cookies
// and Cookie or Authorization fields the caller set go only to https URLs whose host matches the
// trusted store host patterns (KSStoreSettings). Every redirect hop is checked again; a hop that
// fails goes on without them.

#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"

#include <QStringList>

class KSCredentialScope {
public:
  // The patterns of the current settings.
  KSCredentialScope();
  explicit KSCredentialScope(QStringList trustedHostPatterns);

  bool isTrustedHost(const QString &host) const;
  // https and a trusted host.
  bool mayCarryCredentials(const NSURL &url) const;

  // The fields that only travel inside the scope.
  static bool isCredentialField(const QString &field);
  // The request without any credential field.
  static NSMutableURLRequest withoutCredentials(const NSURLRequest &request);

private:
  QStringList m_patterns;
};
